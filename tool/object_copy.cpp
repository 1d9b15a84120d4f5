// The copy of one object the file holds.
#include "object_copy.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

// A value of millions of tokens is let go once its text is made, before
// that text is packed and compressed, rather than kept for reuse.
void let_go_of_a_big_value(Object& obj) {
  if (obj.value.capacity() > (size_t(1) << 20)) std::vector<Token>().swap(obj.value);
}

// The copy's catalog is its first object.
bool is_catalog(uint32_t new_num) { return new_num == 1; }

}  // namespace

void ObjectCopy::copy(uint32_t new_num, const Job& job, Object& obj) {
  load(new_num, job, obj);
  const bool sealing = sealer_.seals(job.num);
  const bool packing = output_.packs(obj.is_stream, job.num);
  // Sealed once the page edits are made, since what they bring in from
  // other objects (inherited entries, kids) is read in the clear.
  PageRole role = pages_.prepare(job.num, obj, is_catalog(new_num), copy_.new_tree);
  if (sealing && !packing) sealer_.seal_strings(obj, new_num);
  if (role.counted) {
    ++copy_.summary.pages;
    contents_.note_contents(obj.value, "Contents");
  }
  contents_.note_glyphs(job.num, obj);
  ser_.start_object(job.num, job.gen, std::move(role.edits));
  if (obj.is_stream) return write_stream(new_num, job.num, obj, role, sealing);
  write_dictionary(new_num, job, obj, role);
  let_go_of_a_big_value(obj);
  copy_.finish_object(new_num, packing);
}

void ObjectCopy::load(uint32_t new_num, const Job& job, Object& obj) {
  const bool loaded = pages_.load_for_copy(job.num, job.gen, obj);
  copy_.doc.tell_findings(job.num, pages_.nulls_filled(job.num));
  if (!loaded) {
    copy_.report.warn("object " + std::to_string(job.num) + ": unreadable, written as null", true);
    obj.value.assign(1, Token{Tok::Null, "null"});
    obj.is_stream = false;
  }
  sealer_.keep_encrypt_dictionary(job.num, obj);
  if (obj.is_stream && is_catalog(new_num)) keep_only_the_catalog_dictionary(job.num, obj);
}

// Readers take a catalog only as a dictionary; one written as a stream
// would leave a copy without a catalog.
void ObjectCopy::keep_only_the_catalog_dictionary(uint32_t num, Object& obj) {
  copy_.report.warn("object " + std::to_string(num) + ": the catalog is a stream; written as its dictionary" +
                        (obj.data.empty() ? std::string() : ", its stream data left out"),
                    !obj.data.empty());
  obj.is_stream = false;
}

void ObjectCopy::write_dictionary(uint32_t new_num, const Job& job, const Object& obj, const PageRole& role) {
  const auto& v = obj.value;
  Serializer& ser = copy_.ser;
  const bool catalog = is_catalog(new_num);
  if (copy_.new_tree && v[0].kind == Tok::DictOpen && (catalog || role.page)) {
    const char* key = catalog ? "Pages" : "Parent";
    ser.append_replacing(v, key, "/" + std::string(key) + " " + std::to_string(copy_.new_tree) + " 0 R");
    page_jobs_.append_shared_inherited(role.node, role.shared);
  } else if (role.in_place_parent) {
    const uint32_t parent = page_jobs_.number_of_node(role.in_place_parent);
    ser.append_replacing(v, "Parent", "/Parent " + std::to_string(parent) + " 0 R");
  } else if (role.shares_values) {
    const bool listing_copy = job.kind == Job::ListingCopy;
    page_jobs_.append_page_sharing_values({job.num, job.gen}, v, listing_copy);
    if (listing_copy && !sealer_.active()) page_jobs_.keep_listing_text(job.num);
  } else {
    ser.append(v, 0, v.size());
  }
}

// The stored /Length may be indirect or wrong; the copy gets the true one.
// A damaged catalog or page may even be a stream: it still points to the
// rebuilt page tree.
void ObjectCopy::write_stream(uint32_t new_num, uint32_t num, const Object& obj, const PageRole& role,
                              bool sealing) {
  const auto& v = obj.value;
  const ContentCheck content = check_if_content(num, obj);
  const uint32_t tree = copy_.new_tree;
  const char* tree_key = !tree ? nullptr : is_catalog(new_num) ? "Pages" : role.page ? "Parent" : nullptr;
  std::string& text = copy_.text();
  ser_.append(v, 0, 1);
  // First, as append_replacing puts it, so that a copy of the copy numbers alike.
  if (tree_key) text += "/" + std::string(tree_key) + " " + std::to_string(tree) + " 0 R";
  ser_.append_entries(v, [&](const Token& key) {
    const bool recoded =
        content.damaged && (is_name(key, "Filter") || is_name(key, "DecodeParms") || is_name(key, "DL"));
    return !is_name(key, "Length") && !(tree_key && is_name(key, tree_key)) && !recoded && !content.structural;
  });
  if (content.damaged) text += "/Filter/FlateDecode";
  page_jobs_.append_shared_inherited(role.node, role.shared);
  const bool replaced = content.damaged || content.structural;
  output_.write_stream(new_num, text, replaced ? std::string_view(content.data) : obj.data,
                            sealing ? sealer_.stream_method(num, v) : Method::Identity);
}

ContentCheck ObjectCopy::check_if_content(uint32_t num, const Object& obj) {
  ContentCheck content = contents_.check_if_content(num, obj, copy_.doc.shows_damage());
  if (content.damaged || content.structural) ++copy_.summary.repairs;
  return content;
}

}  // namespace quorvel

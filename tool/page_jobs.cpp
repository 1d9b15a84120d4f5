// Pages, nodes and values the page edits make objects of their own.
#include "page_jobs.h"

namespace quorvel {

// A page listed many times is written once per listing, but its values once
// in all, as objects the listings share, so that a small file listing one
// big page thousands of times does not make a huge copy. The further
// listings carry only the keys that the format defines for pages: the
// page's own keys besides stay on the page itself, once.
void PageJobs::append_page_sharing_values(std::pair<uint32_t, uint32_t> page, const std::vector<Token>& v, bool copy) {
  Serializer& ser = copy_.ser;
  ser.append(v, 0, 1);
  size_t left = 0;
  for (const DictEntry& e : DictEntries(v)) {
    const bool page_key = PageEdits::is_page_key(v[e.key()]);
    if (copy && !page_key) {
      ++left;
    } else if (!page_key || !worth_sharing(v, e.value(), e.end())) {
      ser.append(v, e.key(), e.end());
    } else {
      ser.append(v, e.key(), e.value());
      copy_.text() += ' ' + std::to_string(copy_.plan.shared_value(page.first, page.second, e.value())) + " 0 R";
    }
  }
  ser.append(v, v.size() - 1, v.size());
  copy_.pages.tell_of_left_keys(page.first, left);
}

// Whatever the size of the page, its further listings are one text.
bool PageJobs::write_known_listing_copy(uint32_t new_num, const Job& job) {
  auto known = copy_texts_.find(job.num);
  if (known == copy_texts_.end()) return false;
  copy_.ser.start_made_object();
  copy_.text() = known->second;
  ++copy_.summary.pages;
  copy_.finish_object(new_num, copy_.output.packs(false, job.num));
  return true;
}

// One page value shared by the page's listings.
void PageJobs::write_shared_value(uint32_t new_num, const Job& job, Object& obj) {
  const size_t value = job.at;
  const bool packing = copy_.output.packs(false, job.num);
  const Object* source = copy_.pages.listed_page(job.num);
  // A page's /Contents array, shared by its listings, leaves out what the
  // page itself would.
  copy_.ser.start_made_object(nullptr, job.num,
                              source ? copy_.pages.contents_edits(job.num, source->value, value) : ObjectEdits{});
  if (source && value < source->value.size()) {
    if (copy_.sealer.active() && !packing) {
      obj = *source;
      copy_.sealer.seal_strings(obj, new_num);
      source = &obj;
    }
    copy_.ser.append(source->value, value, skip_value(source->value, value));
  } else {
    copy_.text() += "null";
  }
  copy_.finish_object(new_num, packing);
}

// A page that stood in place in a node's /Kids.
void PageJobs::write_hoisted_kid(uint32_t new_num, const Job& job, Object& page) {
  const std::vector<size_t> shared = copy_.pages.hoisted_page({job.num, job.gen}, job.at, page);
  const bool packing = copy_.output.packs(false, job.num);
  copy_.ser.start_made_object(nullptr, job.num,
                              copy_.pages.contents_edits(job.num, page.value, dict_find(page.value, "Contents")));
  copy_.seal_unless_packed(page, new_num, packing);
  if (is_page(page.value)) ++copy_.summary.pages;
  contents_.note_contents(page.value, "Contents");
  const uint32_t parent = copy_.new_tree           ? copy_.new_tree
                          : is_in_place_node(job.num) ? number_of_node(job.num)
                                                      : 0;
  if (parent && page.value[0].kind == Tok::DictOpen)
    copy_.ser.append_replacing(page.value, "Parent", "/Parent " + std::to_string(parent) + " 0 R");
  else
    copy_.ser.append(page.value, 0, page.value.size());
  append_shared_inherited(Token{Tok::Ref, "", job.num, job.gen}, shared);
  copy_.finish_object(new_num, packing);
}

// A node of the page tree written in place, as an object of its own under
// the node that held it, or none for the catalog's /Pages.
void PageJobs::write_in_place_node(uint32_t new_num, const Job& job, Object& obj) {
  const Object* node = copy_.pages.node_value(job.num, 0);
  obj = node ? *node : Object{};
  if (obj.value.empty()) obj.value.assign(1, Token{Tok::Null, "null"});
  const bool packing = copy_.output.packs(false, job.num);
  copy_.ser.start_object(job.num, 0, copy_.pages.edits_for(job.num, obj.value));
  copy_.seal_unless_packed(obj, new_num, packing);
  const uint32_t container = copy_.pages.in_place_container(job.num);
  if (obj.value[0].kind == Tok::DictOpen)
    copy_.ser.append_replacing(obj.value, "Parent",
                               container ? "/Parent " + std::to_string(number_of_node(container)) + " 0 R" : "");
  else
    copy_.ser.append(obj.value, 0, obj.value.size());
  copy_.finish_object(new_num, packing);
}

uint32_t PageJobs::number_of_node(uint32_t node) {
  return is_in_place_node(node) ? copy_.pages.hoist_node(node)
                                : copy_.numbers.number(Token{Tok::Ref, "", node, copy_.doc.gen_of(node)});
}

// Each shared entry is a reference to the one object holding its value,
// put before the end of the page's dictionary.
void PageJobs::append_shared_inherited(const Token& node, const std::vector<size_t>& shared) {
  if (shared.empty()) return;
  const std::vector<Token>& inherited = copy_.pages.inherited_from(static_cast<uint32_t>(node.num), node.gen);
  std::string refs;
  for (size_t value : shared)
    refs += std::string(inherited[value - 1].text) + " " +
            std::to_string(copy_.plan.inherited_value(static_cast<uint32_t>(node.num), node.gen, value)) + " 0 R";
  std::string& text = copy_.text();
  const bool closed = text.size() >= 2 && text.compare(text.size() - 2, 2, ">>") == 0;
  text.insert(closed ? text.size() - 2 : text.size(), refs);
}

// One inherited value that the pages of a node share.
void PageJobs::write_inherited_value(uint32_t new_num, const Job& job, Object& obj) {
  copy_.ser.start_made_object(nullptr, job.num);
  const bool packing = copy_.output.packs(false, job.num);
  const std::vector<Token>& inherited = copy_.pages.inherited_from(job.num, job.gen);
  obj = Object{};
  obj.value.assign(inherited.begin() + long(job.at), inherited.begin() + long(skip_value(inherited, job.at)));
  copy_.seal_unless_packed(obj, new_num, packing);
  copy_.ser.append(obj.value, 0, obj.value.size());
  copy_.finish_object(new_num, packing);
}

}  // namespace quorvel

// Writing a clean copy: the run of the copy, from the header to the
// cross-reference section, and the copy of each object the file holds.
#include "writer.h"

#include "contents.h"
#include "copy_output.h"
#include "copy_parts.h"
#include "copy_plan.h"
#include "filters.h"
#include "made_objects.h"
#include "numbering.h"
#include "page_edits.h"
#include "page_jobs.h"
#include "sealing.h"
#include "serializer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

class Writer {
 public:
  Writer(Document& doc, Report& report, Sink& out, const InputFile* input, Form form, ContentChecks checks)
      : doc_(doc),
        report_(report),
        contents_(report, checks == ContentChecks::Always, uint64_t(doc.file_size())),
        numbers_(doc, plan_),
        pages_(doc, report, numbers_),
        sealer_(doc, report),
        ser_(report, numbers_, pages_),
        output_(doc, out, input, sealer_, plan_, form == Form::AsInput && doc.used_compact_form()),
        parts_{doc, report, pages_, sealer_, plan_, numbers_, ser_, output_, summary_},
        made_(parts_),
        page_jobs_(parts_, contents_) {}

  Summary run() {
    Object catalog;
    const Trailer& t = doc_.trailer();
    const bool has_catalog = t.root.kind == Tok::Ref && load_ref(doc_, t.root, catalog) && catalog.value[0].kind == Tok::DictOpen;
    if (!has_catalog) catalog = pages_.make_catalog();
    pages_.survey(catalog);
    const PageTree& tree = pages_.tree();
    if (!has_catalog && !pages_.catalog_in_place() && tree.leaves == 0 && tree.rebuilt.empty())
      throw Damage("no document catalog with pages");
    if (!has_catalog) pages_.tell_of_new_catalog(catalog);
    write_header(catalog);
    plan_.start(doc_.table_size());
    if (has_catalog)
      numbers_.number(t.root);
    else
      plan_.add(Job::MadeCatalog);
    const uint32_t info = made_.plan_info();
    write_encrypt_entry();
    made_.write_other_trailer_entries();
    // Numbered after what a copy of the copy numbers before its page tree,
    // so that copying again gives the same file.
    if (tree.rebuild) made_.plan_new_page_tree();
    Object obj;
    // The plan grows as objects refer to objects it does not yet hold.
    for (uint32_t n = 1; n <= plan_.size(); ++n) write_object(n, plan_.job(n), obj);
    output_.write_object_stream();
    sum_up();
    summary_.objects = plan_.size() - plan_.object_streams();
    output_.write_xref(made_.trailer_entries(info, encrypt_entry_));
    return summary_;
  }

 private:
  std::string& text() { return ser_.text(); }

  void write_header(const Object& catalog) {
    int major = doc_.header_major(), minor = doc_.header_minor();
    size_t v = dict_find(catalog.value, "Version");
    if (v != npos && catalog.value[v].kind == Tok::Name) {
      int cmaj = 0, cmin = 0;
      if (std::sscanf(std::string(catalog.value[v].text.substr(1)).c_str(), "%d.%d", &cmaj, &cmin) == 2 &&
          cmaj >= 1 && cmaj <= 9 && cmin >= 0 && cmin <= 99 &&
          std::make_pair(cmaj, cmin) > std::make_pair(major, minor)) {
        major = cmaj;
        minor = cmin;
      }
    }
    if (output_.compact() && std::make_pair(major, minor) < std::make_pair(1, 5)) {
      major = 1;
      minor = 5;
    }
    output_.write_header(major, minor);
  }

  // What the copy lacks and why, once it is written, pages in all.
  void sum_up() {
    pages_.report_lost_pages(summary_.pages);
    contents_.sum_up();
    pages_.sum_up(summary_.pages);
  }

  // Readers take a catalog only as a dictionary; one written as a stream
  // would leave a copy without a catalog.
  void keep_only_the_catalog_dictionary(uint32_t num, Object& obj) {
    report_.warn("object " + std::to_string(num) + ": the catalog is a stream; written as its dictionary" +
                     (obj.data.empty() ? std::string() : ", its stream data left out"),
                 !obj.data.empty());
    obj.is_stream = false;
  }

  void write_object(uint32_t new_num, const Job& job, Object& obj) {
    switch (job.kind) {
      case Job::MadePageTree: return made_.write_new_page_tree(new_num);
      case Job::MadeCatalog: return made_.write_new_catalog(new_num);
      case Job::InfoInPlace: return made_.write_info_in_place(new_num);
      case Job::EmptyPage: return made_.write_empty_page(new_num, job);
      case Job::HoistedKid: return page_jobs_.write_hoisted_kid(new_num, job, obj);
      case Job::SharedValue: return page_jobs_.write_shared_value(new_num, job, obj);
      case Job::InPlaceNode: return page_jobs_.write_in_place_node(new_num, job, obj);
      case Job::InheritedValue: return page_jobs_.write_inherited_value(new_num, job, obj);
      case Job::ObjectStream: return;
      case Job::ListingCopy:
        if (page_jobs_.write_known_listing_copy(new_num, job)) return;
        break;
      case Job::Copy: break;
    }
    copy_object(new_num, job, obj);
  }

  void copy_object(uint32_t new_num, const Job& job, Object& obj) {
    const std::pair<uint32_t, uint32_t> old{job.num, job.gen};
    const bool loaded = pages_.load_for_copy(old.first, old.second, obj);
    doc_.tell_findings(old.first, pages_.nulls_filled(old.first));
    if (!loaded) {
      report_.warn("object " + std::to_string(old.first) + ": unreadable, written as null", true);
      obj.value.assign(1, Token{Tok::Null, "null"});
      obj.is_stream = false;
    }
    sealer_.keep_encrypt_dictionary(old.first, obj);
    const bool catalog = new_num == 1;
    if (obj.is_stream && catalog) keep_only_the_catalog_dictionary(old.first, obj);
    const bool sealing = sealer_.seals(old.first);
    const bool packing = output_.packs(obj.is_stream, old.first);
    // Sealed once the page edits are made, since what they bring in from
    // other objects (inherited entries, kids) is read in the clear.
    PageRole role = pages_.prepare(old.first, obj, catalog, parts_.new_tree);
    if (sealing && !packing) sealer_.seal_strings(obj, new_num);
    const auto& v = obj.value;
    if (role.counted) {
      ++summary_.pages;
      contents_.note_contents(v, "Contents");
    }
    contents_.note_glyphs(old.first, obj);
    ser_.start_object(old.first, old.second, std::move(role.edits));
    if (!obj.is_stream && parts_.new_tree && v[0].kind == Tok::DictOpen && (catalog || role.page)) {
      const char* key = catalog ? "Pages" : "Parent";
      ser_.append_replacing(v, key, "/" + std::string(key) + " " + std::to_string(parts_.new_tree) + " 0 R");
      page_jobs_.append_shared_inherited(role.node, role.shared);
      let_go_of_a_big_value(obj);
      return parts_.finish_object(new_num, packing);
    }
    if (!obj.is_stream && role.in_place_parent) {
      const uint32_t parent = page_jobs_.number_of_node(role.in_place_parent);
      ser_.append_replacing(v, "Parent", "/Parent " + std::to_string(parent) + " 0 R");
      let_go_of_a_big_value(obj);
      return parts_.finish_object(new_num, packing);
    }
    if (!obj.is_stream) {
      if (role.shares_values) {
        const bool copy = job.kind == Job::ListingCopy;
        page_jobs_.append_page_sharing_values(old, v, copy);
        if (copy && !sealer_.active()) page_jobs_.keep_listing_text(old.first);
      } else {
        ser_.append(v, 0, v.size());
      }
      let_go_of_a_big_value(obj);
      return parts_.finish_object(new_num, packing);
    }
    const ContentCheck content = check_if_content(old.first, obj);
    // The stored /Length may be indirect or wrong; the copy gets the true one.
    // A damaged catalog or page may even be a stream: it still points to
    // the rebuilt page tree.
    const char* tree_key = !parts_.new_tree ? nullptr : catalog ? "Pages" : role.page ? "Parent" : nullptr;
    ser_.append(v, 0, 1);
    // First, as append_replacing puts it, so that a copy of the copy numbers alike.
    if (tree_key) text() += "/" + std::string(tree_key) + " " + std::to_string(parts_.new_tree) + " 0 R";
    ser_.append_entries(v, [&](const Token& key) {
      const bool recoded =
          content.damaged && (is_name(key, "Filter") || is_name(key, "DecodeParms") || is_name(key, "DL"));
      return !is_name(key, "Length") && !(tree_key && is_name(key, tree_key)) && !recoded;
    });
    if (content.damaged) text() += "/Filter/FlateDecode";
    page_jobs_.append_shared_inherited(role.node, role.shared);
    output_.write_stream(new_num, text(), content.damaged ? std::string_view(content.data) : obj.data,
                 sealing ? sealer_.stream_method(v) : Method::Identity);
  }

  ContentCheck check_if_content(uint32_t num, const Object& obj) {
    ContentCheck content = contents_.check_if_content(num, obj, doc_.shows_damage());
    if (content.damaged) ++summary_.repairs;
    return content;
  }

  // A value of millions of tokens is let go once its text is made, before
  // that text is packed and compressed, rather than kept for reuse.
  static void let_go_of_a_big_value(Object& obj) {
    if (obj.value.capacity() > (size_t(1) << 20)) std::vector<Token>().swap(obj.value);
  }

  void write_encrypt_entry() {
    if (!sealer_.active()) return;
    doc_.tell_findings_of_encryption();
    ser_.start_made_object();
    size_t end = 0;
    const std::vector<Token>& value = sealer_.encrypt_value(end);
    ser_.append(value, 0, end);
    encrypt_entry_ = " /Encrypt " + text();
  }


  Document& doc_;
  Report& report_;
  Summary summary_;
  ContentWatch contents_;
  Plan plan_;
  Numbering numbers_;
  PageEdits pages_;
  Sealer sealer_;
  Serializer ser_;
  CopyOutput output_;
  CopyParts parts_;
  MadeObjects made_;
  PageJobs page_jobs_;
  std::string encrypt_entry_;
};

}  // namespace

Summary write_document(Document& doc, Report& report, Sink& out, const InputFile* input, Form form,
                       ContentChecks checks) {
  Summary s = Writer(doc, report, out, input, form, checks).run();
  s.repairs += (doc.repaired() ? 1 : 0) + doc.corrected_entries() + doc.stream_extents_repaired();
  return s;
}

}  // namespace quorvel

#include "writer.h"

#include "contents.h"
#include "copy_plan.h"
#include "numbering.h"
#include "filters.h"
#include "packing.h"
#include "page_edits.h"
#include "sealing.h"
#include "serializer.h"
#include "xref_output.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

class Writer {
 public:
  Writer(Document& doc, Report& report, Sink& out, const InputFile* input, Form form, ContentChecks checks)
      : doc_(doc),
        report_(report),
        out_(out),
        input_(input),
        compact_(form == Form::AsInput && doc.used_compact_form()),
        check_every_content_(checks == ContentChecks::Always),
        content_budget_(kContentBudget + kContentBudgetPerByte * uint64_t(doc.file_size())),
        pages_(doc, report),
        sealer_(doc),
        numbers_(doc, plan_),
        ser_(report, numbers_, pages_) {}

  Summary run() {
    Object catalog;
    const Trailer& t = doc_.trailer();
    const bool has_catalog = t.root.kind == Tok::Ref && load(t.root, catalog) && catalog.value[0].kind == Tok::DictOpen;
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
    uint32_t info = t.info.kind == Tok::Ref ? numbers_.number(t.info) : 0;
    if (t.info.kind == Tok::Ref && !info)
      report_.warn("the trailer's /Info " + std::to_string(t.info.num) + " " + std::to_string(t.info.gen) +
                         " R names no object in the file, left out");
    if (!info && !t.info_dict.empty()) info = plan_info_in_place();
    write_encrypt_entry();
    write_other_trailer_entries();
    // Numbered after what a copy of the copy numbers before its page tree,
    // so that copying again gives the same file.
    if (tree.rebuild) plan_new_page_tree();
    Object obj;
    // The plan grows as objects refer to objects it does not yet hold.
    for (uint32_t n = 1; n <= plan_.size(); ++n) write_object(n, plan_.job(n), obj);
    write_object_stream();
    pages_.report_lost_pages(summary_.pages);
    sum_up_cut_contents();
    pages_.sum_up(summary_.pages);
    summary_.objects = plan_.size() - plan_.object_streams();
    if (compact_ || !xref_.fits_table())
      xref_.write_stream(out_, static_cast<uint32_t>(plan_.size() + 1), trailer_entries(info));
    else
      xref_.write_table(out_, plan_.size(), trailer_entries(info));
    return summary_;
  }

 private:
  std::string& text() { return ser_.text(); }

  bool load(const Token& ref, Object& obj) {
    if (ref.num < 0 || ref.num > kMaxObjectNumber) return false;
    return doc_.load(static_cast<uint32_t>(ref.num), ref.gen, obj);
  }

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
    if (compact_ && std::make_pair(major, minor) < std::make_pair(1, 5)) {
      major = 1;
      minor = 5;
    }
    out_.write("%PDF-" + std::to_string(major) + "." + std::to_string(minor) + "\n%\xBF\xF7\xA2\xFE\n");
  }

  // A document information dictionary written in the trailer itself
  // becomes an object of its own, as readers expect it.
  uint32_t plan_info_in_place() {
    report_.warn("the trailer's /Info is a dictionary rather than a reference; written as an object of its own");
    return plan_.add(Job::InfoInPlace);
  }

  void write_info_in_place(uint32_t new_num) {
    ser_.start_made_object("the trailer's /Info");
    const bool packing = packs(false, kMade);
    Object info;
    info.value = doc_.trailer().info_dict;
    if (sealer_.active() && !packing) sealer_.seal_strings(info, new_num);
    ser_.append(info.value, 0, info.value.size());
    finish_object(new_num, packing);
  }

  void write_other_trailer_entries() {
    const std::vector<Token> other = doc_.trailer().other();
    if (other.empty()) return;
    ser_.start_made_object("the trailer");
    ser_.append(other, 0, other.size());
    other_entries_ = " " + text();
  }

  void write_new_catalog(uint32_t new_num) {
    ser_.start_made_object("the catalog");
    // Typed, and pointing to a rebuilt page tree where there is one.
    const bool packing = packs(false, kMade);
    Object catalog = pages_.made_catalog();
    if (sealer_.active() && !packing) sealer_.seal_strings(catalog, new_num);
    const auto& v = catalog.value;
    ser_.hoist_pages_of_catalog(v);
    text() += "<</Type/Catalog";
    if (new_tree_) text() += "/Pages " + std::to_string(new_tree_) + " 0 R";
    for (size_t k = 1; k + 1 < v.size() && v[k].kind != Tok::DictClose;) {
      size_t end = skip_value(v, k + 1);
      if (!is_name(v[k], "Type") && !(new_tree_ && is_name(v[k], "Pages"))) ser_.append(v, k, end);
      k = end;
    }
    text() += ">>";
    finish_object(new_num, packing);
  }

  // The catalog names no usable page tree: a new one holds the pages found
  // in the file, and the catalog and pages point to it.
  void plan_new_page_tree() {
    new_tree_ = plan_.add(Job::MadePageTree);
    pages_.tell_of_new_tree();
  }

  void write_new_page_tree(uint32_t new_num) {
    text() = "<</Type/Pages/Kids[";
    for (const Token& page : pages_.tree().rebuilt) {
      if (text().back() != '[') text() += ' ';
      const uint32_t node = static_cast<uint32_t>(page.num);
      const uint32_t n =
          page.kind == Tok::DictOpen ? pages_.hoist_kid(plan_, node, doc_.gen_of(node), page.gen) : ser_.number_kid(page);
      text() += std::to_string(n) + " 0 R";
    }
    text() += "]/Count " + std::to_string(pages_.tree().rebuilt.size()) + ">>";
    finish_object(new_num, packs(false, kMade));
  }

  // Whether an object goes into an object stream rather than on its own.
  bool packs(bool is_stream, uint32_t old_num) const { return compact_ && !is_stream && sealer_.lets_pack(old_num); }

  void finish_object(uint32_t new_num, bool packing) {
    if (packing)
      pack(new_num);
    else
      write_plain_object(new_num);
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
      case Job::MadePageTree: return write_new_page_tree(new_num);
      case Job::MadeCatalog: return write_new_catalog(new_num);
      case Job::InfoInPlace: return write_info_in_place(new_num);
      case Job::HoistedKid: return write_hoisted_kid(new_num, job, obj);
      case Job::EmptyPage: return write_empty_page(new_num, job);
      case Job::SharedValue: return write_shared_value(new_num, job, obj);
      case Job::InPlaceNode: return write_in_place_node(new_num, job, obj);
      case Job::InheritedValue: return write_inherited_value(new_num, job, obj);
      case Job::ObjectStream: return;
      case Job::ListingCopy:
        if (write_known_listing_copy(new_num, job)) return;
        break;
      case Job::Copy: break;
    }
    copy_object(new_num, job, obj);
  }

  void copy_object(uint32_t new_num, const Job& job, Object& obj) {
    const std::pair<uint32_t, uint32_t> old{job.num, job.gen};
    const bool loaded = pages_.load_listed_page(old.first, obj) || doc_.load(old.first, old.second, obj);
    doc_.tell_findings(old.first, pages_.nulls_filled(old.first));
    if (!loaded) {
      report_.warn("object " + std::to_string(old.first) + ": unreadable, written as null", true);
      obj.value.assign(1, Token{Tok::Null, "null"});
      obj.is_stream = false;
    }
    sealer_.keep_encrypt_dictionary(old.first, obj);
    if (obj.is_stream && new_num == 1) keep_only_the_catalog_dictionary(old.first, obj);
    const bool sealing = sealer_.seals(old.first);
    const bool packing = packs(obj.is_stream, old.first);
    Token node;  // whose pages share the entries in shared
    std::vector<size_t> shared;
    if (new_tree_ && is_page(obj.value)) {
      node = pages_.parent_of(obj.value, old.first);
      shared = pages_.carry_inherited(obj.value, node);
    }
    if (sealing && !packing) sealer_.seal_strings(obj, new_num);
    pages_.repair_node(old.first, obj.value);
    pages_.type_listed_page(old.first, obj);
    const auto& v = obj.value;
    if (is_page(v) && new_num != 1) {  // a catalog typed as a page is still no page
      ++summary_.pages;
      pages_.note_media_box(v);
      note_contents(v, "Contents");
    }
    note_glyphs(old.first, obj);
    ser_.start_object(old.first, old.second, v);
    if (new_num == 1) ser_.hoist_pages_of_catalog(v);
    if (!obj.is_stream && new_tree_ && v[0].kind == Tok::DictOpen && (new_num == 1 || is_page(v))) {
      const char* key = new_num == 1 ? "Pages" : "Parent";
      ser_.append_replacing(v, key, "/" + std::string(key) + " " + std::to_string(new_tree_) + " 0 R");
      append_shared_inherited(node, shared);
      let_go_of_a_big_value(obj);
      return finish_object(new_num, packing);
    }
    if (!obj.is_stream && hangs_under_node_in_place(old.first, v)) {
      const uint32_t parent = number_of_node(pages_.in_place_parent(old.first));
      ser_.append_replacing(v, "Parent", "/Parent " + std::to_string(parent) + " 0 R");
      let_go_of_a_big_value(obj);
      return finish_object(new_num, packing);
    }
    if (!obj.is_stream) {
      if (is_page(v) && pages_.is_duplicated(old.first)) {
        const bool copy = job.kind == Job::ListingCopy;
        append_page_sharing_values(old, v, copy);
        if (copy && !sealer_.active()) copy_texts_[old.first] = text();
      } else {
        ser_.append(v, 0, v.size());
      }
      let_go_of_a_big_value(obj);
      return finish_object(new_num, packing);
    }
    if (obj.length_repaired) report_stream_repair(old.first, obj);
    const ContentCheck content = check_if_content(old.first, obj);
    // The stored /Length may be indirect or wrong; the copy gets the true one.
    // A damaged catalog or page may even be a stream: it still points to
    // the rebuilt page tree.
    const char* tree_key = !new_tree_ ? nullptr : new_num == 1 ? "Pages" : is_page(v) ? "Parent" : nullptr;
    ser_.append(v, 0, 1);
    // First, as append_replacing puts it, so that a copy of the copy numbers alike.
    if (tree_key) text() += "/" + std::string(tree_key) + " " + std::to_string(new_tree_) + " 0 R";
    for (size_t key = 1; key + 1 < v.size() && v[key].kind != Tok::DictClose;) {
      size_t end = skip_value(v, key + 1);
      const bool recoded = content.damaged && (is_name(v[key], "Filter") || is_name(v[key], "DecodeParms") ||
                                               is_name(v[key], "DL"));
      if (!is_name(v[key], "Length") && !(tree_key && is_name(v[key], tree_key)) && !recoded) ser_.append(v, key, end);
      key = end;
    }
    if (content.damaged) text() += "/Filter/FlateDecode";
    append_shared_inherited(node, shared);
    write_stream(new_num, text(), content.damaged ? std::string_view(content.data) : obj.data,
                 sealing ? sealer_.stream_method(v) : Method::Identity);
  }

  // The objects a page's /Contents names, or a Type 3 font's /CharProcs:
  // content streams, or arrays and dictionaries of them.
  void note_contents(const std::vector<Token>& v, std::string_view key) {
    const size_t value = dict_find(v, key);
    if (value == npos) return;
    for (size_t i = value, end = skip_value(v, value); i < end; ++i)
      if (v[i].kind == Tok::Ref && v[i].num > 0 && v[i].num <= kMaxObjectNumber)
        contents_.insert(static_cast<uint32_t>(v[i].num));
  }

  void note_glyphs(uint32_t num, const Object& obj) {
    const auto& v = obj.value;
    if (obj.is_stream || v.empty()) return;
    // An array of content streams, or a /CharProcs dictionary given apart.
    if (contents_.count(num) && (v[0].kind == Tok::ArrayOpen || v[0].kind == Tok::DictOpen)) {
      for (const Token& t : v)
        if (t.kind == Tok::Ref && t.num > 0 && t.num <= kMaxObjectNumber) contents_.insert(static_cast<uint32_t>(t.num));
      return;
    }
    const size_t subtype = dict_find(v, "Subtype");
    if (subtype != npos && is_name(v[subtype], "Type3")) note_contents(v, "CharProcs");
  }

  bool is_content(uint32_t num, const std::vector<Token>& v) const {
    if (contents_.count(num)) return true;
    const size_t subtype = dict_find(v, "Subtype"), pattern = dict_find(v, "PatternType");
    return (subtype != npos && is_name(v[subtype], "Form")) || (pattern != npos && int_at(v, pattern, 0) == 1);
  }

  // A content stream whose filters break off keeps the part that decodes,
  // up to its last whole operator, compressed again. Inflating every content
  // stream costs time (a fifth of the copy of a file that is mostly text):
  // plain Flate is checked only once the file has shown damage elsewhere,
  // unless told to check all; other filter chains are rare, and always
  // checked. Stream data of an external file, and data already told of as
  // emptied, are left as they are.
  ContentCheck check_if_content(uint32_t num, const Object& obj) {
    const auto& v = obj.value;
    if (obj.emptied || !is_content(num, v) || dict_find(v, "F") != npos) return {};
    if (!check_every_content_ && is_plain_flate(obj) && !doc_.shows_damage()) return {};
    if (content_budget_ == 0) return {};
    ContentCheck content = check_content(obj, static_cast<size_t>(std::min<uint64_t>(kMaxContent, content_budget_)));
    content_budget_ -= std::min<uint64_t>(content_budget_, content.decoded);
    if (!content.damaged) return content;
    ++cut_contents_;
    ++summary_.repairs;
    const std::string name = "object " + std::to_string(num) + ": content stream damaged ";
    if (content.kept == 0)
      report_.warn(name + "from its start; nothing of it is readable, written empty", true);
    else
      report_.warn(name + "after byte " + std::to_string(content.kept) + "; the readable part kept", true);
    return content;
  }

  void sum_up_cut_contents() {
    if (cut_contents_ == 1)
      report_.sum_up("1 content stream is damaged: only its readable first part is kept, what the rest drew is lost");
    else if (cut_contents_)
      report_.sum_up(std::to_string(cut_contents_) +
                           " content streams are damaged: only their readable first parts are kept, what the rest drew "
                           "is lost");
  }

  // A value of millions of tokens is let go once its text is made, before
  // that text is packed and compressed, rather than kept for reuse.
  static void let_go_of_a_big_value(Object& obj) {
    if (obj.value.capacity() > (size_t(1) << 20)) std::vector<Token>().swap(obj.value);
  }

  void write_plain_object(uint32_t num) {
    place(num) = Place{1, out_.offset(), 0};
    out_.write(std::to_string(num) + " 0 obj\n");
    text() += "\nendobj\n";
    out_.write(text());
  }

  // Every stream of the copy, copied or packed, leaves through here: the one
  // place that sees a finished stream's bytes. dict is its dictionary
  // without /Length and without the closing ">>". An encrypted file's
  // streams are encrypted here under their new number, with method.
  void write_stream(uint32_t num, std::string& dict, std::string_view data, Method method) {
    place(num) = Place{1, out_.offset(), 0};
    data = sealer_.seal_stream(data, num, method);
    dict.insert(0, std::to_string(num) + " 0 obj\n");
    dict += "/Length ";
    dict += std::to_string(data.size());
    dict += ">>\nstream\n";
    out_.write(dict);
    write_stream_data(data);
    out_.write("\nendstream\nendobj\n");
  }

  // Stream bytes that lie in the input file are copied from the file
  // itself, so that big streams never become resident memory; short ones
  // from the document's read window.
  void write_stream_data(std::string_view data) {
    if (data.empty()) return;
    const std::string_view held = doc_.window_bytes(data);
    if (!held.empty()) out_.write(held);
    else if (input_ && input_->holds(data)) input_->copy(data, out_);
    else out_.write(data);
  }

  // Whatever a copy does to a stream's bytes (encryption) it does to the
  // object stream in write_stream, never to the objects packed inside it.
  void pack(uint32_t num) {
    packer_.add(num, text());
    if (packer_.full()) write_object_stream();
  }

  void write_object_stream() {
    if (packer_.empty()) return;
    const uint32_t num = plan_.add(Job::ObjectStream);
    Packer::Stream stream = packer_.take();
    for (size_t k = 0; k < stream.members.size(); ++k)
      place(stream.members[k]) = Place{2, num, static_cast<uint32_t>(k)};
    write_stream(num, stream.dict, stream.data, sealer_.object_stream_method());
  }

  Place& place(uint32_t num) { return xref_.place(num, plan_.size() + 1); }

  void write_encrypt_entry() {
    if (!sealer_.active()) return;
    doc_.tell_findings_of_encryption();
    ser_.start_made_object();
    size_t end = 0;
    const std::vector<Token>& value = sealer_.encrypt_value(end);
    ser_.append(value, 0, end);
    encrypt_entry_ = " /Encrypt " + text();
  }

  void report_stream_repair(uint32_t num, const Object& obj) {
    ++summary_.repairs;
    const std::string name = "object " + std::to_string(num) + ": ";
    report_.warn(name + (obj.extent_note ? obj.extent_note : "stream data taken up to endstream"), obj.emptied);
  }

  void write_empty_page(uint32_t new_num, const Job& job) {
    ser_.start_made_object();
    text() = pages_.empty_page(plan_.number_of(job.num), {job.num, job.gen});
    ++summary_.pages;
    finish_object(new_num, packs(false, job.num));
  }

  // A page listed many times is written once per listing, but its values
  // once in all, as objects the listings share, so that a small file
  // listing one big page thousands of times does not make a huge copy. The
  // further listings carry only the keys that the format defines for pages:
  // the page's own keys besides stay on the page itself, once.

  void append_page_sharing_values(std::pair<uint32_t, uint32_t> page, const std::vector<Token>& v, bool copy) {
    ser_.append(v, 0, 1);
    size_t left = 0;
    for (size_t key = 1; key + 1 < v.size() && v[key].kind != Tok::DictClose;) {
      size_t end = skip_value(v, key + 1);
      const bool page_key = PageEdits::is_page_key(v[key]);
      if (copy && !page_key) {
        ++left;
      } else if (!page_key || !worth_sharing(v, key + 1, end)) {
        ser_.append(v, key, end);
      } else {
        ser_.append(v, key, key + 1);
        text() += ' ' + std::to_string(plan_.shared_value(page.first, page.second, key + 1)) + " 0 R";
      }
      key = end;
    }
    ser_.append(v, v.size() - 1, v.size());
    pages_.tell_of_left_keys(page.first, left);
  }

  // A further listing of a page listed many times is written as the first
  // further listing was: the same text, whatever the size of the page.
  bool write_known_listing_copy(uint32_t new_num, const Job& job) {
    auto known = copy_texts_.find(job.num);
    if (known == copy_texts_.end()) return false;
    ser_.start_made_object();
    text() = known->second;
    ++summary_.pages;
    finish_object(new_num, packs(false, job.num));
    return true;
  }

  // One page value shared by the page's listings.
  void write_shared_value(uint32_t new_num, const Job& job, Object& obj) {
    const size_t value = job.at;
    const bool packing = packs(false, job.num);
    const Object* source = pages_.listed_page(job.num);
    if (source) ser_.start_shared_value(job.num, source->value, value);
    else ser_.start_made_object(nullptr, job.num);
    if (source && value < source->value.size()) {
      if (sealer_.active() && !packing) {
        obj = *source;
        sealer_.seal_strings(obj, new_num);
        source = &obj;
      }
      ser_.append(source->value, value, skip_value(source->value, value));
    } else {
      text() += "null";
    }
    finish_object(new_num, packing);
  }

  // A page that stood in place in a node's /Kids.
  void write_hoisted_kid(uint32_t new_num, const Job& job, Object& page) {
    const std::vector<size_t> shared = pages_.hoisted_page({job.num, job.gen}, job.at, page);
    const bool packing = packs(false, job.num);
    if (sealer_.active() && !packing) sealer_.seal_strings(page, new_num);
    ser_.start_hoisted_page(job.num, page.value);
    if (is_page(page.value)) ++summary_.pages;
    note_contents(page.value, "Contents");
    const uint32_t parent = new_tree_ ? new_tree_ : is_in_place_node(job.num) ? number_of_node(job.num) : 0;
    if (parent && page.value[0].kind == Tok::DictOpen)
      ser_.append_replacing(page.value, "Parent", "/Parent " + std::to_string(parent) + " 0 R");
    else
      ser_.append(page.value, 0, page.value.size());
    append_shared_inherited(Token{Tok::Ref, "", job.num, job.gen}, shared);
    finish_object(new_num, packing);
  }

  // A node of the page tree written in place, as an object of its own
  // under the node that held it, or none for the catalog's /Pages.
  void write_in_place_node(uint32_t new_num, const Job& job, Object& obj) {
    const Object* node = pages_.node_value(job.num, 0);
    obj = node ? *node : Object{};
    if (obj.value.empty()) obj.value.assign(1, Token{Tok::Null, "null"});
    const bool packing = packs(false, job.num);
    if (sealer_.active() && !packing) sealer_.seal_strings(obj, new_num);
    ser_.start_object(job.num, 0, obj.value);
    const uint32_t container = pages_.in_place_container(job.num);
    if (obj.value[0].kind == Tok::DictOpen)
      ser_.append_replacing(obj.value, "Parent",
                            container ? "/Parent " + std::to_string(number_of_node(container)) + " 0 R" : "");
    else
      ser_.append(obj.value, 0, obj.value.size());
    finish_object(new_num, packing);
  }

  // The new number of a node of the tree, an object or written in place;
  // given now when it has none yet.
  uint32_t number_of_node(uint32_t node) {
    return is_in_place_node(node) ? pages_.hoist_node(plan_, node)
                                  : numbers_.number(Token{Tok::Ref, "", node, doc_.gen_of(node)});
  }

  // Whether an object is a page or node listed under a node written in
  // place: its /Parent becomes that node, since what it says names no object
  // of the copy.
  bool hangs_under_node_in_place(uint32_t num, const std::vector<Token>& v) const {
    return !new_tree_ && pages_.in_place_parent(num) && v[0].kind == Tok::DictOpen &&
           (is_page(v) || pages_.keeps_node(num)) && !pages_.is_duplicated(num);
  }

  // The entries a page shares with the other pages of node, each a
  // reference to the one object holding its value, before the end of the
  // page's dictionary.
  void append_shared_inherited(const Token& node, const std::vector<size_t>& shared) {
    if (shared.empty()) return;
    const std::vector<Token>& inherited = pages_.inherited_from(static_cast<uint32_t>(node.num), node.gen);
    std::string refs;
    for (size_t value : shared)
      refs += std::string(inherited[value - 1].text) + " " +
              std::to_string(plan_.inherited_value(static_cast<uint32_t>(node.num), node.gen, value)) + " 0 R";
    const bool closed = text().size() >= 2 && text().compare(text().size() - 2, 2, ">>") == 0;
    text().insert(closed ? text().size() - 2 : text().size(), refs);
  }

  // One inherited value that the pages of a node share.
  void write_inherited_value(uint32_t new_num, const Job& job, Object& obj) {
    ser_.start_made_object(nullptr, job.num);
    const bool packing = packs(false, job.num);
    const std::vector<Token>& inherited = pages_.inherited_from(job.num, job.gen);
    obj = Object{};
    obj.value.assign(inherited.begin() + long(job.at), inherited.begin() + long(skip_value(inherited, job.at)));
    if (sealer_.active() && !packing) sealer_.seal_strings(obj, new_num);
    ser_.append(obj.value, 0, obj.value.size());
    finish_object(new_num, packing);
  }

  // The trailer's entries after /Size, as XrefOutput takes them.
  std::string trailer_entries(uint32_t info) const {
    std::string s = " /Root 1 0 R";
    if (info) s += " /Info " + std::to_string(info) + " 0 R";
    s += encrypt_entry_;
    s += other_entries_;
    const auto& id = doc_.trailer().id;
    if (!id.empty()) {
      s += " /ID ";
      for (const Token& t : id) s += t.text;
    }
    s += " ";
    return s;
  }

  Document& doc_;
  Report& report_;
  Sink& out_;
  const InputFile* input_;
  const bool compact_;
  const bool check_every_content_;
  // Content is checked up to a size, beyond which it is stored as it is:
  // the check holds the content and its new compression in memory. A file
  // of many streams that each inflate to that size stops being checked
  // once a budget proportional to its size is spent.
  static constexpr size_t kMaxContent = size_t(16) << 20;
  static constexpr uint64_t kContentBudget = uint64_t(256) << 20, kContentBudgetPerByte = 64;
  uint64_t content_budget_;
  std::unordered_set<uint32_t> contents_;  // input objects named as content streams, or lists of them
  size_t cut_contents_ = 0;                // content streams cut back to their readable part
  XrefOutput xref_;
  Packer packer_;
  std::unordered_map<uint32_t, std::string> copy_texts_;  // by page: the text of its further listings
  uint32_t new_tree_ = 0;  // the new page tree's number in the copy, if any
  PageEdits pages_;
  Sealer sealer_;
  Plan plan_;
  Numbering numbers_;
  Serializer ser_;
  std::string encrypt_entry_;
  std::string other_entries_;
  Summary summary_;
};

}  // namespace

Summary write_document(Document& doc, Report& report, Sink& out, const InputFile* input, Form form,
                       ContentChecks checks) {
  Summary s = Writer(doc, report, out, input, form, checks).run();
  s.repairs += (doc.repaired() ? 1 : 0) + doc.corrected_entries();
  return s;
}

}  // namespace quorvel

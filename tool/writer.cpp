#include "writer.h"

#include "packing.h"
#include "page_edits.h"
#include "sealing.h"
#include "xref_output.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

class Writer {
 public:
  Writer(Document& doc, Sink& out, const InputFile* input, Form form)
      : doc_(doc),
        out_(out),
        input_(input),
        compact_(form == Form::AsInput && doc.used_compact_form()),
        pages_(doc),
        sealer_(doc) {}

  Summary run() {
    Object catalog;
    const Trailer& t = doc_.trailer();
    const bool has_catalog = t.root.kind == Tok::Ref && load(t.root, catalog) && catalog.value[0].kind == Tok::DictOpen;
    if (!has_catalog) catalog = pages_.make_catalog();
    pages_.survey(catalog);
    const PageTree& tree = pages_.tree();
    if (!has_catalog && tree.leaves == 0 && tree.rebuilt.empty()) throw Damage("no document catalog with pages");
    if (!has_catalog) pages_.tell_of_new_catalog(catalog);
    write_header(catalog);
    renumbered_.assign(doc_.table_size(), 0);
    if (has_catalog)
      number(t.root);
    else
      queue_.emplace_back(kNewCatalog, 0);
    uint32_t info = t.info.kind == Tok::Ref ? number(t.info) : 0;
    if (t.info.kind == Tok::Ref && !info)
      doc_.report().warn("the trailer's /Info " + std::to_string(t.info.num) + " " + std::to_string(t.info.gen) +
                         " R names no object in the file, left out");
    if (!info && !t.info_dict.empty()) info = plan_info_in_place();
    write_encrypt_entry();
    write_other_trailer_entries();
    // Numbered after what a copy of the copy numbers before its page tree,
    // so that copying again gives the same file.
    if (tree.rebuild) plan_new_page_tree();
    Object obj;
    for (size_t i = 0; i < queue_.size(); ++i)
      if (queue_[i].first != 0) write_object(static_cast<uint32_t>(i + 1), queue_[i], obj);
    write_object_stream();
    pages_.report_lost_pages(summary_.pages);
    pages_.sum_up(summary_.pages);
    summary_.objects = queue_.size() - object_streams_;
    if (compact_ || !xref_.fits_table())
      xref_.write_stream(out_, static_cast<uint32_t>(queue_.size() + 1), trailer_entries(info));
    else
      xref_.write_table(out_, queue_.size(), trailer_entries(info));
    return summary_;
  }

 private:
  bool load(const Token& ref, Object& obj) {
    if (ref.num < 0 || ref.num > kMaxObjectNumber) return false;
    return doc_.load(static_cast<uint32_t>(ref.num), ref.gen, obj);
  }

  // The new number of a referenced object, given on first sight; 0 for a
  // reference to nothing, which is written as null.
  uint32_t number(const Token& ref) {
    if (ref.num <= 0 || ref.num > kMaxObjectNumber) return 0;
    uint32_t num = static_cast<uint32_t>(ref.num);
    if (!doc_.reaches(num, ref.gen)) return 0;
    // An object the table did not list grows it.
    if (num >= renumbered_.size()) renumbered_.resize(doc_.table_size(), 0);
    uint32_t& slot = renumbered_[num];
    if (slot == 0) {
      queue_.emplace_back(num, ref.gen);
      slot = static_cast<uint32_t>(queue_.size());
    }
    return slot;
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

  // An object made here rather than copied holds no page-tree entries or
  // contents of its own that append() would need to know of.
  void start_made_object() {
    text_.clear();
    current_ = 0;
    kids_ = contents_ = {0, 0};
    kid_items_.clear();
    content_items_.clear();
    count_at_ = npos;
  }

  // A document information dictionary written in the trailer itself
  // becomes an object of its own, as readers expect it.
  uint32_t plan_info_in_place() {
    queue_.emplace_back(kInfoInPlace, 0);
    doc_.report().warn("the trailer's /Info is a dictionary rather than a reference; written as an object of its own");
    return static_cast<uint32_t>(queue_.size());
  }

  void write_info_in_place(uint32_t new_num) {
    start_made_object();
    made_ = "the trailer's /Info";
    const bool packing = packs(false, kInfoInPlace);
    Object info;
    info.value = doc_.trailer().info_dict;
    if (sealer_.active() && !packing) sealer_.seal_strings(info, new_num);
    append(info.value, 0, info.value.size());
    finish_object(new_num, packing);
  }

  void write_other_trailer_entries() {
    const auto& other = doc_.trailer().other;
    if (other.empty()) return;
    text_.clear();
    made_ = "the trailer";
    append(other, 0, other.size());
    other_entries_ = " " + text_;
  }

  void write_new_catalog(uint32_t new_num) {
    start_made_object();
    made_ = "the catalog";
    // Typed, and pointing to a rebuilt page tree where there is one.
    const bool packing = packs(false, kNewCatalog);
    Object catalog = pages_.made_catalog();
    if (sealer_.active() && !packing) sealer_.seal_strings(catalog, new_num);
    const auto& v = catalog.value;
    text_ += "<</Type/Catalog";
    if (new_tree_) text_ += "/Pages " + std::to_string(new_tree_) + " 0 R";
    for (size_t k = 1; k + 1 < v.size() && v[k].kind != Tok::DictClose;) {
      size_t end = skip_value(v, k + 1);
      if (!is_name(v[k], "Type") && !(new_tree_ && is_name(v[k], "Pages"))) append(v, k, end);
      k = end;
    }
    text_ += ">>";
    finish_object(new_num, packing);
  }

  // The catalog names no usable page tree: a new one holds the pages found
  // in the file, and the catalog and pages point to it.
  void plan_new_page_tree() {
    queue_.emplace_back(kNewPageTree, 0);
    new_tree_ = static_cast<uint32_t>(queue_.size());
    pages_.tell_of_new_tree();
  }

  void write_new_page_tree(uint32_t new_num) {
    text_ = "<</Type/Pages/Kids[";
    for (const Token& page : pages_.tree().rebuilt) {
      if (text_.back() != '[') text_ += ' ';
      text_ += std::to_string(number_kid(page)) + " 0 R";
    }
    text_ += "]/Count " + std::to_string(pages_.tree().rebuilt.size()) + ">>";
    finish_object(new_num, packs(false, kNewPageTree));
  }

  // A dictionary written with key's entry replaced by entry.
  void append_replacing(const std::vector<Token>& v, std::string_view key, const std::string& entry) {
    text_ += "<<" + entry;
    for (size_t k = 1; k + 1 < v.size() && v[k].kind != Tok::DictClose;) {
      size_t end = skip_value(v, k + 1);
      if (!is_name(v[k], key)) append(v, k, end);
      k = end;
    }
    text_ += ">>";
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
    doc_.report().warn("object " + std::to_string(num) + ": the catalog is a stream; written as its dictionary" +
                           (obj.data.empty() ? std::string() : ", its stream data left out"),
                       !obj.data.empty());
    obj.is_stream = false;
  }

  void write_object(uint32_t new_num, std::pair<uint32_t, uint32_t> old, Object& obj) {
    if (old.first == kNewPageTree) return write_new_page_tree(new_num);
    if (old.first == kNewCatalog) return write_new_catalog(new_num);
    if (old.first == kInfoInPlace) return write_info_in_place(new_num);
    if (write_if_hoisted_kid(new_num, old, obj)) return;
    if (write_if_empty_page(new_num, old)) return;
    if (write_if_shared_value(new_num, old, obj)) return;
    if (write_if_known_listing_copy(new_num, old)) return;
    if (!pages_.load_listed_page(old.first, obj) && !doc_.load(old.first, old.second, obj)) {
      doc_.report().warn("object " + std::to_string(old.first) + ": unreadable, written as null", true);
      obj.value.assign(1, Token{Tok::Null, "null"});
      obj.is_stream = false;
    }
    sealer_.keep_encrypt_dictionary(old.first, obj);
    if (obj.is_stream && new_num == 1) keep_only_the_catalog_dictionary(old.first, obj);
    const bool sealing = sealer_.seals(old.first);
    const bool packing = packs(obj.is_stream, old.first);
    if (new_tree_ && is_page(obj.value)) pages_.carry_inherited(obj.value, pages_.parent_of(obj.value, old.first));
    if (sealing && !packing) sealer_.seal_strings(obj, new_num);
    pages_.repair_node(old.first, obj.value);
    pages_.type_listed_page(old.first, obj);
    text_.clear();
    const auto& v = obj.value;
    if (is_page(v)) {
      ++summary_.pages;
      pages_.note_media_box(v);
    }
    current_ = old.first;
    current_gen_ = old.second;
    kids_ = kids_of_page_tree_node(v);
    contents_ = is_page(v) ? array_at(v, dict_find(v, "Contents")) : std::pair<size_t, size_t>{0, 0};
    kid_items_ = items_of(v, kids_);
    content_items_ = items_of(v, contents_);
    count_at_ = kids_.second && pages_.recounts(old.first) ? dict_find(v, "Count") : npos;
    if (!obj.is_stream && new_tree_ && v[0].kind == Tok::DictOpen && (new_num == 1 || is_page(v))) {
      const char* key = new_num == 1 ? "Pages" : "Parent";
      append_replacing(v, key, "/" + std::string(key) + " " + std::to_string(new_tree_) + " 0 R");
      return finish_object(new_num, packing);
    }
    if (!obj.is_stream) {
      if (is_page(v) && pages_.is_duplicated(old.first)) {
        const bool copy = is_listing_copy(new_num, old.first);
        append_page_sharing_values(old, v, copy);
        if (copy && !sealer_.active()) copy_texts_[old.first] = text_;
      } else {
        append(v, 0, v.size());
      }
      return finish_object(new_num, packing);
    }
    if (obj.length_repaired) report_stream_repair(old.first, obj);
    // The stored /Length may be indirect or wrong; the copy gets the true one.
    // A damaged catalog or page may even be a stream: it still points to
    // the rebuilt page tree.
    const char* tree_key = !new_tree_ ? nullptr : new_num == 1 ? "Pages" : is_page(v) ? "Parent" : nullptr;
    append(v, 0, 1);
    // First, as append_replacing puts it, so that a copy of the copy numbers alike.
    if (tree_key) text_ += "/" + std::string(tree_key) + " " + std::to_string(new_tree_) + " 0 R";
    for (size_t key = 1; key + 1 < v.size() && v[key].kind != Tok::DictClose;) {
      size_t end = skip_value(v, key + 1);
      if (!is_name(v[key], "Length") && !(tree_key && is_name(v[key], tree_key))) append(v, key, end);
      key = end;
    }
    write_stream(new_num, text_, obj.data, sealing ? sealer_.stream_method(v) : Method::Identity);
  }

  void write_plain_object(uint32_t num) {
    place(num) = Place{1, out_.offset(), 0};
    out_.write(std::to_string(num) + " 0 obj\n");
    text_ += "\nendobj\n";
    out_.write(text_);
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
    packer_.add(num, text_);
    if (packer_.full()) write_object_stream();
  }

  void write_object_stream() {
    if (packer_.empty()) return;
    queue_.emplace_back(0, 0);  // a number for the stream, not an input object
    ++object_streams_;
    uint32_t num = static_cast<uint32_t>(queue_.size());
    Packer::Stream stream = packer_.take();
    for (size_t k = 0; k < stream.members.size(); ++k)
      place(stream.members[k]) = Place{2, num, static_cast<uint32_t>(k)};
    write_stream(num, stream.dict, stream.data, sealer_.object_stream_method());
  }

  Place& place(uint32_t num) { return xref_.place(num, queue_.size() + 1); }

  void write_encrypt_entry() {
    if (!sealer_.active()) return;
    text_.clear();
    size_t end = 0;
    const std::vector<Token>& value = sealer_.encrypt_value(end);
    append(value, 0, end);
    encrypt_entry_ = " /Encrypt " + text_;
  }

  // Where each item of the array at range starts, in order.
  static std::vector<size_t> items_of(const std::vector<Token>& v, std::pair<size_t, size_t> range) {
    std::vector<size_t> items;
    if (range.second == 0) return items;
    for (size_t i = range.first + 1; i + 1 < range.second; i = skip_value(v, i)) items.push_back(i);
    return items;
  }

  static std::pair<size_t, size_t> array_at(const std::vector<Token>& v, size_t i) {
    if (i == npos || v[i].kind != Tok::ArrayOpen) return {0, 0};
    return {i, skip_value(v, i)};
  }

  bool left_out(const Token& t, size_t i) { return pages_.left_out(t, i, current_, kid_items_, content_items_); }

  // A string whose parentheses do not balance, read to its first ")", is
  // written with every parenthesis inside it escaped.
  static std::string balanced_string(std::string_view text) {
    std::string out = "(";
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      if (text[i] == '\\') {
        out += text[i];
        if (++i + 1 < text.size()) out += text[i];
        continue;
      }
      if (text[i] == '(' || text[i] == ')') out += '\\';
      out += text[i];
    }
    return out + ")";
  }

  void tell_of_null_reference(const Token& ref) {
    const std::string where = current_ ? "object " + std::to_string(current_) : std::string(made_);
    // The object is missing from the input: a loss the user should see.
    doc_.report().warn(where + ": " + std::to_string(ref.num) + " " + std::to_string(ref.gen) +
                           " R names no object in the file, written as null",
                       true);
  }

  void report_stream_repair(uint32_t num, const Object& obj) {
    ++summary_.repairs;
    const std::string name = "object " + std::to_string(num) + ": ";
    if (obj.emptied)
      doc_.report().warn(name + "stream data has no end of its own and would run into the next object, written empty",
                         true);
    else if (obj.unended)
      doc_.report().warn(name + "stream data is not followed by endstream, taken as its /Length says");
    else
      doc_.report().warn(name + "stream /Length is wrong, data taken up to endstream");
  }

  // A page the file, cut short, no longer holds keeps its place in the copy
  // as an empty page under the node that lists it.
  uint32_t empty_page(const Token& ref) {
    queue_.emplace_back(current_, current_gen_);
    const uint32_t n = static_cast<uint32_t>(queue_.size());
    empty_pages_[n] = current_;
    pages_.tell_of_empty_page(current_, ref);
    return n;
  }

  bool write_if_empty_page(uint32_t new_num, std::pair<uint32_t, uint32_t> node) {
    auto empty = empty_pages_.find(new_num);
    if (empty == empty_pages_.end()) return false;
    start_made_object();
    text_ = pages_.empty_page(renumbered_[node.first], node);
    ++summary_.pages;
    finish_object(new_num, packs(false, node.first));
    return true;
  }

  // A page listed twice in the page tree would be one page shown in two
  // places, which readers reject; the second listing gets its own copy.
  uint32_t number_kid(const Token& ref) {
    if (pages_.is_empty_kid(current_, ref)) return empty_page(ref);
    uint32_t n = number(ref);
    if (n == 0) return 0;
    size_t num = static_cast<size_t>(ref.num);
    if (listed_kids_.size() <= num) listed_kids_.resize(num + 1, false);
    if (!listed_kids_[num]) {
      listed_kids_[num] = true;
      return n;
    }
    // Only a leaf is copied: copying an inner node of a looping tree would
    // never end.
    if (!pages_.duplicated_page(static_cast<uint32_t>(ref.num), ref.gen)) return n;
    queue_.emplace_back(static_cast<uint32_t>(ref.num), ref.gen);
    return static_cast<uint32_t>(queue_.size());
  }

  // A page listed many times is written once per listing, but its values
  // once in all, as objects the listings share, so that a small file
  // listing one big page thousands of times does not make a huge copy. The
  // further listings carry only the keys that the format defines for pages:
  // the page's own keys besides stay on the page itself, once.
  static constexpr size_t kSharedValueBytes = 16;

  bool is_listing_copy(uint32_t new_num, uint32_t old) const {
    return pages_.is_duplicated(old) && old < renumbered_.size() && renumbered_[old] != new_num;
  }

  void append_page_sharing_values(std::pair<uint32_t, uint32_t> page, const std::vector<Token>& v, bool copy) {
    append(v, 0, 1);
    size_t left = 0;
    for (size_t key = 1; key + 1 < v.size() && v[key].kind != Tok::DictClose;) {
      size_t end = skip_value(v, key + 1);
      const bool page_key = PageEdits::is_page_key(v[key]);
      if (copy && !page_key) {
        ++left;
      } else if (!page_key || v[key + 1].kind == Tok::Ref || text_size(v, key + 1, end) <= kSharedValueBytes) {
        append(v, key, end);
      } else {
        append(v, key, key + 1);
        text_ += ' ' + std::to_string(shared_value_number(page, key + 1)) + " 0 R";
      }
      key = end;
    }
    append(v, v.size() - 1, v.size());
    pages_.tell_of_left_keys(page.first, left);
  }

  // A further listing of a page listed many times is written as the first
  // further listing was: the same text, whatever the size of the page.
  bool write_if_known_listing_copy(uint32_t new_num, std::pair<uint32_t, uint32_t> page) {
    if (!is_listing_copy(new_num, page.first)) return false;
    auto known = copy_texts_.find(page.first);
    if (known == copy_texts_.end()) return false;
    start_made_object();
    text_ = known->second;
    ++summary_.pages;
    finish_object(new_num, packs(false, page.first));
    return true;
  }

  static size_t text_size(const std::vector<Token>& v, size_t from, size_t to) {
    size_t n = 0;
    for (size_t i = from; i < to; ++i) n += v[i].text.size() + 1;
    return n;
  }

  uint32_t shared_value_number(std::pair<uint32_t, uint32_t> page, size_t value) {
    uint32_t& n = shared_numbers_[{page.first, value}];
    if (n == 0) {
      queue_.push_back(page);
      n = static_cast<uint32_t>(queue_.size());
      shared_values_[n] = value;
    }
    return n;
  }

  // The object new_num is one page value shared by the page's listings.
  bool write_if_shared_value(uint32_t new_num, std::pair<uint32_t, uint32_t> page, Object& obj) {
    auto shared = shared_values_.find(new_num);
    if (shared == shared_values_.end()) return false;
    const size_t value = shared->second;
    start_made_object();
    current_ = page.first;
    const bool packing = packs(false, page.first);
    const Object* source = pages_.listed_page(page.first);
    if (source && value < source->value.size()) {
      if (sealer_.active() && !packing) {
        obj = *source;
        sealer_.seal_strings(obj, new_num);
        source = &obj;
      }
      append(source->value, value, skip_value(source->value, value));
    } else {
      text_ += "null";
    }
    finish_object(new_num, packing);
    return true;
  }

  // A page written in place in a node's /Kids becomes an object of its
  // own, since readers take only references there.
  uint32_t hoist_kid(size_t at) {
    queue_.emplace_back(current_, current_gen_);
    const uint32_t n = static_cast<uint32_t>(queue_.size());
    hoisted_kids_[n] = at;
    pages_.tell_of_hoisted_kid(current_);
    return n;
  }

  // The object new_num is a page that stood in place in node's /Kids.
  bool write_if_hoisted_kid(uint32_t new_num, std::pair<uint32_t, uint32_t> node, Object& obj) {
    auto hoisted = hoisted_kids_.find(new_num);
    if (hoisted == hoisted_kids_.end()) return false;
    Object page;
    pages_.hoisted_page(node, hoisted->second, obj, page);
    const bool packing = packs(false, node.first);
    if (sealer_.active() && !packing) sealer_.seal_strings(page, new_num);
    start_made_object();
    content_items_ = items_of(page.value, array_at(page.value, dict_find(page.value, "Contents")));
    current_ = node.first;
    if (is_page(page.value)) ++summary_.pages;
    append(page.value, 0, page.value.size());
    finish_object(new_num, packing);
    return true;
  }

  // Tokens need a space between them only where both touching ends are
  // regular characters, or after the empty name "/"; everything else
  // delimits itself.
  void append(const std::vector<Token>& v, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const Token& t = v[i];
      std::string_view s = t.text;
      std::string ref;
      if (left_out(t, i)) continue;
      if (i == count_at_) {
        // The whole value, an array or a reference as much as a number,
        // gives way to the count.
        ref = std::to_string(pages_.count_of(current_));
        s = ref;
        i = skip_value(v, i) - 1;
      } else if (t.kind == Tok::String && t.num == 1) {
        ref = balanced_string(t.text);
        s = ref;
      } else if (t.kind == Tok::Ref) {
        uint32_t n = i >= kids_.first && i < kids_.second ? number_kid(t) : number(t);
        ref = n ? std::to_string(n) + " 0 R" : "null";
        if (!n) tell_of_null_reference(t);
        s = ref;
      }
      if ((t.kind == Tok::DictOpen || t.kind == Tok::ArrayOpen) &&
          std::binary_search(kid_items_.begin(), kid_items_.end(), i)) {
        const bool page = is_direct_page(v, i);
        if (page) ref = std::to_string(hoist_kid(i)) + " 0 R";
        else pages_.leave_out_kid_in_place(current_);
        s = ref;
        i = skip_value(v, i) - 1;
        if (!page) continue;
      }
      if (!text_.empty() && !s.empty() && is_regular(s.front()) && (is_regular(text_.back()) || text_.back() == '/'))
        text_ += ' ';
      text_ += s;
    }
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
  Sink& out_;
  const InputFile* input_;
  const bool compact_;
  std::vector<uint32_t> renumbered_;
  std::vector<std::pair<uint32_t, uint32_t>> queue_;
  XrefOutput xref_;
  Packer packer_;
  size_t object_streams_ = 0;
  std::vector<bool> listed_kids_;
  std::map<std::pair<uint32_t, size_t>, uint32_t> shared_numbers_;  // page and value index
  std::unordered_map<uint32_t, size_t> shared_values_;              // by new number
  std::unordered_map<uint32_t, std::string> copy_texts_;  // by page: the text of its further listings
  std::pair<size_t, size_t> kids_{0, 0};
  std::pair<size_t, size_t> contents_{0, 0};
  std::vector<size_t> kid_items_, content_items_;
  size_t count_at_ = npos;
  uint32_t current_ = 0;
  uint32_t current_gen_ = 0;
  std::unordered_map<uint32_t, size_t> hoisted_kids_;  // by new number: where in its node the page stands
  std::unordered_map<uint32_t, uint32_t> empty_pages_;  // by new number: the node that lists the page
  uint32_t new_tree_ = 0;  // the new page tree's number in the copy, if any
  static constexpr uint32_t kNewPageTree = UINT32_MAX;
  static constexpr uint32_t kNewCatalog = UINT32_MAX - 1;
  static constexpr uint32_t kInfoInPlace = UINT32_MAX - 2;
  PageEdits pages_;
  Sealer sealer_;
  std::string text_;
  std::string encrypt_entry_;
  std::string other_entries_;
  const char* made_ = "the catalog";  // what a made object stands for, in warnings
  Summary summary_;
};

}  // namespace

Summary write_document(Document& doc, Sink& out, const InputFile* input, Form form) {
  Summary s = Writer(doc, out, input, form).run();
  s.repairs += (doc.repaired() ? 1 : 0) + doc.corrected_entries();
  return s;
}

}  // namespace quorvel

#include "writer.h"

#include "pages.h"

#include <zlib.h>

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

// Measured on R's reference manual (6.5 MB, 58,904 objects, CPU seconds of
// the whole copy): level 1 gives 6.40 MB in 0.24 s, level 6 6.23 MB in
// 0.33 s, level 9 6.21 MB in 0.41 s. Level 6 takes most of the gain.
constexpr int kFlateLevel = 6;
// 200 objects a stream packs 1% smaller than 100 and still lets a reader
// reach any one object by inflating a few tens of kilobytes.
constexpr size_t kMembersPerStream = 200;
// A classic table has ten digits for an offset.
constexpr uint64_t kLargestTableOffset = 9999999999ull;

class Deflater {
 public:
  Deflater() {
    if (deflateInit(&zs_, kFlateLevel) != Z_OK) throw std::bad_alloc();
  }
  ~Deflater() { deflateEnd(&zs_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The parts, one after another, as one Flate stream. Each part stays far
  // below 4 GB: objects are packed a megabyte at a time, and a table of
  // 8 million entries takes some 100 MB.
  std::string compress(std::initializer_list<std::string_view> parts) {
    size_t total = 0;
    for (std::string_view p : parts) total += p.size();
    std::string out(deflateBound(&zs_, static_cast<uLong>(total)) + 64, '\0');
    zs_.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs_.avail_out = static_cast<uInt>(out.size());
    int rc = Z_OK;
    size_t left = parts.size();
    for (std::string_view p : parts) {
      zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.data()));
      zs_.avail_in = static_cast<uInt>(p.size());
      rc = deflate(&zs_, --left ? Z_NO_FLUSH : Z_FINISH);
    }
    if (rc != Z_STREAM_END) throw std::runtime_error("compression failed");
    out.resize(zs_.total_out);
    return out;
  }

 private:
  z_stream zs_{};
};

std::string deflate_parts(std::initializer_list<std::string_view> parts) { return Deflater().compress(parts); }

size_t bytes_for(uint64_t v) {
  size_t n = 0;
  for (; v; v >>= 8) ++n;
  return n;
}

// Where each object of the copy is, as a cross-reference stream says it.
struct Place {
  uint8_t type = 0;  // 0 free, 1 at an offset, 2 inside an object stream
  uint64_t where = 0;
  uint32_t index = 0;
};

class Writer {
 public:
  Writer(Document& doc, Sink& out, const InputFile* input, Form form)
      : doc_(doc), out_(out), input_(input), compact_(form == Form::AsInput && doc.used_compact_form()) {}

  Summary run() {
    Object catalog;
    const Trailer& t = doc_.trailer();
    const bool has_catalog = t.root.kind == Tok::Ref && load(t.root, catalog) && catalog.value[0].kind == Tok::DictOpen;
    if (!has_catalog) catalog = make_catalog();
    tree_ = survey_page_tree(doc_, catalog);
    if (!has_catalog && tree_.leaves == 0 && tree_.rebuilt.empty()) throw Damage("no document catalog with pages");
    // A document whose content is all in form data may have no page tree
    // at all: it is copied whole, with the empty tree readers require.
    no_pages_ = dict_find(catalog.value, "Pages") == npos && tree_.rebuilt.empty();
    if (no_pages_) tree_.rebuild = true;
    if (!has_catalog) tell_of_new_catalog(catalog);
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
    if (tree_.rebuild) plan_new_page_tree();
    Object obj;
    for (size_t i = 0; i < queue_.size(); ++i)
      if (queue_[i].first != 0) write_object(static_cast<uint32_t>(i + 1), queue_[i], obj);
    write_object_stream();
    report_lost_pages();
    sum_up();
    summary_.objects = queue_.size() - object_streams_;
    if (compact_ || largest_offset() > kLargestTableOffset)
      write_xref_stream(info);
    else
      write_xref_and_trailer(info);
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

  // No catalog anywhere: a new one holds the top of the page tree found in
  // the file, or, without one, no /Pages, so that the pages found in the
  // file make a new tree.
  Object make_catalog() {
    const auto& in_place = doc_.trailer().root_dict;
    if (dict_find(in_place, "Pages") != npos) {
      new_catalog_.value = in_place;
      catalog_in_place_ = true;
      return new_catalog_;
    }
    const Token top = top_page_tree_node(doc_);
    new_catalog_text_ = "<</Type/Catalog";
    if (top.kind == Tok::Ref)
      new_catalog_text_ += "/Pages " + std::to_string(top.num) + " " + std::to_string(top.gen) + " R";
    new_catalog_text_ += ">>";
    Lexer lexer(new_catalog_text_);
    Parser parser(lexer);
    new_catalog_.value.clear();
    parser.parse(new_catalog_.value);
    return new_catalog_;
  }

  void tell_of_new_catalog(const Object& catalog) {
    size_t pages = dict_find(catalog.value, "Pages");
    if (catalog_in_place_)
      return doc_.report().warn("the trailer's /Root is a dictionary rather than a reference; written as the catalog");
    doc_.report().warn(pages == npos ? "no document catalog; a new one made for the pages found in the file"
                                     : "no document catalog; a new one made for the page tree at object " +
                                           std::to_string(catalog.value[pages].num));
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

  // A page tree node as the copy writes it: counted, typed, kids in an array.
  void repair_node(uint32_t num, std::vector<Token>& v) {
    if (tree_.counts.count(num)) complete_node(v);
    if (tree_.kids_by_reference.count(num)) write_kids_in_place(num, v);
    // Only nodes of the tree: a /Pages dictionary elsewhere is a value like
    // any other, written as the input holds it.
    if (tree_.counts.count(num)) wrap_lone_kid(v);
  }

  // A node's /Kids given as a reference to an array object: the array is
  // written in the node, where the copy's page tree is put right.
  void write_kids_in_place(uint32_t num, std::vector<Token>& v) {
    size_t kids = dict_find(v, "Kids");
    Object array;
    if (kids == npos || v[kids].kind != Tok::Ref || !array_object(doc_, v[kids], array)) return;
    if (array.holder) kept_texts_.push_back(array.holder);
    if (array.decrypted) kept_texts_.push_back(array.decrypted);
    if (told_kids_in_place_.insert(num).second)
      doc_.report().warn("object " + std::to_string(num) + ": /Kids is a reference to the array object " +
                         std::to_string(v[kids].num) + "; written in place");
    v.erase(v.begin() + static_cast<long>(kids));
    v.insert(v.begin() + static_cast<long>(kids), array.value.begin(), array.value.end());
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
    if (doc_.security() && !packing) encrypt_strings(info, new_num);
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
    Object catalog = new_catalog_;
    if (doc_.security() && !packing) encrypt_strings(catalog, new_num);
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
    if (no_pages_)
      return doc_.report().warn("the document has no pages: its catalog names no page tree and the file holds no "
                                "page; an empty page tree is written");
    doc_.report().warn("the page tree is unusable; rebuilt from the " + std::to_string(tree_.rebuilt.size()) +
                       " page objects found in the file");
  }

  void write_new_page_tree(uint32_t new_num) {
    text_ = "<</Type/Pages/Kids[";
    for (const Token& page : tree_.rebuilt) {
      if (text_.back() != '[') text_ += ' ';
      text_ += std::to_string(number_kid(page)) + " 0 R";
    }
    text_ += "]/Count " + std::to_string(tree_.rebuilt.size()) + ">>";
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
  // A packed object's strings are encrypted with its object stream; the
  // /Encrypt dictionary is never packed, since it unlocks those streams.
  // Nor is any object whose strings would then go out in the clear.
  bool packs(bool is_stream, uint32_t old_num) const {
    return compact_ && !is_stream && !doc_.is_encryption_part(old_num) &&
           !(doc_.security() && doc_.security()->default_stream_method() == Method::Identity);
  }

  void finish_object(uint32_t new_num, bool packing) {
    if (packing)
      pack(new_num);
    else
      write_plain_object(new_num);
  }

  // The encryption dictionary's /Length is its key's length in bits: written
  // as a stream, it would become the data's length and lock the copy. Data
  // after it has no meaning to any reader, but is not dropped unsaid.
  void keep_only_the_dictionary(uint32_t num, Object& obj) {
    if (!obj.data.empty())
      doc_.report().warn("object " + std::to_string(num) + ": the encryption dictionary is followed by stream data, left out",
                         true);
    obj.is_stream = false;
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
    if (!load_listed_page(old.first, obj) && !doc_.load(old.first, old.second, obj)) {
      doc_.report().warn("object " + std::to_string(old.first) + ": unreadable, written as null", true);
      obj.value.assign(1, Token{Tok::Null, "null"});
      obj.is_stream = false;
    }
    if (old.first == doc_.encrypt_object() && doc_.security()) {
      if (obj.is_stream) keep_only_the_dictionary(old.first, obj);
      // With the values it names written in, so that none of them can be
      // packed or encrypted as an object of the copy.
      obj.value = doc_.encrypt_dict();
    }
    if (obj.is_stream && new_num == 1) keep_only_the_catalog_dictionary(old.first, obj);
    const bool sealing = doc_.security() && !doc_.is_encryption_part(old.first);
    const bool packing = packs(obj.is_stream, old.first);
    if (new_tree_ && is_page(obj.value)) carry_inherited(obj.value, parent_of(obj.value, old.first));
    if (sealing && !packing) encrypt_strings(obj, new_num);
    repair_node(old.first, obj.value);
    type_listed_page(old.first, obj);
    text_.clear();
    const auto& v = obj.value;
    if (is_page(v) && new_num != 1) {  // a catalog typed as a page is still no page
      ++summary_.pages;
      note_media_box(v);
    }
    current_ = old.first;
    current_gen_ = old.second;
    kids_ = tree_.nodes.count(old.first) ? kids_of_page_tree_node(v) : std::pair<size_t, size_t>{0, 0};
    contents_ = is_page(v) ? array_at(v, dict_find(v, "Contents")) : std::pair<size_t, size_t>{0, 0};
    kid_items_ = items_of(v, kids_);
    content_items_ = items_of(v, contents_);
    count_at_ = kids_.second && tree_.counts.count(old.first) ? dict_find(v, "Count") : npos;
    if (!obj.is_stream && new_tree_ && v[0].kind == Tok::DictOpen && (new_num == 1 || is_page(v))) {
      const char* key = new_num == 1 ? "Pages" : "Parent";
      append_replacing(v, key, "/" + std::string(key) + " " + std::to_string(new_tree_) + " 0 R");
      return finish_object(new_num, packing);
    }
    if (!obj.is_stream) {
      if (is_page(v) && duplicated_pages_.count(old.first)) {
        const bool copy = is_listing_copy(new_num, old.first);
        append_page_sharing_values(old, v, copy);
        if (copy && !doc_.security()) copy_texts_[old.first] = text_;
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
    write_stream(new_num, text_, obj.data, sealing ? doc_.security()->stream_method(v) : Method::Identity);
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
    if (method != Method::Identity) {
      sealed_data_ = doc_.security()->encrypt(data, num, 0, method);
      data = sealed_data_;
    }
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

  // Objects other than streams wait in packed_, in number order, then go
  // out together as one compressed object stream: neighbours in number tend
  // to be alike, which is what the compression feeds on. Whatever a copy
  // does to a stream's bytes (encryption) it does to the object stream in
  // write_stream, never to the objects packed inside it.
  void pack(uint32_t num) {
    members_.emplace_back(num, packed_.size());
    packed_ += text_;
    packed_ += '\n';
    if (members_.size() >= kMembersPerStream || packed_.size() >= kMaxPacked) write_object_stream();
  }

  void write_object_stream() {
    if (members_.empty()) return;
    queue_.emplace_back(0, 0);  // a number for the stream, not an input object
    ++object_streams_;
    uint32_t num = static_cast<uint32_t>(queue_.size());
    std::string head;
    for (size_t k = 0; k < members_.size(); ++k) {
      head += std::to_string(members_[k].first);
      head += ' ';
      head += std::to_string(members_[k].second);
      head += k + 1 < members_.size() ? ' ' : '\n';
      place(members_[k].first) = Place{2, num, static_cast<uint32_t>(k)};
    }
    std::string data = deflate_parts({head, packed_});
    std::string dict = "<</Type/ObjStm/N " + std::to_string(members_.size()) + "/First " +
                       std::to_string(head.size()) + "/Filter/FlateDecode";
    write_stream(num, dict, data, doc_.security() ? doc_.security()->default_stream_method() : Method::Identity);
    members_.clear();
    packed_.clear();
  }

  Place& place(uint32_t num) {
    if (places_.size() <= num) places_.resize(std::max<size_t>(num + 1, queue_.size() + 1));
    return places_[num];
  }

  uint64_t largest_offset() const {
    uint64_t most = 0;
    for (const Place& p : places_)
      if (p.type == 1) most = std::max(most, p.where);
    return most;
  }

  // An encrypted file's copy keeps its /Encrypt dictionary as it stands, so
  // the same empty password opens it with the same permissions.
  // An indirect one stays indirect: the document itself may refer to it.
  void write_encrypt_entry() {
    if (!doc_.security()) return;
    text_.clear();
    if (doc_.encrypt_object())
      append(doc_.trailer().encrypt, 0, 1);
    else
      append(doc_.encrypt_dict(), 0, doc_.encrypt_dict().size());
    encrypt_entry_ = " /Encrypt " + text_;
  }

  // Strings and streams are encrypted under the object's new number, which
  // the keys of RC4 and AES-128 depend on; nothing is written in the clear.
  void encrypt_strings(Object& obj, uint32_t new_num) {
    const Security& s = *doc_.security();
    const Method m = s.string_method();
    sealed_strings_.clear();
    if (m == Method::Identity) return;
    for (const Token& t : obj.value)
      if (t.kind == Tok::String || t.kind == Tok::HexString)
        sealed_strings_.push_back(hex_string(s.encrypt(string_value(t), new_num, 0, m)));
    // Only now that sealed_strings_ no longer grows can tokens point into it.
    size_t k = 0;
    for (Token& t : obj.value) {
      if (t.kind != Tok::String && t.kind != Tok::HexString) continue;
      t.kind = Tok::HexString;
      t.text = sealed_strings_[k++];
    }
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

  // A page tree node's kid or a page's content stream that names nothing is
  // left out rather than written as null, which readers reject there.
  bool left_out(const Token& t, size_t i) {
    // Only the array's own items: a value nested inside one is left whole,
    // since taking a token out of a dictionary would pair its keys anew.
    const bool kid = std::binary_search(kid_items_.begin(), kid_items_.end(), i);
    const bool content = std::binary_search(content_items_.begin(), content_items_.end(), i);
    if (kid && t.kind == Tok::Ref && t.num > 0 && t.num <= kMaxObjectNumber &&
        tree_.loops.count(missing_key(current_, t))) {
      doc_.report().warn("object " + std::to_string(current_) + ": page tree entry " + std::string(t.text) +
                         " leads back to itself, left out");
      return true;
    }
    if (kid && t.kind == Tok::Ref && tree_.empty.count(missing_key(current_, t))) return false;
    if (kid && listed_again(i)) {
      ++dropped_kids_;
      doc_.report().warn("object " + std::to_string(current_) + ": page tree entry " + std::string(t.text) +
                             " lists a node already listed elsewhere in the tree, left out",
                         true);
      return true;
    }
    const bool unreadable_kid = kid && t.kind == Tok::Ref && t.num > 0 && t.num <= kMaxObjectNumber &&
                                tree_.missing.count(missing_key(current_, t));
    if (!unreadable_kid &&
        ((!kid && !content) || (t.kind != Tok::Null && (t.kind != Tok::Ref || names_an_object(doc_, t)))))
      return false;
    const std::string what = t.kind == Tok::Ref ? std::string(t.text) : "null";
    if (kid && ++dropped_kids_)
      doc_.report().warn("object " + std::to_string(current_) + ": page tree entry " + what + " names no page, left out",
                         true);
    else
      doc_.report().warn("object " + std::to_string(current_) + ": content stream " + what + " is missing, left out");
    return true;
  }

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

  // Whether the kid at i repeats a node listed before it.
  bool listed_again(size_t i) const {
    if (tree_.repeated.empty()) return false;
    const size_t ordinal = static_cast<size_t>(std::lower_bound(kid_items_.begin(), kid_items_.end(), i) - kid_items_.begin());
    return tree_.repeated.count({current_, ordinal}) > 0;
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
    const uint32_t num = static_cast<uint32_t>(ref.num);
    const bool cut = doc_.cut_short() &&
                     (!doc_.exists(num, ref.gen) || doc_.position_of(num) == doc_.last_definition_at());
    doc_.report().warn("object " + std::to_string(current_) + ": page " + std::string(ref.text) +
                           (cut ? " lies past the end of the file, which is cut short"
                                : " cannot be read, its object is damaged") +
                           "; kept as an empty page",
                       true);
    if (!cut) ++unreadable_pages_;
    return n;
  }

  bool write_if_empty_page(uint32_t new_num, std::pair<uint32_t, uint32_t> node) {
    auto empty = empty_pages_.find(new_num);
    if (empty == empty_pages_.end()) return false;
    start_made_object();
    text_ = "<</Type/Page/Parent " + std::to_string(renumbered_[node.first]) + " 0 R";
    if (!inherits_media_box(node)) text_ += "/MediaBox" + (last_media_box_.empty() ? "[0 0 612 792]" : last_media_box_);
    text_ += "/Resources<<>>>>";
    ++summary_.pages;
    ++empty_pages_written_;
    finish_object(new_num, packs(false, node.first));
    return true;
  }

  // Whether the node or one above it gives its pages a /MediaBox.
  bool inherits_media_box(std::pair<uint32_t, uint32_t> node) {
    Object obj;
    Token ref{Tok::Ref, "", node.first, node.second};
    for (int depth = 0; depth < 64 && load(ref, obj) && obj.value[0].kind == Tok::DictOpen; ++depth) {
      if (dict_find(obj.value, "MediaBox") != npos) return true;
      size_t parent = dict_find(obj.value, "Parent");
      if (parent == npos || obj.value[parent].kind != Tok::Ref) return false;
      ref = obj.value[parent];
    }
    return false;
  }

  // The last page's own /MediaBox, which an empty page without an inherited
  // one takes: pages of a document mostly share their size.
  void note_media_box(const std::vector<Token>& v) {
    size_t box = dict_find(v, "MediaBox");
    if (box == npos || v[box].kind != Tok::ArrayOpen || skip_value(v, box) != box + 6) return;
    std::string text = "[";
    for (size_t k = box + 1; k < box + 5; ++k) {
      if (v[k].kind != Tok::Int && v[k].kind != Tok::Real) return;
      text += std::string(v[k].text) + (k + 1 < box + 5 ? " " : "]");
    }
    last_media_box_ = text;
  }

  // What the copy lacks and why, in a few plain words after the warnings.
  void sum_up() {
    Report& r = doc_.report();
    const std::string of_pages = " of " + std::to_string(summary_.pages) + " pages";
    const size_t cut = empty_pages_written_ - unreadable_pages_;
    if (cut)
      r.sum_up(std::to_string(cut) + of_pages + (cut == 1 ? " is" : " are") + " empty: the file is cut short");
    if (unreadable_pages_)
      r.sum_up(std::to_string(unreadable_pages_) + of_pages + (unreadable_pages_ == 1 ? " is" : " are") +
               " empty: damage left nothing of " + (unreadable_pages_ == 1 ? "its" : "their") + " page object");
    if (dropped_kids_ == 1)
      r.sum_up("1 page listed in the page tree is left out: the object it names is missing or is no page");
    else if (dropped_kids_)
      r.sum_up(std::to_string(dropped_kids_) +
               " pages listed in the page tree are left out: the objects they name are missing or are no pages");
    if (r.lost_content() && r.summary().empty())
      r.sum_up("the copy lacks some of the input's content, which is damaged; the warnings above say what");
  }

  void report_lost_pages() {
    // A dropped page tree entry has been told of already.
    if (dropped_kids_ == 0 && tree_.declared > 0 && summary_.pages < static_cast<uint64_t>(tree_.declared))
      doc_.report().warn("the copy has " + std::to_string(summary_.pages) + " pages where the input declares " +
                             std::to_string(tree_.declared),
                         true);
  }

  // The /Kids array of a /Pages node, as a token range; empty elsewhere.
  static std::pair<size_t, size_t> kids_of_page_tree_node(const std::vector<Token>& v) {
    size_t type = dict_find(v, "Type");
    size_t kids = dict_find(v, "Kids");
    if (type == npos || !is_name(v[type], "Pages") || kids == npos) return {0, 0};
    return {kids, skip_value(v, kids)};
  }

  // A page listed twice in the page tree would be one page shown in two
  // places, which readers reject; the second listing gets its own copy.
  uint32_t number_kid(const Token& ref) {
    if (tree_.empty.count(missing_key(current_, ref))) return empty_page(ref);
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
    if (!duplicated_page(static_cast<uint32_t>(ref.num), ref.gen)) return n;
    queue_.emplace_back(static_cast<uint32_t>(ref.num), ref.gen);
    return static_cast<uint32_t>(queue_.size());
  }

  void type_listed_page(uint32_t num, Object& page) {
    if (!tree_.untyped.count(num) || is_page(page.value)) return;
    give_page_type(page.value);
    doc_.report().warn("object " + std::to_string(num) + ": page without /Type /Page, written with it");
  }

  // A page listed more than once is loaded once: loading it again for
  // every listing would cost time, and spend the lexer's budget for strings
  // until a big page's strings no longer load.
  const Object* duplicated_page(uint32_t num, uint32_t gen) {
    auto it = duplicated_pages_.find(num);
    if (it == duplicated_pages_.end()) {
      Object page;
      if (doc_.load(num, gen, page)) type_listed_page(num, page);
      if (!is_page(page.value)) page = Object{};
      it = duplicated_pages_.emplace(num, std::move(page)).first;
    }
    return it->second.value.empty() ? nullptr : &it->second;
  }

  bool load_listed_page(uint32_t num, Object& obj) {
    auto it = duplicated_pages_.find(num);
    if (it == duplicated_pages_.end() || it->second.value.empty()) return false;
    obj = it->second;
    return true;
  }

  // A page listed many times is written once per listing, but its values
  // once in all, as objects the listings share, so that a small file
  // listing one big page thousands of times does not make a huge copy. The
  // further listings carry only the keys that the format defines for pages:
  // the page's own keys besides stay on the page itself, once.
  static constexpr size_t kSharedValueBytes = 16;

  static bool is_page_key(const Token& key) {
    static const char* const kPageKeys[] = {
        "Type", "Parent", "LastModified", "Resources", "MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox",
        "BoxColorInfo", "Contents", "Rotate", "Group", "Thumb", "B", "Dur", "Trans", "Annots", "AA", "Metadata",
        "PieceInfo", "StructParents", "ID", "PZ", "SeparationInfo", "Tabs", "TemplateInstantiated", "PresSteps",
        "UserUnit", "VP", "AF", "OutputIntents", "DPart"};
    for (const char* k : kPageKeys)
      if (is_name(key, k)) return true;
    return false;
  }

  bool is_listing_copy(uint32_t new_num, uint32_t old) const {
    return duplicated_pages_.count(old) && old < renumbered_.size() && renumbered_[old] != new_num;
  }

  void append_page_sharing_values(std::pair<uint32_t, uint32_t> page, const std::vector<Token>& v, bool copy) {
    append(v, 0, 1);
    size_t left = 0;
    for (size_t key = 1; key + 1 < v.size() && v[key].kind != Tok::DictClose;) {
      size_t end = skip_value(v, key + 1);
      const bool page_key = is_page_key(v[key]);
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
    if (left && told_left_keys_.insert(page.first).second)
      doc_.report().warn("object " + std::to_string(page.first) +
                         ": page listed more than once; its further listings share its values and leave out its " +
                         std::to_string(left) + " keys that pages do not define, kept on the page itself");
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
    auto listed = duplicated_pages_.find(page.first);
    const Object* source = listed == duplicated_pages_.end() ? nullptr : &listed->second;
    if (source && value < source->value.size()) {
      if (doc_.security() && !packing) {
        obj = *source;
        encrypt_strings(obj, new_num);
        source = &obj;
      }
      append(source->value, value, skip_value(source->value, value));
    } else {
      text_ += "null";
    }
    finish_object(new_num, packing);
    return true;
  }

  void leave_out_kid_in_place() {
    ++dropped_kids_;
    doc_.report().warn("object " + std::to_string(current_) + ": page tree entry written in place names no page, left out",
                       true);
  }

  // A page written in place in a node's /Kids becomes an object of its
  // own, since readers take only references there.
  uint32_t hoist_kid(size_t at) {
    queue_.emplace_back(current_, current_gen_);
    const uint32_t n = static_cast<uint32_t>(queue_.size());
    hoisted_kids_[n] = at;
    doc_.report().warn("object " + std::to_string(current_) + ": page written inside /Kids, made an object of its own");
    return n;
  }

  // The object new_num is a page that stood in place in node's /Kids.
  bool write_if_hoisted_kid(uint32_t new_num, std::pair<uint32_t, uint32_t> node, Object& obj) {
    auto hoisted = hoisted_kids_.find(new_num);
    if (hoisted == hoisted_kids_.end()) return false;
    Object page;
    if (doc_.load(node.first, node.second, obj)) {
      repair_node(node.first, obj.value);
      const size_t at = hoisted->second;
      page.value.assign(obj.value.begin() + static_cast<long>(at),
                        obj.value.begin() + static_cast<long>(skip_value(obj.value, at)));
      give_page_type(page.value);
      carry_inherited(page.value, Token{Tok::Ref, "", node.first, node.second});
      if (dict_find(page.value, "Parent") == npos)
        page.value.insert(page.value.begin() + 1, {Token{Tok::Name, "/Parent"}, Token{Tok::Ref, "", node.first, node.second}});
    } else {
      page.value.assign(1, Token{Tok::Null, "null"});
    }
    const bool packing = packs(false, node.first);
    if (doc_.security() && !packing) encrypt_strings(page, new_num);
    start_made_object();
    content_items_ = items_of(page.value, array_at(page.value, dict_find(page.value, "Contents")));
    current_ = node.first;
    if (is_page(page.value)) ++summary_.pages;
    append(page.value, 0, page.value.size());
    finish_object(new_num, packing);
    return true;
  }

  // A page takes these from the nodes above it when it lacks them.
  static constexpr const char* kInheritedKeys[] = {"Resources", "MediaBox", "CropBox", "Rotate"};
  // Deeper chains of /Parent are loops or damage.
  static constexpr int kMaxParentChain = 1024;

  // A page moved out of its tree, into a rebuilt one or out of the /Kids it
  // was written in, keeps what it inherited from the nodes it hung under:
  // each such entry it lacks is written onto the page itself.
  void carry_inherited(std::vector<Token>& page, const Token& node) {
    if (node.kind != Tok::Ref || page.empty() || page[0].kind != Tok::DictOpen) return;
    const std::vector<Token>& inherited = inherited_from(static_cast<uint32_t>(node.num), node.gen);
    std::vector<Token> add;
    for (const char* key : kInheritedKeys) {
      const size_t value = dict_find_in_pairs(inherited, key);
      if (value != npos && dict_find(page, key) == npos)
        add.insert(add.end(), inherited.begin() + long(value) - 1,
                   inherited.begin() + long(skip_value(inherited, value)));
    }
    page.insert(page.end() - 1, add.begin(), add.end());
  }

  // The node above page: its /Parent where that is a node, else the node
  // whose /Kids list it; a Ref of number 0 when there is none.
  Token parent_of(const std::vector<Token>& page, uint32_t num) {
    const size_t parent = dict_find(page, "Parent");
    if (parent != npos && page[parent].kind == Tok::Ref && is_node(page[parent])) return page[parent];
    if (listers_.empty()) find_listers();
    auto it = listers_.find(num);
    return it == listers_.end() ? Token{Tok::Ref, "", 0, 0} : it->second;
  }

  bool is_node(const Token& ref) {
    Object obj;
    return names_an_object(doc_, ref) && load(ref, obj) && obj.value[0].kind == Tok::DictOpen &&
           dict_find(obj.value, "Kids") != npos;
  }

  // Which node lists each object in its /Kids, the last one read winning.
  void find_listers() {
    listers_.emplace(0, Token{});  // found, even when nothing is listed
    Object obj;
    for (uint32_t num = 1; num < doc_.table_size(); ++num) {
      if (!doc_.exists(num, doc_.gen_of(num)) || !doc_.load(num, doc_.gen_of(num), obj)) continue;
      const auto& v = obj.value;
      const size_t kids = dict_find(v, "Kids");
      if (kids == npos) continue;
      const Token node{Tok::Ref, "", num, doc_.gen_of(num)};
      if (v[kids].kind == Tok::Ref && v[kids].num > 0) listers_[static_cast<uint32_t>(v[kids].num)] = node;
      if (v[kids].kind != Tok::ArrayOpen) continue;
      for (size_t i = kids + 1, end = skip_value(v, kids) - 1; i < end; i = skip_value(v, i))
        if (v[i].kind == Tok::Ref && v[i].num > 0 && v[i].num <= kMaxObjectNumber)
          listers_[static_cast<uint32_t>(v[i].num)] = node;
    }
  }

  // The inheritable entries in force at a node, as "/Key value" pairs: its
  // own, then those of the nodes above it that it lacks. Each node's are
  // found once, going up without recursion.
  const std::vector<Token>& inherited_from(uint32_t num, uint32_t gen) {
    static const std::vector<Token> kNone;
    std::vector<std::pair<uint32_t, Object>> chain;  // from num upward, each not yet known
    std::unordered_set<uint32_t> seen;
    Token at{Tok::Ref, "", num, gen};
    while (at.num > 0 && !inherited_.count(static_cast<uint32_t>(at.num)) && chain.size() < kMaxParentChain &&
           seen.insert(static_cast<uint32_t>(at.num)).second) {
      Object node;
      if (!names_an_object(doc_, at) || !load(at, node) || node.value[0].kind != Tok::DictOpen) break;
      const uint32_t n = static_cast<uint32_t>(at.num);
      at = parent_of(node.value, n);
      chain.emplace_back(n, std::move(node));
    }
    const std::vector<Token>* above = at.num > 0 && inherited_.count(static_cast<uint32_t>(at.num))
                                          ? &inherited_[static_cast<uint32_t>(at.num)]
                                          : &kNone;
    for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
      const Object& node = step->second;
      std::vector<Token> entries;
      for (const char* key : kInheritedKeys) {
        size_t own = dict_find(node.value, key), from_above = dict_find_in_pairs(*above, key);
        const std::vector<Token>& source = own != npos ? node.value : *above;
        const size_t value = own != npos ? own : from_above;
        if (value == npos) continue;
        entries.insert(entries.end(), source.begin() + long(value) - 1,
                       source.begin() + long(skip_value(source, value)));
      }
      if (node.holder) kept_alive_.push_back(node.holder);
      if (node.decrypted) kept_alive_.push_back(node.decrypted);
      above = &(inherited_[step->first] = std::move(entries));
    }
    auto it = inherited_.find(num);
    return it == inherited_.end() ? kNone : it->second;
  }

  // Index of key's value in a run of "/Key value" pairs; npos when absent.
  static size_t dict_find_in_pairs(const std::vector<Token>& pairs, std::string_view key) {
    for (size_t k = 0; k + 1 < pairs.size(); k = skip_value(pairs, k + 1))
      if (is_name(pairs[k], key)) return k + 1;
    return npos;
  }

  static bool is_page(const std::vector<Token>& v) {
    size_t type = dict_find(v, "Type");
    return type != npos && is_name(v[type], "Page");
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
        ref = std::to_string(tree_.counts[current_]);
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
        else leave_out_kid_in_place();
        s = ref;
        i = skip_value(v, i) - 1;
        if (!page) continue;
      }
      if (!text_.empty() && !s.empty() && is_regular(s.front()) && (is_regular(text_.back()) || text_.back() == '/'))
        text_ += ' ';
      text_ += s;
    }
  }

  void write_xref_and_trailer(uint32_t info) {
    uint64_t xref_at = out_.offset();
    places_.resize(queue_.size() + 1);
    std::string s = "xref\n0 " + std::to_string(places_.size()) + "\n0000000000 65535 f \n";
    char entry[32];
    for (size_t n = 1; n < places_.size(); ++n) {
      std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(places_[n].where));
      s += entry;
      if (s.size() > (1 << 16)) {
        out_.write(s);
        s.clear();
      }
    }
    s += "trailer\n<<";
    append_trailer_entries(s, info);
    s += ">>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    out_.write(s);
  }

  void append_trailer_entries(std::string& s, uint32_t info) {
    s += " /Size " + std::to_string(places_.size()) + " /Root 1 0 R";
    if (info) s += " /Info " + std::to_string(info) + " 0 R";
    s += encrypt_entry_;
    s += other_entries_;
    const auto& id = doc_.trailer().id;
    if (!id.empty()) {
      s += " /ID ";
      for (const Token& t : id) s += t.text;
    }
    s += " ";
  }

  // The table as a stream of fixed-width rows, each field as narrow as its
  // largest value allows, each row stored as its difference from the one
  // above, which compresses to little. It also describes itself. Never
  // encrypted, so it does not go through write_stream.
  void write_xref_stream(uint32_t info) {
    uint32_t self = static_cast<uint32_t>(queue_.size() + 1);
    uint64_t xref_at = out_.offset();
    place(self) = Place{1, xref_at, 0};
    places_.resize(self + 1);
    uint64_t most_where = 0, most_index = 0;
    for (const Place& p : places_) {
      most_where = std::max(most_where, p.where);
      most_index = std::max<uint64_t>(most_index, p.index);
    }
    const size_t w[3] = {1, std::max<size_t>(1, bytes_for(most_where)), bytes_for(most_index)};
    const size_t row = w[0] + w[1] + w[2];
    std::string rows(places_.size() * (row + 1), '\0');
    std::string prev(row, '\0'), cur(row, '\0');
    for (size_t n = 0; n < places_.size(); ++n) {
      const Place& p = places_[n];
      cur[0] = static_cast<char>(p.type);
      for (size_t b = 0; b < w[1]; ++b) cur[w[0] + b] = static_cast<char>(p.where >> (8 * (w[1] - 1 - b)));
      for (size_t b = 0; b < w[2]; ++b) cur[w[0] + w[1] + b] = static_cast<char>(p.index >> (8 * (w[2] - 1 - b)));
      char* out = &rows[n * (row + 1)];
      out[0] = 2;  // the "up" predictor
      for (size_t b = 0; b < row; ++b) out[1 + b] = static_cast<char>(cur[b] - prev[b]);
      std::swap(prev, cur);
    }
    std::string data = deflate_parts({rows});
    std::string s = std::to_string(self) + " 0 obj\n<</Type/XRef";
    append_trailer_entries(s, info);
    s += "/W[" + std::to_string(w[0]) + " " + std::to_string(w[1]) + " " + std::to_string(w[2]) + "]";
    s += "/Filter/FlateDecode/DecodeParms<</Columns " + std::to_string(row) + "/Predictor 12>>";
    s += "/Length " + std::to_string(data.size()) + ">>\nstream\n";
    out_.write(s);
    out_.write(data);
    out_.write("\nendstream\nendobj\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n");
  }

  Document& doc_;
  Sink& out_;
  const InputFile* input_;
  const bool compact_;
  std::vector<uint32_t> renumbered_;
  std::vector<std::pair<uint32_t, uint32_t>> queue_;
  std::vector<Place> places_;  // by new number
  std::vector<std::pair<uint32_t, size_t>> members_;  // packed: new number, offset in packed_
  std::string packed_;
  size_t object_streams_ = 0;
  static constexpr size_t kMaxPacked = size_t(1) << 20;
  std::vector<bool> listed_kids_;
  std::unordered_map<uint32_t, Object> duplicated_pages_;  // empty value: not a page
  std::map<std::pair<uint32_t, size_t>, uint32_t> shared_numbers_;  // page and value index
  std::unordered_map<uint32_t, size_t> shared_values_;              // by new number
  std::unordered_map<uint32_t, std::string> copy_texts_;  // by page: the text of its further listings
  std::unordered_set<uint32_t> told_left_keys_;
  std::unordered_map<uint32_t, Token> listers_;                   // by kid: the node listing it
  std::unordered_map<uint32_t, std::vector<Token>> inherited_;    // by node: see inherited_from
  std::vector<std::shared_ptr<const std::string>> kept_alive_;    // texts the tokens of inherited_ point into
  std::pair<size_t, size_t> kids_{0, 0};
  std::pair<size_t, size_t> contents_{0, 0};
  std::vector<size_t> kid_items_, content_items_;
  size_t count_at_ = npos;
  uint32_t current_ = 0;
  uint32_t current_gen_ = 0;
  std::unordered_map<uint32_t, size_t> hoisted_kids_;  // by new number: where in its node the page stands
  size_t dropped_kids_ = 0;
  std::unordered_map<uint32_t, uint32_t> empty_pages_;  // by new number: the node that lists the page
  size_t empty_pages_written_ = 0;
  size_t unreadable_pages_ = 0;  // of those, pages whose object the file holds but damaged
  std::string last_media_box_;
  bool no_pages_ = false;  // the catalog has no /Pages and the file no page
  uint32_t new_tree_ = 0;  // the new page tree's number in the copy, if any
  static constexpr uint32_t kNewPageTree = UINT32_MAX;
  static constexpr uint32_t kNewCatalog = UINT32_MAX - 1;
  static constexpr uint32_t kInfoInPlace = UINT32_MAX - 2;
  std::string new_catalog_text_;  // new_catalog_'s tokens point here
  Object new_catalog_;
  bool catalog_in_place_ = false;  // new_catalog_ is the trailer's /Root dictionary
  PageTree tree_;
  std::string text_;
  std::string encrypt_entry_;
  std::string other_entries_;
  std::unordered_set<uint32_t> told_kids_in_place_;
  std::vector<std::shared_ptr<const std::string>> kept_texts_;  // that spliced tokens point into
  const char* made_ = "the catalog";  // what a made object stands for, in warnings
  std::vector<std::string> sealed_strings_;  // token texts point here
  std::string sealed_data_;
  Summary summary_;
};

}  // namespace

Summary write_document(Document& doc, Sink& out, const InputFile* input, Form form) {
  Summary s = Writer(doc, out, input, form).run();
  s.repairs += (doc.repaired() ? 1 : 0) + doc.corrected_entries();
  return s;
}

}  // namespace quorvel

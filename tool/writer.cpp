#include "writer.h"

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

class Writer {
 public:
  Writer(Document& doc, Sink& out, const ReleaseInput& release)
      : doc_(doc), out_(out), release_(release) {}

  Summary run() {
    Object catalog;
    const Trailer& t = doc_.trailer();
    if (t.encrypted) throw Damage("encrypted");
    if (t.root.kind != Tok::Ref || !load(t.root, catalog) || dict_find(catalog.value, "Pages") == npos)
      throw Damage("no document catalog with pages");
    write_header(catalog);
    renumbered_.assign(doc_.table_size(), 0);
    number(t.root);
    uint32_t info = t.info.kind == Tok::Ref ? number(t.info) : 0;
    Object obj;
    for (size_t i = 0; i < queue_.size(); ++i) write_object(i + 1, queue_[i], obj);
    write_xref_and_trailer(info);
    summary_.objects = queue_.size();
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
    if (!doc_.exists(num, ref.gen)) return 0;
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
    out_.write("%PDF-" + std::to_string(major) + "." + std::to_string(minor) + "\n%\xBF\xF7\xA2\xFE\n");
  }

  void write_object(size_t new_num, std::pair<uint32_t, uint32_t> old, Object& obj) {
    offsets_.push_back(out_.offset());
    if (write_if_shared_value(new_num, old, obj)) return;
    if (!load_listed_page(old.first, obj) && !doc_.load(old.first, old.second, obj)) {
      doc_.report().warn("object " + std::to_string(old.first) + ": unreadable, written as null", true);
      obj.value.assign(1, Token{Tok::Null, "null"});
      obj.is_stream = false;
    }
    text_.clear();
    text_ += std::to_string(new_num);
    text_ += " 0 obj\n";
    const auto& v = obj.value;
    if (is_page(v)) ++summary_.pages;
    kids_ = kids_of_page_tree_node(v);
    if (!obj.is_stream) {
      if (is_page(v) && duplicated_pages_.count(old.first)) append_page_sharing_values(old, v);
      else append(v, 0, v.size());
      text_ += "\nendobj\n";
      out_.write(text_);
      return;
    }
    if (obj.length_repaired) ++summary_.repairs;
    // The stored /Length may be indirect or wrong; the copy gets the true one.
    append(v, 0, 1);
    for (size_t key = 1; key + 1 < v.size() && v[key].kind != Tok::DictClose;) {
      size_t end = skip_value(v, key + 1);
      if (!is_name(v[key], "Length")) append(v, key, end);
      key = end;
    }
    text_ += "/Length ";
    text_ += std::to_string(obj.data.size());
    text_ += ">>\nstream\n";
    out_.write(text_);
    out_.write(obj.data);
    if (release_ && !obj.holder) release_(obj.data.data(), obj.data.data() + obj.data.size());
    out_.write("\nendstream\nendobj\n");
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

  // A page listed more than once is loaded once: loading it again for
  // every listing would cost time, and spend the lexer's budget for strings
  // until a big page's strings no longer load.
  const Object* duplicated_page(uint32_t num, uint32_t gen) {
    auto it = duplicated_pages_.find(num);
    if (it == duplicated_pages_.end()) {
      Object page;
      if (!doc_.load(num, gen, page) || !is_page(page.value)) page = Object{};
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

  // A page listed many times is written once per listing, but its large
  // direct values once in all, as objects the copies share: otherwise a
  // small file listing one big page thousands of times makes a huge copy.
  static constexpr size_t kSharedValueBytes = 256;

  void append_page_sharing_values(std::pair<uint32_t, uint32_t> page, const std::vector<Token>& v) {
    append(v, 0, 1);
    for (size_t key = 1; key + 1 < v.size() && v[key].kind != Tok::DictClose;) {
      size_t end = skip_value(v, key + 1);
      if (v[key + 1].kind == Tok::Ref || text_size(v, key + 1, end) <= kSharedValueBytes) {
        append(v, key, end);
      } else {
        append(v, key, key + 1);
        text_ += ' ' + std::to_string(shared_value_number(page, key + 1)) + " 0 R";
      }
      key = end;
    }
    append(v, v.size() - 1, v.size());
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

  // The object new_num is one page value shared by the page's copies.
  bool write_if_shared_value(size_t new_num, std::pair<uint32_t, uint32_t> page, Object& obj) {
    auto shared = shared_values_.find(static_cast<uint32_t>(new_num));
    if (shared == shared_values_.end()) return false;
    size_t value = shared->second;
    kids_ = {0, 0};
    text_ = std::to_string(new_num) + " 0 obj\n";
    if (load_listed_page(page.first, obj) && value < obj.value.size())
      append(obj.value, value, skip_value(obj.value, value));
    else
      text_ += "null";
    text_ += "\nendobj\n";
    out_.write(text_);
    return true;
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
      if (t.kind == Tok::Ref) {
        uint32_t n = i >= kids_.first && i < kids_.second ? number_kid(t) : number(t);
        ref = n ? std::to_string(n) + " 0 R" : "null";
        s = ref;
      }
      if (!text_.empty() && !s.empty() && is_regular(s.front()) && (is_regular(text_.back()) || text_.back() == '/'))
        text_ += ' ';
      text_ += s;
    }
  }

  void write_xref_and_trailer(uint32_t info) {
    uint64_t xref_at = out_.offset();
    std::string s = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (uint64_t off : offsets_) {
      std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(off));
      s += entry;
      if (s.size() > (1 << 16)) {
        out_.write(s);
        s.clear();
      }
    }
    s += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root 1 0 R";
    if (info) s += " /Info " + std::to_string(info) + " 0 R";
    const auto& id = doc_.trailer().id;
    if (!id.empty()) {
      s += " /ID ";
      for (const Token& t : id) s += t.text;
    }
    s += " >>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    out_.write(s);
  }

  Document& doc_;
  Sink& out_;
  const ReleaseInput& release_;
  std::vector<uint32_t> renumbered_;
  std::vector<std::pair<uint32_t, uint32_t>> queue_;
  std::vector<uint64_t> offsets_;
  std::vector<bool> listed_kids_;
  std::unordered_map<uint32_t, Object> duplicated_pages_;  // empty value: not a page
  std::map<std::pair<uint32_t, size_t>, uint32_t> shared_numbers_;  // page and value index
  std::unordered_map<uint32_t, size_t> shared_values_;              // by new number
  std::pair<size_t, size_t> kids_{0, 0};
  std::string text_;
  Summary summary_;
};

}  // namespace

Summary write_document(Document& doc, Sink& out, const ReleaseInput& release) {
  try {
    Summary s = Writer(doc, out, release).run();
    s.repairs += doc.repaired() ? 1 : 0;
    return s;
  } catch (const NeedRepair&) {
    // The table lied about an object; rebuild it and write everything again.
    doc.report().forget();
    doc.repair();
    out.restart();
  }
  Summary s = Writer(doc, out, release).run();
  s.repairs += 1;
  return s;
}

}  // namespace quorvel

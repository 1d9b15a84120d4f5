#include "writer.h"

#include "pages.h"

#include <cstdint>
#include <cstdio>
#include <string>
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
    if (t.root.kind != Tok::Ref || !load(t.root, catalog) || catalog.value[0].kind != Tok::DictOpen)
      throw Damage("no document catalog with pages");
    tree_ = survey_page_tree(doc_, catalog);
    if (dict_find(catalog.value, "Pages") == npos && tree_.rebuilt.empty())
      throw Damage("no document catalog with pages");
    write_header(catalog);
    renumbered_.assign(doc_.table_size(), 0);
    number(t.root);
    if (!tree_.rebuilt.empty()) plan_new_page_tree();
    uint32_t info = t.info.kind == Tok::Ref ? number(t.info) : 0;
    Object obj;
    for (size_t i = 0; i < queue_.size(); ++i) write_object(i + 1, queue_[i], obj);
    report_lost_pages();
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

  // The catalog names no usable page tree: a new one holds the pages found
  // in the file, and the catalog and pages point to it.
  void plan_new_page_tree() {
    queue_.emplace_back(kNewPageTree, 0);
    new_tree_ = static_cast<uint32_t>(queue_.size());
    doc_.report().warn("the page tree is unusable; rebuilt from the " + std::to_string(tree_.rebuilt.size()) +
                       " page objects found in the file");
  }

  void write_new_page_tree(size_t new_num) {
    text_ = std::to_string(new_num) + " 0 obj\n<</Type/Pages/Kids[";
    for (const Token& page : tree_.rebuilt) text_ += std::to_string(number_kid(page)) + " 0 R ";
    text_ += "]/Count " + std::to_string(tree_.rebuilt.size()) + ">>\nendobj\n";
    out_.write(text_);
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

  void write_object(size_t new_num, std::pair<uint32_t, uint32_t> old, Object& obj) {
    offsets_.push_back(out_.offset());
    if (old.first == kNewPageTree) return write_new_page_tree(new_num);
    if (!doc_.load(old.first, old.second, obj)) {
      doc_.report().warn("object " + std::to_string(old.first) + ": unreadable, written as null", true);
      obj.value.assign(1, Token{Tok::Null, "null"});
      obj.is_stream = false;
    }
    text_.clear();
    text_ += std::to_string(new_num);
    text_ += " 0 obj\n";
    const auto& v = obj.value;
    if (is_page(v)) ++summary_.pages;
    current_ = old.first;
    kids_ = kids_of_page_tree_node(v);
    contents_ = is_page(v) ? array_at(v, dict_find(v, "Contents")) : std::pair<size_t, size_t>{0, 0};
    count_at_ = kids_.second && tree_.counts.count(old.first) ? dict_find(v, "Count") : npos;
    if (!obj.is_stream && new_tree_ && v[0].kind == Tok::DictOpen && (new_num == 1 || is_page(v))) {
      const char* key = new_num == 1 ? "Pages" : "Parent";
      append_replacing(v, key, "/" + std::string(key) + " " + std::to_string(new_tree_) + " 0 R");
      text_ += "\nendobj\n";
      out_.write(text_);
      return;
    }
    if (!obj.is_stream) {
      append(v, 0, v.size());
      text_ += "\nendobj\n";
      out_.write(text_);
      return;
    }
    if (obj.length_repaired) report_stream_repair(old.first, obj);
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

  static std::pair<size_t, size_t> array_at(const std::vector<Token>& v, size_t i) {
    if (i == npos || v[i].kind != Tok::ArrayOpen) return {0, 0};
    return {i, skip_value(v, i)};
  }

  // A page tree node's kid or a page's content stream that names nothing is
  // left out rather than written as null, which readers reject there.
  bool left_out(const Token& t, size_t i) {
    const bool kid = i > kids_.first && i + 1 < kids_.second;
    const bool content = i > contents_.first && i + 1 < contents_.second;
    if (kid && t.kind == Tok::Ref && t.num > 0 && t.num <= kMaxObjectNumber &&
        tree_.loops.count(loop_key(current_, static_cast<uint32_t>(t.num)))) {
      doc_.report().warn("object " + std::to_string(current_) + ": page tree entry " + std::string(t.text) +
                         " leads back to itself, left out");
      return true;
    }
    if ((!kid && !content) || (t.kind != Tok::Null && (t.kind != Tok::Ref || names_an_object(doc_, t))))
      return false;
    const std::string what = t.kind == Tok::Ref ? std::string(t.text) : "null";
    if (kid && ++dropped_kids_)
      doc_.report().warn("object " + std::to_string(current_) + ": page tree entry " + what + " names no page, left out",
                         true);
    else
      doc_.report().warn("object " + std::to_string(current_) + ": content stream " + what + " is missing, left out");
    return true;
  }

  void report_stream_repair(uint32_t num, const Object& obj) {
    ++summary_.repairs;
    const std::string name = "object " + std::to_string(num) + ": ";
    if (obj.emptied)
      doc_.report().warn(name + "stream data has no end of its own and would run into the next object, written empty",
                         true);
    else
      doc_.report().warn(name + "stream /Length is wrong, data taken up to endstream");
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
    if (!doc_.load(static_cast<uint32_t>(ref.num), ref.gen, kid_) || !is_page(kid_.value)) return n;
    queue_.emplace_back(static_cast<uint32_t>(ref.num), ref.gen);
    return static_cast<uint32_t>(queue_.size());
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
        ref = std::to_string(tree_.counts[current_]);
        s = ref;
      }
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
  Object kid_;
  std::pair<size_t, size_t> kids_{0, 0};
  std::pair<size_t, size_t> contents_{0, 0};
  size_t count_at_ = npos;
  uint32_t current_ = 0;
  size_t dropped_kids_ = 0;
  uint32_t new_tree_ = 0;  // the new page tree's number in the copy, if any
  static constexpr uint32_t kNewPageTree = UINT32_MAX;
  PageTree tree_;
  std::string text_;
  Summary summary_;
};

}  // namespace

Summary write_document(Document& doc, Sink& out, const ReleaseInput& release) {
  try {
    Summary s = Writer(doc, out, release).run();
    s.repairs += (doc.repaired() ? 1 : 0) + doc.corrected_entries();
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

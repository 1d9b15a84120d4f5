// Reading the cross-reference chain: header, tables, streams and trailers.
#include <algorithm>
#include <climits>
#include <iterator>
#include <unordered_set>

#include "document.h"
#include "filters.h"
#include "scan.h"

namespace quorvel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// A file cannot hold more objects than it has bytes; a tiny file that names
// object 8,000,000 must not cost a table that large.
uint64_t Document::most_objects() const {
  return std::min<uint64_t>(kMaxObjectNumber, std::max<uint64_t>(bytes_.size(), 1 << 20));
}

bool Document::set_entry(uint64_t num, const Entry& e, bool override_older) {
  if (num > most_objects()) return false;
  // A free entry past the table's end is kept as part of a run of them,
  // not in the table: a section declaring millions of them must not cost a
  // table that large. It still hides older sections' entries.
  if (!override_older && num >= table_.size()) {
    if (e.type == Entry::Free) {
      free_past_end(num);
      return true;
    }
    if (is_free_past_end(num)) return true;
  }
  if (num >= table_.size()) table_.resize(static_cast<size_t>(num) + 1);
  Entry& slot = table_[static_cast<size_t>(num)];
  if (!override_older && slot.type == Entry::Unset && is_free_past_end(num)) return true;
  if (override_older || slot.type == Entry::Unset) slot = e;
  return true;
}

void Document::free_past_end(uint64_t num) {
  auto after = free_runs_.upper_bound(num);
  if (after != free_runs_.begin()) {
    auto run = std::prev(after);
    if (num <= run->second) {
      run->second = std::max(run->second, num + 1);
      return;
    }
  }
  free_runs_.emplace(num, num + 1);
}

bool Document::is_free_past_end(uint64_t num) const {
  if (free_runs_.empty()) return false;
  auto after = free_runs_.upper_bound(num);
  return after != free_runs_.begin() && num < std::prev(after)->second;
}

void Document::absorb_trailer(const std::vector<Token>& d, bool override_older) {
  auto take_ref = [&](const char* key, Token& into) {
    size_t i = dict_find(d, key);
    if (i != npos && d[i].kind == Tok::Ref && (override_older || into.kind != Tok::Ref)) into = d[i];
  };
  take_ref("Root", trailer_.root);
  size_t root = dict_find(d, "Root");
  if (root != npos && d[root].kind == Tok::DictOpen && (override_older || trailer_.root_dict.empty()))
    trailer_.root_dict.assign(d.begin() + static_cast<long>(root), d.begin() + static_cast<long>(skip_value(d, root)));
  // A reference or a dictionary written in place, whichever the newest
  // update gives.
  size_t info = dict_find(d, "Info");
  const bool info_taken = trailer_.info.kind == Tok::Ref || !trailer_.info_dict.empty();
  if (info != npos && (d[info].kind == Tok::Ref || d[info].kind == Tok::DictOpen) && (override_older || !info_taken)) {
    trailer_.info = Token{};
    trailer_.info_dict.clear();
    if (d[info].kind == Tok::Ref)
      trailer_.info = d[info];
    else
      trailer_.info_dict.assign(d.begin() + static_cast<long>(info), d.begin() + static_cast<long>(skip_value(d, info)));
  }
  keep_other_trailer_keys(d, override_older);
  size_t id = dict_find(d, "ID");
  if (id != npos && d[id].kind == Tok::ArrayOpen && (override_older || trailer_.id.empty())) {
    size_t end = skip_value(d, id);
    bool strings = end - id == 4;
    for (size_t k = id + 1; strings && k + 1 < end; ++k)
      strings = d[k].kind == Tok::String || d[k].kind == Tok::HexString;
    if (strings) trailer_.id.assign(d.begin() + static_cast<long>(id), d.begin() + static_cast<long>(end));
  }
  // Only the trailer in force says whether the file is encrypted: an older
  // or abandoned one may name an /Encrypt that no longer applies.
  if (override_older || !encrypt_decided_) {
    encrypt_decided_ = true;
    size_t e = dict_find(d, "Encrypt");
    trailer_.encrypt.clear();
    if (e != npos)
      trailer_.encrypt.assign(d.begin() + static_cast<long>(e), d.begin() + static_cast<long>(skip_value(d, e)));
  }
}

namespace {

// Keys that describe the table or that the copy writes anew; a
// cross-reference stream's own keys among them.
bool is_table_key(const Token& key) {
  for (const char* k : {"Size", "Prev", "Root", "Info", "ID", "Encrypt", "XRefStm", "Type", "W", "Index", "Length",
                        "Filter", "DecodeParms", "F", "FFilter", "FDecodeParms", "DL"})
    if (is_name(key, k)) return true;
  return false;
}

}  // namespace

// Keys of the trailer that only some writers use (a checksum, a producer's
// own) are the input's as much as its objects are; a key already taken from
// a newer update stays as that update left it.
void Document::keep_other_trailer_keys(const std::vector<Token>& d, bool override_older) {
  if (d.empty() || d[0].kind != Tok::DictOpen) return;
  std::vector<Token>& kept = trailer_.other;
  for (size_t k = 1; k + 1 < d.size() && d[k].kind != Tok::DictClose;) {
    const size_t end = skip_value(d, k + 1);
    if (d[k].kind == Tok::Name && !is_table_key(d[k])) {
      size_t at = 0;
      while (at < kept.size() && !is_name(kept[at], name_bytes(d[k].text)))
        at = skip_value(kept, at + 1);
      if (at < kept.size() && override_older)
        kept.erase(kept.begin() + static_cast<long>(at), kept.begin() + static_cast<long>(skip_value(kept, at + 1)));
      if (at >= kept.size() || override_older)
        kept.insert(kept.end(), d.begin() + static_cast<long>(k), d.begin() + static_cast<long>(end));
    }
    k = end;
  }
}

// /Encrypt null is no encryption. A reference to an object found nowhere
// is damage: copied as if clear, the file's ciphertext would be written as
// its content.
void Document::decide_encryption() {
  const auto& v = trailer_.encrypt;
  const bool ref = !v.empty() && v[0].kind == Tok::Ref;
  trailer_.encrypted = !v.empty() && (v[0].kind == Tok::DictOpen ||
                                      (ref && v[0].num > 0 && v[0].num <= kMaxObjectNumber &&
                                       reaches(static_cast<uint32_t>(v[0].num), v[0].gen)));
  if (ref && !trailer_.encrypted) throw Refused(Refusal::Damaged, "its encryption dictionary is missing");
  if (!trailer_.encrypted) trailer_.encrypt.clear();
}

// Where the header starts, also when it is misspelt "%PDF1.4", "%PDF.1.4"
// or "%1.4"; npos when there is none.
size_t Document::header_start() const {
  size_t h = find(bytes_, "%PDF-", 0, 1024 + 5);
  if (h != std::string_view::npos) return h;
  for (size_t p = find(bytes_, "%", 0, 1024); p != std::string_view::npos; p = find(bytes_, "%", p + 1, 1024)) {
    size_t q = p + 1;
    if (bytes_.compare(q, 3, "PDF") == 0) q += 3;
    if (q < bytes_.size() && bytes_[q] == '.') ++q;
    if (q + 1 < bytes_.size() && is_digit(bytes_[q]) && bytes_[q + 1] == '.') return p;
  }
  return std::string_view::npos;
}

void Document::find_header() {
  size_t h = header_start();
  has_header_ = h != std::string_view::npos;
  base_ = has_header_ ? h : 0;
  size_t p = base_ + 1;
  while (p < bytes_.size() && !is_digit(bytes_[p]) && p < base_ + 6) ++p;
  if (!has_header_) return;
  int major = 0, minor = 0;
  while (p < bytes_.size() && is_digit(bytes_[p]) && major < 100) major = major * 10 + (bytes_[p++] - '0');
  if (p < bytes_.size() && bytes_[p] == '.') {
    ++p;
    while (p < bytes_.size() && is_digit(bytes_[p]) && minor < 100) minor = minor * 10 + (bytes_[p++] - '0');
  }
  if (major >= 1 && major <= 9) {
    major_ = major;
    minor_ = minor;
  }
}

void Document::open() {
  find_header();
  bool usable = read_chain();
  if (usable && defined_after_last_startxref()) {
    usable = false;
    rebuild_reason_ = "the file holds objects after its last startxref, so an update's cross-reference table is lost";
  }
  if (usable) {
    rebuild_reason_ = "the cross-reference table leads to no document catalog with a page tree";
    decide_encryption();
    open_security();
  }
  usable = usable && root_is_catalog();
  if (!usable) repair();
  rebuild_reason_ = "a cross-reference entry points at the wrong object";
  // Without a header only a body with a catalog makes this a PDF.
  if (!has_header_ && trailer_.root.kind != Tok::Ref) throw Damage("not a PDF file: it has no %PDF- header and no catalog");
  decide_encryption();
}

bool Document::root_is_catalog() {
  if (trailer_.root.kind != Tok::Ref || trailer_.root.num > kMaxObjectNumber) return false;
  Object root;
  if (!load(static_cast<uint32_t>(trailer_.root.num), trailer_.root.gen, root)) return false;
  size_t pages = dict_find(root.value, "Pages");
  if (pages == npos || root.value[pages].kind != Tok::Ref) return pages != npos;
  // A table that does not know the page tree is worse than a scan.
  Object tree;
  const Token& ref = root.value[pages];
  return ref.num <= kMaxObjectNumber && load(static_cast<uint32_t>(ref.num), ref.gen, tree, 0, true) &&
         tree.value[0].kind == Tok::DictOpen;
}

// A file cut short can lose its last update's table and startxref with its
// tail; the startxref left is an older revision's, and copying that revision
// would silently drop the update's objects, which still lie after it.
bool Document::defined_after_last_startxref() {
  const size_t sx = bytes_.rfind("startxref");
  if (sx == std::string_view::npos || !has_object_header(bytes_, sx, bytes_.size())) return false;
  scan_file();
  return std::any_of(definitions_.begin(), definitions_.end(), [sx](const Definition& d) { return d.at > sx; });
}

bool Document::read_chain() {
  size_t sx = bytes_.rfind("startxref");
  if (sx == std::string_view::npos) {
    rebuild_reason_ = "the file has no startxref";
    return false;
  }
  rebuild_reason_ = "the startxref or a cross-reference section is damaged";
  Lexer lexer(bytes_, sx + 9);
  Token off = lexer.next();
  if (off.kind != Tok::Int || off.num < 0) return false;
  std::vector<uint64_t> pending{static_cast<uint64_t>(off.num)};
  std::unordered_set<uint64_t> seen;
  while (!pending.empty()) {
    uint64_t at = pending.back();
    pending.pop_back();
    // A loop in the /Prev chain means the offsets cannot be trusted.
    if (!seen.insert(at).second || seen.size() > kMaxSections) return false;
    if (!read_section(at, pending)) return false;
  }
  return true;
}

// One section: a classic table (with its trailer, and a hybrid file's
// /XRefStm) or an xref stream. Older sections only fill gaps.
bool Document::read_section(uint64_t offset, std::vector<uint64_t>& next) {
  if (offset > bytes_.size() - base_) return false;
  Lexer lexer(bytes_, base_ + static_cast<size_t>(offset), &strings_);
  std::vector<Token> trailer;
  if (is_keyword(lexer.next(), "xref")) {
    std::vector<std::pair<uint64_t, Entry>> entries;
    if (!read_table(lexer, entries, trailer)) return false;
    // A hybrid file's stream goes first: its table lists the same objects
    // as free only to hide them from older readers.
    int64_t stm = int_at(trailer, dict_find(trailer, "XRefStm"), -1);
    std::vector<Token> stream_dict;
    // Sections often share one, which is read once.
    if (stm >= 0 && xref_streams_read_.insert(static_cast<uint64_t>(stm)).second)
      read_xref_stream(static_cast<uint64_t>(stm), stream_dict);
    for (const auto& [num, e] : entries) set_entry(num, e, false);
  } else if (!read_xref_stream(offset, trailer)) {
    return false;
  }
  absorb_trailer(trailer, false);
  int64_t prev = int_at(trailer, dict_find(trailer, "Prev"), -1);
  if (prev >= 0) next.push_back(static_cast<uint64_t>(prev));
  return true;
}

bool Document::read_table(Lexer& lexer, std::vector<std::pair<uint64_t, Entry>>& entries,
                          std::vector<Token>& trailer) {
  size_t told = lexer.pos();
  for (;;) {
    Token t = lexer.next();
    if (is_keyword(t, "trailer")) break;
    Token count = lexer.next();
    if (t.kind != Tok::Int || count.kind != Tok::Int || t.num < 0 || count.num < 0) return false;
    // A section beyond any real object number is a misread entry.
    if (t.num + count.num > int64_t(kMaxObjectNumber) + 1) return false;
    for (int64_t i = 0; i < count.num; ++i) {
      Token off = lexer.next(), gen = lexer.next(), kind = lexer.next();
      if (off.kind != Tok::Int || gen.kind != Tok::Int || off.num < 0 || gen.num < 0) return false;
      Entry e;
      if (is_keyword(kind, "n") && off.num == 0) {
        // Some writers mark unused numbers so; offset 0 holds the header.
        e.type = Entry::Free;
      } else if (is_keyword(kind, "n")) {
        e.type = Entry::InFile;
        e.where = static_cast<uint64_t>(off.num) + base_;
        e.gen = static_cast<uint16_t>(std::min<int64_t>(gen.num, 65535));
      } else if (is_keyword(kind, "f")) {
        e.type = Entry::Free;
        e.gen = static_cast<uint16_t>(std::min<int64_t>(gen.num, 65535));
      } else {
        return false;
      }
      entries.emplace_back(static_cast<uint64_t>(t.num + i), e);
      reading(told, lexer.pos());
    }
    if (numbered_one_too_high(t.num, entries, entries.size() - static_cast<size_t>(count.num))) {
      for (size_t k = entries.size() - static_cast<size_t>(count.num); k < entries.size(); ++k) --entries[k].first;
      report_.warn("cross-reference section numbered from 1 holds object 0's entry first; read as numbered from 0");
    }
  }
  Parser parser(lexer);
  return parser.parse(trailer) && trailer[0].kind == Tok::DictOpen;
}

// Some writers number a table's only section from 1 though it starts with
// object 0's entry: every object then sits one number below its entry,
// object 1 among them taken for free. The first entry in use tells.
bool Document::numbered_one_too_high(int64_t start, const std::vector<std::pair<uint64_t, Entry>>& entries,
                                     size_t first) const {
  if (start != 1 || first >= entries.size()) return false;
  const Entry& head = entries[first].second;
  if (head.type != Entry::Free || head.gen != 65535 || entries.size() - first < 2) return false;
  const Entry& next = entries[first + 1].second;
  return next.type == Entry::InFile && object_number_at(next.where) == 1;
}

int64_t Document::object_number_at(uint64_t offset) const {
  if (offset >= bytes_.size()) return -1;
  Lexer lexer(bytes_, static_cast<size_t>(offset));
  Token n = lexer.next(), g = lexer.next(), kw = lexer.next();
  return n.kind == Tok::Int && g.kind == Tok::Int && is_keyword(kw, "obj") ? n.num : -1;
}

// How many rows of an xref stream reach objects this file can hold: the
// rows past them, however many a /Size or /Index declares, are never
// decoded.
uint64_t Document::rows_that_can_name_objects(const std::vector<std::pair<int64_t, int64_t>>& ranges,
                                              bool indexed) const {
  const uint64_t most = most_objects();
  if (!indexed) return most + 1;
  uint64_t before = 0, wanted = 0;
  for (auto [start, count] : ranges) {
    if (start < 0 || count < 0) continue;
    if (static_cast<uint64_t>(start) <= most)
      wanted = before + std::min<uint64_t>(static_cast<uint64_t>(count), most + 1 - static_cast<uint64_t>(start));
    before += static_cast<uint64_t>(count);
    if (before > kMaxDecoded) break;
  }
  return wanted;
}

// The stream's first rows of row bytes each, decoding no further than they
// reach when the data is Flate alone.
bool Document::decode_rows(const Object& xs, uint64_t rows, size_t row, std::string& data) {
  const size_t limit = static_cast<size_t>(std::min<uint64_t>(rows, kMaxDecoded / row) * row);
  if (!is_plain_flate(xs)) {
    if (!decode_stream(xs, data, kMaxDecoded)) return false;
  } else {
    FlateReader reader(xs.data);
    reader.extend_to(limit, limit + (size_t(1) << 16));
    data = reader.take();
  }
  if (data.size() > limit) data.resize(limit);
  return true;
}

bool Document::read_xref_stream(uint64_t offset, std::vector<Token>& trailer) {
  Object xs;
  if (offset > bytes_.size() - base_ || !parse_at(base_ + static_cast<size_t>(offset), -1, xs, 0, false) ||
      !xs.is_stream)
    return false;
  const auto& v = xs.value;
  size_t w = dict_find(v, "W");
  if (w == npos || v[w].kind != Tok::ArrayOpen || skip_value(v, w) != w + 5) return false;
  int64_t width[3];
  for (int k = 0; k < 3; ++k) {
    width[k] = int_at(v, w + 1 + static_cast<size_t>(k), -1);
    if (width[k] < 0 || width[k] > 8) return false;
  }
  size_t row = static_cast<size_t>(width[0] + width[1] + width[2]);
  if (row == 0) return false;
  std::vector<std::pair<int64_t, int64_t>> ranges;
  size_t index = dict_find(v, "Index");
  const bool indexed = index != npos && v[index].kind == Tok::ArrayOpen;
  if (indexed) {
    for (size_t k = index + 1; k + 1 < v.size() && v[k].kind == Tok::Int && v[k + 1].kind == Tok::Int; k += 2)
      ranges.emplace_back(v[k].num, v[k + 1].num);
  }
  std::string data;
  if (!decode_rows(xs, rows_that_can_name_objects(ranges, indexed), row, data)) return false;
  const size_t rows = data.size() / row;
  if (!indexed) {
    // A /Size too small for the data it describes is a known writer bug.
    int64_t size = int_at(v, dict_find(v, "Size"), 0);
    ranges.emplace_back(0, std::max<int64_t>(size, static_cast<int64_t>(rows)));
  }
  size_t r = 0;
  auto field = [&](int k, size_t at) {
    uint64_t x = 0;
    for (int64_t b = 0; b < width[k]; ++b) x = x << 8 | static_cast<uint8_t>(data[at++]);
    return x;
  };
  for (auto [start, count] : ranges) {
    if (start < 0 || count < 0) continue;
    for (int64_t i = 0; i < count && r < rows; ++i, ++r) {
      size_t at = r * row;
      uint64_t type = width[0] ? field(0, at) : 1;
      uint64_t f2 = field(1, at + static_cast<size_t>(width[0]));
      uint64_t f3 = field(2, at + static_cast<size_t>(width[0] + width[1]));
      Entry e;
      if (type == 0) {
        e.type = Entry::Free;
      } else if (type == 1) {
        e.type = Entry::InFile;
        e.where = f2 + base_;
        e.gen = static_cast<uint16_t>(std::min<uint64_t>(f3, 65535));
      } else if (type == 2) {
        e.type = Entry::InStream;
        e.where = f2;
        e.index = static_cast<uint32_t>(std::min<uint64_t>(f3, UINT32_MAX));
      } else {
        continue;
      }
      set_entry(static_cast<uint64_t>(start + i), e, false);
    }
  }
  trailer = std::move(xs.value);
  if (xs.holder) kept_texts_.push_back(xs.holder);
  read_xref_stream_ = true;
  return true;
}

bool Document::used_compact_form() const {
  return read_xref_stream_ ||
         std::any_of(table_.begin(), table_.end(), [](const Entry& e) { return e.type == Entry::InStream; });
}


}  // namespace quorvel

// Reading the cross-reference chain: tables, streams and their trailers.
#include "xref.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "filters.h"

namespace quorvel {

XrefReader::XrefReader(ByteSource& source, size_t base, StringEnds* strings, XrefTable& table, Report& report,
                       ObjectParser& parser, Findings& findings, Trailer& trailer)
    : bytes_(source.bytes()),
      source_(source),
      base_(base),
      strings_(strings),
      table_(table),
      report_(report),
      parser_(parser),
      findings_(findings),
      trailer_(trailer) {}

bool XrefReader::read_chain(std::string& reason) {
  size_t sx = bytes_.rfind("startxref");
  if (sx == std::string_view::npos) {
    reason = "the file has no startxref";
    return false;
  }
  reason = "the startxref or a cross-reference section is damaged";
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
bool XrefReader::read_section(uint64_t offset, std::vector<uint64_t>& next) {
  if (offset > bytes_.size() - base_) return false;
  section_starts_.push_back(base_ + static_cast<size_t>(offset));
  Lexer lexer(bytes_, base_ + static_cast<size_t>(offset), strings_);
  std::vector<Token> trailer;
  if (is_keyword(lexer.next(), "xref")) {
    std::vector<std::pair<uint64_t, Entry>> entries;
    if (!read_table(lexer, entries, trailer)) return false;
    // A hybrid file's stream goes first: its table lists the same objects
    // as free only to hide them from older readers.
    int64_t stm = int_at(trailer, dict_find(trailer, "XRefStm"), -1);
    std::vector<Token> stream_dict;
    // Sections often share one, which is read once.
    bool stream_lost = false;
    if (stm >= 0 && streams_read_.insert(static_cast<uint64_t>(stm)).second &&
        !read_xref_stream(static_cast<uint64_t>(stm), stream_dict)) {
      stream_lost = true;
      report_.warn("the cross-reference stream that the trailer's /XRefStm names at offset " + std::to_string(stm) +
                   " cannot be read; the objects the table lists as free are looked up in the file");
    }
    // Those free entries only hid what the stream lists; kept, they would
    // make objects that lie in object streams missing.
    for (const auto& [num, e] : entries)
      if (!stream_lost || e.type != Entry::Free) table_.set(num, e, false);
  } else if (!read_xref_stream(offset, trailer)) {
    return false;
  }
  trailer_.absorb(trailer, false);
  int64_t prev = int_at(trailer, dict_find(trailer, "Prev"), -1);
  if (prev >= 0) next.push_back(static_cast<uint64_t>(prev));
  return true;
}

bool XrefReader::read_table(Lexer& lexer, std::vector<std::pair<uint64_t, Entry>>& entries,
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
      source_.reading(told, lexer.pos());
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
bool XrefReader::numbered_one_too_high(int64_t start, const std::vector<std::pair<uint64_t, Entry>>& entries,
                                     size_t first) const {
  if (start != 1 || first >= entries.size()) return false;
  const Entry& head = entries[first].second;
  if (head.type != Entry::Free || head.gen != 65535 || entries.size() - first < 2) return false;
  const Entry& next = entries[first + 1].second;
  return next.type == Entry::InFile && object_number_at(next.where) == 1;
}

int64_t XrefReader::object_number_at(uint64_t offset) const {
  if (offset >= bytes_.size()) return -1;
  Lexer lexer(bytes_, static_cast<size_t>(offset));
  Token n = lexer.next(), g = lexer.next(), kw = lexer.next();
  return n.kind == Tok::Int && g.kind == Tok::Int && is_keyword(kw, "obj") ? n.num : -1;
}

// How many rows of an xref stream reach objects this file can hold: the
// rows past them, however many a /Size or /Index declares, are never
// decoded.
uint64_t XrefReader::rows_that_can_name_objects(const std::vector<std::pair<int64_t, int64_t>>& ranges,
                                              bool indexed) const {
  const uint64_t most = table_.most_objects();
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
bool XrefReader::decode_rows(const Object& xs, uint64_t rows, size_t row, std::string& data) {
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

// A cross-reference stream's dictionary is a trailer, which the copy's
// trailer takes from: what reading it found is told now.
bool XrefReader::read_xref_stream(uint64_t offset, std::vector<Token>& trailer) {
  Object xs;
  Findings::Scope told_now(findings_, Findings::Mode::TellNow);
  if (offset > bytes_.size() - base_ || !parser_.parse_at(base_ + static_cast<size_t>(offset), -1, xs, 0, false) ||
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
      table_.set(static_cast<uint64_t>(start + i), e, false);
    }
  }
  trailer = std::move(xs.value);
  if (xs.holder) kept_texts_.push_back(xs.holder);
  read_a_stream_ = true;
  return true;
}

}  // namespace quorvel

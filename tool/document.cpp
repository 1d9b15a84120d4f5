#include "document.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace quorvel {

namespace {

constexpr int kMaxResolveDepth = 16;
constexpr size_t kMaxSections = 4096;
constexpr size_t kMaxDecoded = size_t(256) << 20;     // one decoded stream
constexpr size_t kStreamCacheBudget = size_t(256) << 20;

size_t find(std::string_view hay, std::string_view needle, size_t from, size_t to = std::string_view::npos) {
  to = std::min(to, hay.size());
  if (needle.empty() || from >= to || to - from < needle.size()) return std::string_view::npos;
  const char* p = hay.data() + from;
  const char* end = hay.data() + to - needle.size() + 1;
  while (p < end) {
    p = static_cast<const char*>(std::memchr(p, needle[0], static_cast<size_t>(end - p)));
    if (!p) return std::string_view::npos;
    if (std::memcmp(p, needle.data(), needle.size()) == 0) return static_cast<size_t>(p - hay.data());
    ++p;
  }
  return std::string_view::npos;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// For "obj" at pos: where the "N G obj" header starts, or npos.
size_t object_header_start(std::string_view s, size_t pos) {
  if (pos + 3 < s.size() && is_regular(s[pos + 3])) return std::string_view::npos;
  size_t i = pos;
  auto skip_space = [&] {
    size_t n = 0;
    while (i > 0 && is_space(s[i - 1])) --i, ++n;
    return n;
  };
  auto skip_digits = [&] {
    size_t n = 0;
    while (i > 0 && is_digit(s[i - 1]) && n < 11) --i, ++n;
    return n;
  };
  if (!skip_space() || !skip_digits() || !skip_space() || !skip_digits()) return std::string_view::npos;
  if (i > 0 && is_regular(s[i - 1])) return std::string_view::npos;
  return i;
}

bool has_object_header(std::string_view s, size_t from, size_t to) {
  for (size_t p = find(s, "obj", from, to); p != std::string_view::npos; p = find(s, "obj", p + 3, to))
    if (object_header_start(s, p) != std::string_view::npos && object_header_start(s, p) >= from) return true;
  return false;
}

int64_t int_at(const std::vector<Token>& v, size_t i, int64_t fallback) {
  return i < v.size() && v[i].kind == Tok::Int ? v[i].num : fallback;
}

bool inflate_into(std::string_view in, std::string& out, size_t limit) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT_MAX));
  int rc = Z_OK;
  size_t chunk = std::max<size_t>(in.size() * 4, 4096);
  while (rc == Z_OK) {
    if (out.size() >= limit) {
      inflateEnd(&zs);
      return false;
    }
    size_t old = out.size();
    size_t grow = std::min({chunk, limit - old, size_t(UINT_MAX)});
    out.resize(old + grow);
    zs.next_out = reinterpret_cast<Bytef*>(&out[old]);
    zs.avail_out = static_cast<uInt>(grow);
    rc = inflate(&zs, Z_NO_FLUSH);
    out.resize(old + grow - zs.avail_out);
  }
  inflateEnd(&zs);
  // Damaged data often still yields its first part, which readers use.
  return rc == Z_STREAM_END || !out.empty();
}

bool flate_ends_exactly(const std::vector<Token>& dict, std::string_view data) {
  size_t filter = dict_find(dict, "Filter");
  if (filter != npos && dict[filter].kind == Tok::ArrayOpen) ++filter;
  if (filter == npos || !is_name(dict[filter], "FlateDecode")) return false;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(std::min<size_t>(data.size(), UINT_MAX));
  char scratch[1 << 14];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(scratch);
    zs.avail_out = sizeof scratch;
    rc = inflate(&zs, Z_NO_FLUSH);
  }
  bool exact = rc == Z_STREAM_END && zs.avail_in == 0;
  inflateEnd(&zs);
  return exact;
}

uint8_t paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

bool undo_png_predictor(std::string& data, int64_t colors, int64_t bits, int64_t columns) {
  if (colors < 1 || colors > 32 || bits < 1 || bits > 16 || columns < 1 || columns > (1 << 24)) return false;
  size_t bpp = static_cast<size_t>((colors * bits + 7) / 8);
  size_t row = static_cast<size_t>((colors * bits * columns + 7) / 8);
  std::string out;
  out.reserve(data.size() / (row + 1) * row + row);
  std::vector<uint8_t> prev(row, 0), cur(row, 0);
  for (size_t pos = 0; pos < data.size(); pos += row + 1) {
    uint8_t type = static_cast<uint8_t>(data[pos]);
    size_t n = std::min(row, data.size() - pos - 1);
    for (size_t i = 0; i < n; ++i) {
      int x = static_cast<uint8_t>(data[pos + 1 + i]);
      int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      switch (type) {
        case 1: x += a; break;
        case 2: x += b; break;
        case 3: x += (a + b) / 2; break;
        case 4: x += paeth(a, b, c); break;
        default: break;
      }
      cur[i] = static_cast<uint8_t>(x);
    }
    out.append(reinterpret_cast<const char*>(cur.data()), n);
    prev.swap(cur);
  }
  data.swap(out);
  return true;
}

}  // namespace

bool decode_stream(const Object& s, std::string& out, size_t limit) {
  const auto& v = s.value;
  size_t filter = dict_find(v, "Filter");
  size_t parms = dict_find(v, "DecodeParms");
  // A one-element array is the same as its element.
  auto unwrap = [&](size_t i) {
    if (i != npos && v[i].kind == Tok::ArrayOpen) {
      if (skip_value(v, i + 1) + 1 != skip_value(v, i)) return npos;
      return i + 1;
    }
    return i;
  };
  bool empty_filter = filter != npos && v[filter].kind == Tok::ArrayOpen && v[filter + 1].kind == Tok::ArrayClose;
  filter = unwrap(filter);
  parms = unwrap(parms);
  out.clear();
  if (filter == npos || empty_filter || v[filter].kind == Tok::Null) {
    if (s.data.size() > limit) return false;
    out.assign(s.data);
    return true;
  }
  if (!is_name(v[filter], "FlateDecode") && !is_name(v[filter], "Fl")) return false;
  if (!inflate_into(s.data, out, limit)) return false;
  if (parms == npos || v[parms].kind != Tok::DictOpen) return true;
  int64_t predictor = int_at(v, dict_find(v, "Predictor", parms), 1);
  if (predictor < 10) return predictor == 1;
  return undo_png_predictor(out, int_at(v, dict_find(v, "Colors", parms), 1),
                            int_at(v, dict_find(v, "BitsPerComponent", parms), 8),
                            int_at(v, dict_find(v, "Columns", parms), 1));
}

// ---- objects ---------------------------------------------------------------

bool Document::exists(uint32_t num, uint32_t gen) const {
  if (num == 0 || num >= table_.size()) return false;
  const Entry& e = table_[num];
  return (e.type == Entry::InFile && e.gen == gen) || (e.type == Entry::InStream && gen == 0);
}

bool Document::load(uint32_t num, uint32_t gen, Object& out, int depth, bool value_only) {
  if (depth > kMaxResolveDepth || !exists(num, gen)) return false;
  const Entry e = table_[num];
  if (e.type == Entry::InStream) return load_from_stream(num, e, out, depth);
  if (parse_at(static_cast<size_t>(e.where), num, out, depth, value_only)) return true;
  if (!repaired_) throw NeedRepair{};
  return false;
}

bool Document::parse_at(size_t offset, int64_t expected_num, Object& out, int depth, bool value_only,
                        uint32_t* num, uint32_t* gen) {
  if (offset >= bytes_.size()) return false;
  Lexer lexer(bytes_, offset, &string_budget_);
  Token n = lexer.next(), g = lexer.next(), kw = lexer.next();
  if (n.kind != Tok::Int || g.kind != Tok::Int || !is_keyword(kw, "obj")) return false;
  if (expected_num >= 0 && n.num != expected_num) return false;
  if (num) *num = static_cast<uint32_t>(std::clamp<int64_t>(n.num, 0, kMaxObjectNumber + 1));
  if (gen) *gen = static_cast<uint32_t>(std::clamp<int64_t>(g.num, 0, 65535));
  out.value.clear();
  out.holder.reset();
  out.is_stream = false;
  out.length_repaired = false;
  out.data = {};
  Parser parser(lexer);
  if (!parser.parse(out.value)) {
    out.value.push_back(Token{Tok::Null, "null"});
    return true;
  }
  if (value_only || out.value[0].kind != Tok::DictOpen) return true;
  Token next = parser.next();
  if (!is_keyword(next, "stream")) return true;
  read_stream_extent(static_cast<size_t>(next.text.data() + next.text.size() - bytes_.data()), out, depth);
  return true;
}

// Where the data starts after "stream" and how long it really is: the
// declared /Length when "endstream" follows it, else the bytes up to the
// next "endstream" or "endobj", else nothing when that would swallow another
// object.
void Document::read_stream_extent(size_t pos, Object& out, int depth) {
  size_t spaces = pos;
  while (spaces < bytes_.size() && (bytes_[spaces] == ' ' || bytes_[spaces] == '\t')) ++spaces;
  if (spaces < bytes_.size() && (bytes_[spaces] == '\r' || bytes_[spaces] == '\n')) pos = spaces;
  if (bytes_.compare(pos, 2, "\r\n") == 0) pos += 2;
  else if (pos < bytes_.size() && (bytes_[pos] == '\n' || bytes_[pos] == '\r')) pos += 1;
  const size_t start = std::min(pos, bytes_.size());
  out.is_stream = true;

  int64_t declared = declared_length(out.value, depth);
  if (declared >= 0 && static_cast<uint64_t>(declared) <= bytes_.size() - start) {
    size_t end = start + static_cast<size_t>(declared);
    size_t p = end;
    while (p < bytes_.size() && is_space(bytes_[p])) ++p;
    if (bytes_.compare(p, 9, "endstream") == 0) {
      out.data = bytes_.substr(start, static_cast<size_t>(declared));
      return;
    }
  }
  out.length_repaired = true;
  size_t endstream = search(endstream_, "endstream", start);
  size_t endobj = search(endobj_, "endobj", start);
  size_t end = std::min({endstream, endobj, bytes_.size()});
  if (has_object_header(bytes_, start, end)) {
    out.data = bytes_.substr(start, 0);
  } else if (endstream > endobj && declared >= 0 && static_cast<uint64_t>(declared) <= end - start) {
    // No "endstream" of its own, but the declared length stays inside the object.
    out.data = bytes_.substr(start, static_cast<size_t>(declared));
  } else {
    size_t len = end - start;
    if (len && bytes_[start + len - 1] == '\n') --len;
    // "\r\n" before endstream is one end of line, unless the data itself
    // ends in "\r"; compressed data tells which by ending exactly there.
    if (len && bytes_[start + len - 1] == '\r' && !flate_ends_exactly(out.value, bytes_.substr(start, len))) --len;
    out.data = bytes_.substr(start, len);
  }
}

// Damaged files send many searches forward from nearby places; remembering
// the last answer keeps a file full of them from costing quadratic time.
size_t Document::search(Memo& m, std::string_view needle, size_t from) {
  if (m.from <= from && (m.found == std::string_view::npos || from <= m.found)) return m.found;
  m.from = from;
  m.found = find(bytes_, needle, from);
  return m.found;
}

int64_t Document::declared_length(const std::vector<Token>& dict, int depth) {
  size_t i = dict_find(dict, "Length");
  if (i == npos) return -1;
  if (dict[i].kind == Tok::Int) return dict[i].num;
  if (dict[i].kind != Tok::Ref || dict[i].num > kMaxObjectNumber) return -1;
  Object length;
  if (!load(static_cast<uint32_t>(dict[i].num), dict[i].gen, length, depth + 1, true)) return -1;
  return int_at(length.value, 0, -1);
}

bool Document::load_from_stream(uint32_t num, const Entry& e, Object& out, int depth) {
  auto stream = object_stream(static_cast<uint32_t>(e.where), depth);
  if (!stream) return false;
  const auto& members = stream->members;
  size_t i = e.index;
  if (i >= members.size() || members[i].first != num) {
    i = 0;
    while (i < members.size() && members[i].first != num) ++i;
    if (i == members.size()) return false;
  }
  size_t offset = stream->first + members[i].second;
  const std::string& data = *stream->data;
  if (offset >= data.size()) return false;
  Lexer lexer(data, offset, &string_budget_);
  Parser parser(lexer);
  out.value.clear();
  out.is_stream = false;
  out.length_repaired = false;
  out.data = {};
  out.holder = stream->data;
  if (!parser.parse(out.value)) out.value.push_back(Token{Tok::Null, "null"});
  return true;
}

std::shared_ptr<const ObjectStream> Document::object_stream(uint32_t num, int depth) {
  auto cached = streams_.find(num);
  if (cached != streams_.end()) return cached->second;
  if (num >= table_.size() || table_[num].type != Entry::InFile) return nullptr;
  if (!streams_in_progress_.insert(num).second) return nullptr;  // contains itself
  Object obj;
  bool ok = false;
  try {
    ok = load(num, table_[num].gen, obj, depth + 1, false);
  } catch (...) {
    streams_in_progress_.erase(num);
    throw;
  }
  streams_in_progress_.erase(num);
  if (!ok || !obj.is_stream) return nullptr;

  auto data = std::make_shared<std::string>();
  if (!decode_stream(obj, *data, kMaxDecoded)) return nullptr;
  auto s = std::make_shared<ObjectStream>();
  int64_t count = int_at(obj.value, dict_find(obj.value, "N"), 0);
  int64_t first = int_at(obj.value, dict_find(obj.value, "First"), -1);
  if (first < 0 || static_cast<uint64_t>(first) > data->size() || count < 0) return nullptr;
  s->first = static_cast<size_t>(first);
  Lexer lexer(std::string_view(*data).substr(0, s->first));
  for (int64_t k = 0; k < count; ++k) {
    Token n = lexer.next(), off = lexer.next();
    if (n.kind != Tok::Int || off.kind != Tok::Int || n.num < 0 || off.num < 0 || n.num > kMaxObjectNumber) break;
    s->members.emplace_back(static_cast<uint32_t>(n.num), static_cast<size_t>(off.num));
  }
  s->data = std::move(data);
  if (cached_bytes_ + s->data->size() > kStreamCacheBudget) {
    streams_.clear();
    cached_bytes_ = 0;
  }
  cached_bytes_ += s->data->size();
  streams_.emplace(num, s);
  return s;
}

// ---- the cross-reference chain ----------------------------------------------

bool Document::set_entry(uint64_t num, const Entry& e, bool override_older) {
  // A file cannot hold more objects than it has bytes; a tiny file that
  // names object 8,000,000 must not cost a table that large.
  const uint64_t limit = std::min<uint64_t>(kMaxObjectNumber, std::max<uint64_t>(bytes_.size(), 1 << 20));
  if (num > limit) return false;
  if (num >= table_.size()) table_.resize(static_cast<size_t>(num) + 1);
  Entry& slot = table_[static_cast<size_t>(num)];
  if (override_older || slot.type == Entry::Unset) slot = e;
  return true;
}

void Document::absorb_trailer(const std::vector<Token>& d, bool override_older) {
  auto take_ref = [&](const char* key, Token& into) {
    size_t i = dict_find(d, key);
    if (i != npos && d[i].kind == Tok::Ref && (override_older || into.kind != Tok::Ref)) into = d[i];
  };
  take_ref("Root", trailer_.root);
  take_ref("Info", trailer_.info);
  size_t id = dict_find(d, "ID");
  if (id != npos && d[id].kind == Tok::ArrayOpen && (override_older || trailer_.id.empty())) {
    size_t end = skip_value(d, id);
    bool strings = end - id == 4;
    for (size_t k = id + 1; strings && k + 1 < end; ++k)
      strings = d[k].kind == Tok::String || d[k].kind == Tok::HexString;
    if (strings) trailer_.id.assign(d.begin() + static_cast<long>(id), d.begin() + static_cast<long>(end));
  }
  if (dict_find(d, "Encrypt") != npos) trailer_.encrypted = true;
}

void Document::find_header() {
  size_t h = find(bytes_, "%PDF-", 0, 1024 + 5);
  if (h == std::string_view::npos) throw Damage("not a PDF file (no %PDF- header)");
  base_ = h;
  size_t p = h + 5;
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
  bool usable = false;
  try {
    usable = read_chain() && root_is_catalog();
  } catch (const NeedRepair&) {
    // An xref stream's indirect /Length pointed at the wrong bytes.
  }
  if (!usable) repair();
}

bool Document::root_is_catalog() {
  if (trailer_.root.kind != Tok::Ref || trailer_.root.num > kMaxObjectNumber) return false;
  Object root;
  try {
    if (!load(static_cast<uint32_t>(trailer_.root.num), trailer_.root.gen, root)) return false;
  } catch (const NeedRepair&) {
    return false;
  }
  return dict_find(root.value, "Pages") != npos;
}

bool Document::read_chain() {
  size_t sx = bytes_.rfind("startxref");
  if (sx == std::string_view::npos) return false;
  Lexer lexer(bytes_, sx + 9);
  Token off = lexer.next();
  if (off.kind != Tok::Int || off.num < 0) return false;
  std::vector<size_t> pending{static_cast<size_t>(off.num)};
  std::unordered_set<size_t> seen;
  while (!pending.empty()) {
    size_t at = pending.back();
    pending.pop_back();
    // A loop in the /Prev chain means the offsets cannot be trusted.
    if (!seen.insert(at).second || seen.size() > kMaxSections) return false;
    if (!read_section(at, pending)) return false;
  }
  return true;
}

// One section: a classic table (with its trailer, and a hybrid file's
// /XRefStm) or an xref stream. Older sections only fill gaps.
bool Document::read_section(size_t offset, std::vector<size_t>& next) {
  if (offset > bytes_.size() - base_) return false;
  Lexer lexer(bytes_, base_ + offset, &string_budget_);
  std::vector<Token> trailer;
  if (is_keyword(lexer.next(), "xref")) {
    std::vector<std::pair<uint64_t, Entry>> entries;
    if (!read_table(lexer, entries, trailer)) return false;
    // A hybrid file's stream goes first: its table lists the same objects
    // as free only to hide them from older readers.
    int64_t stm = int_at(trailer, dict_find(trailer, "XRefStm"), -1);
    std::vector<Token> stream_dict;
    if (stm >= 0) read_xref_stream(static_cast<size_t>(stm), stream_dict);
    for (const auto& [num, e] : entries) set_entry(num, e, false);
  } else if (!read_xref_stream(offset, trailer)) {
    return false;
  }
  absorb_trailer(trailer, false);
  int64_t prev = int_at(trailer, dict_find(trailer, "Prev"), -1);
  if (prev >= 0) next.push_back(static_cast<size_t>(prev));
  return true;
}

bool Document::read_table(Lexer& lexer, std::vector<std::pair<uint64_t, Entry>>& entries,
                          std::vector<Token>& trailer) {
  for (;;) {
    Token t = lexer.next();
    if (is_keyword(t, "trailer")) break;
    Token count = lexer.next();
    if (t.kind != Tok::Int || count.kind != Tok::Int || t.num < 0 || count.num < 0) return false;
    for (int64_t i = 0; i < count.num; ++i) {
      Token off = lexer.next(), gen = lexer.next(), kind = lexer.next();
      if (off.kind != Tok::Int || gen.kind != Tok::Int || off.num < 0 || gen.num < 0) return false;
      Entry e;
      if (is_keyword(kind, "n")) {
        e.type = Entry::InFile;
        e.where = static_cast<uint64_t>(off.num) + base_;
        e.gen = static_cast<uint16_t>(std::min<int64_t>(gen.num, 65535));
      } else if (is_keyword(kind, "f")) {
        e.type = Entry::Free;
      } else {
        return false;
      }
      entries.emplace_back(static_cast<uint64_t>(t.num + i), e);
    }
  }
  Parser parser(lexer);
  return parser.parse(trailer) && trailer[0].kind == Tok::DictOpen;
}

bool Document::read_xref_stream(size_t offset, std::vector<Token>& trailer) {
  Object xs;
  if (offset > bytes_.size() - base_ || !parse_at(base_ + offset, -1, xs, 0, false) || !xs.is_stream) return false;
  const auto& v = xs.value;
  size_t w = dict_find(v, "W");
  if (w == npos || v[w].kind != Tok::ArrayOpen || skip_value(v, w) != w + 5) return false;
  int64_t width[3];
  for (int k = 0; k < 3; ++k) {
    width[k] = int_at(v, w + 1 + static_cast<size_t>(k), -1);
    if (width[k] < 0 || width[k] > 8) return false;
  }
  size_t row = static_cast<size_t>(width[0] + width[1] + width[2]);
  std::string data;
  if (row == 0 || !decode_stream(xs, data, kMaxDecoded)) return false;
  const size_t rows = data.size() / row;

  std::vector<std::pair<int64_t, int64_t>> ranges;
  size_t index = dict_find(v, "Index");
  if (index != npos && v[index].kind == Tok::ArrayOpen) {
    for (size_t k = index + 1; k + 1 < v.size() && v[k].kind == Tok::Int && v[k + 1].kind == Tok::Int; k += 2)
      ranges.emplace_back(v[k].num, v[k + 1].num);
  } else {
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
  return true;
}

// ---- rebuilding the table ----------------------------------------------------

void Document::repair() {
  repaired_ = true;
  table_.clear();
  trailer_ = Trailer{};
  streams_.clear();
  cached_bytes_ = 0;

  std::vector<uint64_t> defined_at;  // where each entry's definition sits
  std::vector<std::pair<size_t, std::vector<Token>>> trailers;
  std::vector<std::pair<uint32_t, size_t>> object_streams;
  Object obj;
  size_t p = base_;
  for (size_t hit = find(bytes_, "obj", p); hit != std::string_view::npos; hit = find(bytes_, "obj", p)) {
    p = hit + 3;
    size_t start = object_header_start(bytes_, hit);
    uint32_t num = 0, gen = 0;
    if (start == std::string_view::npos || !parse_at(start, -1, obj, kMaxResolveDepth, false, &num, &gen)) continue;
    if (num == 0 || num > kMaxObjectNumber) continue;
    Entry e;
    e.type = Entry::InFile;
    e.where = start;
    e.gen = static_cast<uint16_t>(gen);
    if (!set_entry(num, e, true)) continue;
    if (defined_at.size() < table_.size()) defined_at.resize(table_.size());
    defined_at[num] = start;
    size_t type = dict_find(obj.value, "Type");
    if (type != npos && is_name(obj.value[type], "XRef")) trailers.emplace_back(start, obj.value);
    if (type != npos && is_name(obj.value[type], "ObjStm")) object_streams.emplace_back(num, start);
    if (obj.is_stream) p = static_cast<size_t>(obj.data.data() + obj.data.size() - bytes_.data());
  }
  for (size_t hit = find(bytes_, "trailer", base_); hit != std::string_view::npos;
       hit = find(bytes_, "trailer", hit + 7)) {
    Lexer lexer(bytes_, hit + 7, &string_budget_);
    Parser parser(lexer);
    std::vector<Token> dict;
    if (parser.parse(dict) && dict[0].kind == Tok::DictOpen) trailers.emplace_back(hit, std::move(dict));
  }
  std::sort(trailers.begin(), trailers.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& t : trailers) absorb_trailer(t.second, true);

  // Objects in object streams, unless a later direct definition replaced them.
  for (const auto& [num, at] : object_streams) {
    auto s = object_stream(num, 0);
    if (!s) continue;
    for (size_t i = 0; i < s->members.size(); ++i) {
      uint32_t member = s->members[i].first;
      if (member == 0 || member == num) continue;
      if (member < table_.size() && table_[member].type == Entry::InFile && defined_at[member] > at) continue;
      Entry e;
      e.type = Entry::InStream;
      e.where = num;
      e.index = static_cast<uint32_t>(i);
      if (!set_entry(member, e, true)) continue;
      if (defined_at.size() < table_.size()) defined_at.resize(table_.size());
      defined_at[member] = at;
    }
  }
  if (!root_is_catalog()) find_catalog();
}

void Document::find_catalog() {
  trailer_.root = Token{};
  Object obj;
  for (uint32_t num = 1; num < table_.size(); ++num) {
    uint32_t gen = table_[num].type == Entry::InFile ? table_[num].gen : 0;
    if (!load(num, gen, obj, 0, true)) continue;
    size_t type = dict_find(obj.value, "Type");
    if (type != npos && is_name(obj.value[type], "Catalog") && dict_find(obj.value, "Pages") != npos) {
      trailer_.root = Token{Tok::Ref, "", num, gen};
    }
  }
}

}  // namespace quorvel

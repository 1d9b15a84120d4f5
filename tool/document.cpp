#include "document.h"

#include <algorithm>

#include "filters.h"
#include "scan.h"

namespace quorvel {

bool Document::exists(uint32_t num, uint32_t gen) const {
  if (num == 0 || num >= table_.size()) return false;
  const Entry& e = table_[num];
  return (e.type == Entry::InFile && e.gen == gen) || (e.type == Entry::InStream && gen == 0);
}

uint64_t Document::position_of(uint32_t num) const {
  if (num >= table_.size()) return kNowhere;
  const Entry& e = table_[num];
  if (e.type == Entry::InFile) return e.where;
  if (e.type == Entry::InStream && e.where < table_.size() && table_[e.where].type == Entry::InFile)
    return table_[e.where].where;
  return kNowhere;
}

bool Document::load(uint32_t num, uint32_t gen, Object& out, int depth, bool value_only) {
  if (depth > kMaxResolveDepth || !exists(num, gen)) return false;
  const Entry e = table_[num];
  if (e.type == Entry::InStream) return load_from_stream(num, e, out, depth);
  if (e.where < bytes_.size() && parse_at(static_cast<size_t>(e.where), num, out, depth, value_only)) return true;
  // The table points at the wrong bytes; the rest of it may still be right.
  const uint64_t found = definition_of(num);
  if (found == kNowhere || found == e.where) return false;
  table_[num].where = found;
  ++corrected_entries_;
  return parse_at(static_cast<size_t>(found), num, out, depth, value_only);
}

bool Document::parse_at(size_t offset, int64_t expected_num, Object& out, int depth, bool value_only) {
  if (offset >= bytes_.size()) return false;
  Lexer lexer(bytes_, offset, &strings_);
  Token n = lexer.next(), g = lexer.next(), kw = lexer.next();
  if (n.kind != Tok::Int || g.kind != Tok::Int || !is_keyword(kw, "obj")) return false;
  if (expected_num >= 0 && n.num != expected_num) return false;
  out.value.clear();
  out.holder.reset();
  out.is_stream = false;
  out.length_repaired = false;
  out.emptied = false;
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
    out.emptied = true;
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
  Lexer lexer(data, offset, &stream->strings);
  Parser parser(lexer);
  out.value.clear();
  out.is_stream = false;
  out.length_repaired = false;
  out.emptied = false;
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
  s->strings = StringEnds(&string_allowance_);
  int64_t count = int_at(obj.value, dict_find(obj.value, "N"), 0);
  int64_t first = int_at(obj.value, dict_find(obj.value, "First"), -1);
  if (first < 0 || static_cast<uint64_t>(first) > data->size() || count < 0) return nullptr;
  s->first = static_cast<size_t>(first);
  Lexer lexer(std::string_view(*data).substr(0, s->first));
  for (int64_t k = 0; k < count; ++k) {
    Token n = lexer.next(), off = lexer.next();
    if (n.kind != Tok::Int || off.kind != Tok::Int || n.num < 0 || off.num < 0 || n.num > kMaxObjectNumber) break;
    if (static_cast<uint64_t>(off.num) > data->size()) continue;  // unreadable, and too big for a 32-bit size_t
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


}  // namespace quorvel

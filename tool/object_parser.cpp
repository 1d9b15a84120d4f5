// Parsing the object defined at an offset of the file, with its stream's
// extent: from a read window where one serves, else from the whole file.
#include "object_parser.h"

#include <algorithm>
#include <string>
#include <vector>

#include "filters.h"
#include "scan.h"
#include "xref_table.h"

namespace quorvel {

namespace {

// Bytes a window must hold from an object's start for parsing it there.
constexpr size_t kParseAhead = 4096;

// Copies an object's text out of a read window, which is soon refilled, and
// points its tokens at the copy.
void keep_text(std::string_view text, Object& out) {
  auto kept = std::make_shared<const std::string>(text);
  for (Token& t : out.value)
    if (!t.text.empty() && ByteSource::inside(t.text, text))
      t.text = std::string_view(kept->data() + (t.text.data() - text.data()), t.text.size());
  out.holder = std::move(kept);
}

}  // namespace

bool ObjectParser::parse_at(size_t offset, int64_t expected_num, Object& out, int depth, bool value_only,
                            Lengths lengths) {
  if (offset >= bytes_.size()) return false;
  if (source_.reads_through()) {
    const std::string_view window = source_.view_at(offset, std::min(kParseAhead, source_.window_size() / 2));
    // Strings are matched within the window alone, under an allowance of
    // its own: a window full of strings that never close would cost the
    // square of its size, for each object parsed in one.
    if (window.data() != bytes_.data() + offset) {
      uint64_t allowance = 4 * uint64_t(window.size());
      StringEnds window_strings(&allowance);
      Parsed p = parse_in(window, offset, 0, &window_strings, expected_num, out, {depth, value_only, lengths});
      if (p != Parsed::RanOut) return p == Parsed::Yes;
    }
  }
  return parse_in(bytes_, 0, offset, &strings_, expected_num, out, {depth, value_only, lengths}) == Parsed::Yes;
}

ObjectParser::Parsed ObjectParser::parse_in(std::string_view text, size_t origin, size_t start, StringEnds* ends,
                                            int64_t expected_num, Object& out, const How& how) {
  const bool value_only = how.value_only;
  const bool in_window = text.data() != bytes_.data();
  Lexer lexer(text, start, ends);
  if (ends_object_) lexer.confirm_object_ends(&ends_object_, origin);
  // A token that reaches the end of a window may have been cut short.
  auto ran_out = [&] { return in_window && lexer.ran_to_end() && origin + text.size() < bytes_.size(); };
  Token n = lexer.next(), g = lexer.next(), kw = lexer.next();
  if (ran_out()) return Parsed::RanOut;
  if (n.kind != Tok::Int || g.kind != Tok::Int || !is_keyword(kw, "obj")) return Parsed::No;
  if (expected_num >= 0 && n.num != expected_num) return Parsed::No;
  out.clear();
  Mends mends;
  Parser parser(lexer, &mends);
  if (!parser.parse(out.value)) {
    if (ran_out()) return Parsed::RanOut;
    out.value.assign(1, Token{Tok::Null, "null"});
    findings_.mends(static_cast<uint32_t>(n.num), mends);
    if (!value_only) findings_.stream_extent(static_cast<uint32_t>(n.num), nullptr, false);
    return Parsed::Yes;
  }
  Token next;
  const bool stream = !value_only && out.value[0].kind == Tok::DictOpen && is_keyword(next = parser.next(), "stream");
  if (ran_out()) return Parsed::RanOut;
  // The window is refilled by the next read, and by loading an indirect
  // /Length.
  if (in_window) keep_text(text.substr(start, lexer.pos() - start), out);
  else source_.scanned(start, lexer.pos());
  const auto num = static_cast<uint32_t>(n.num);
  findings_.mends(num, mends);
  if (!stream) {
    if (!value_only) findings_.stream_extent(num, nullptr, false);
    return Parsed::Yes;
  }
  const char* note =
      read_stream_extent(origin + static_cast<size_t>(next.text.data() + next.text.size() - text.data()), out, how);
  findings_.stream_extent(num, note, out.emptied);
  if (!in_window) {
    // Only the stream's ends were read through the map.
    size_t end = static_cast<size_t>(out.data.data() + out.data.size() - bytes_.data());
    source_.scanned(end, std::min(end + 9, bytes_.size()));
  }
  return Parsed::Yes;
}

namespace {

// How far apart two short words are, in letters added, dropped or changed.
size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string_view lower(std::string_view word, std::string& into) {
  into.assign(word);
  for (char& c : into)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return into;
}

}  // namespace

// What follows stream data of its declared length when it is no
// "endstream": a damaged end, which tells that the length is right, or
// null when it is more data, which tells that the length is wrong.
const char* ObjectParser::damaged_end_at(size_t end) {
  const size_t at = source_.skip_bytes(end, is_space);
  if (at >= bytes_.size()) return "the file ends after the stream data, without endstream; data taken as its /Length says";
  const std::string_view ahead = source_.view_at(at, 16);
  size_t n = 0;
  while (n < ahead.size() && n < 16 && is_regular(static_cast<unsigned char>(ahead[n]))) ++n;
  std::string folded;
  const std::string_view word = lower(ahead.substr(0, n), folded);
  if (word == "endobj") return "stream data is not followed by endstream, taken as its /Length says";
  if (at + n == bytes_.size() && n >= 3 && std::string_view("endstream").substr(0, n) == word)
    return "the file ends inside the endstream after the stream data, which is taken as its /Length says";
  if (n >= 6 && n <= 12 && edit_distance(word, "endstream") <= 2)
    return "stream data is followed by a misspelt endstream, taken as its /Length says";
  // Neither endstream nor endobj: the next object starts.
  if (object_header_at(at))
    return "stream data is not followed by endstream, taken as its /Length says";
  return nullptr;
}

bool ObjectParser::object_header_at(size_t at) {
  Lexer lexer(source_.view_at(at, 32));
  Token n = lexer.next(), g = lexer.next(), kw = lexer.next();
  return n.kind == Tok::Int && g.kind == Tok::Int && is_keyword(kw, "obj");
}

// Where the data starts after "stream" and how long it really is: the
// declared /Length when "endstream" follows it, or a damaged end that shows
// the length is right; else the bytes up to the next "endstream" or
// "endobj", else nothing when that would swallow another object. What was
// wrong is noted for the warning.
const char* ObjectParser::read_stream_extent(size_t pos, Object& out, const How& how) {
  const size_t spaces = source_.skip_bytes(pos, [](unsigned char c) { return c == ' ' || c == '\t'; });
  if (source_.text_at(spaces, "\r") || source_.text_at(spaces, "\n")) pos = spaces;
  if (source_.text_at(pos, "\r\n")) pos += 2;
  else if (source_.text_at(pos, "\n") || source_.text_at(pos, "\r")) pos += 1;
  const size_t start = std::min(pos, bytes_.size());
  out.is_stream = true;

  int64_t declared = declared_length(out.value, how);
  const bool declared_fits = declared >= 0 && static_cast<uint64_t>(declared) <= bytes_.size() - start;
  if (declared_fits) {
    const size_t end = start + static_cast<size_t>(declared);
    if (source_.text_at(source_.skip_bytes(end, is_space), "endstream")) {
      out.data = bytes_.substr(start, static_cast<size_t>(declared));
      return nullptr;
    }
  }
  size_t endstream = source_.search(endstream_, "endstream", start);
  size_t endobj = source_.search(endobj_, "endobj", start);
  size_t end = std::min({endstream, endobj, bytes_.size()});
  if (declared_fits) {
    // The declared range is sound when it holds no end of its own and no
    // other object, and a damaged end follows it.
    const size_t declared_end = start + static_cast<size_t>(declared);
    const char* damaged = end >= declared_end && !has_object_header(bytes_, start, declared_end)
                              ? damaged_end_at(declared_end)
                              : nullptr;
    if (damaged) {
      out.data = bytes_.substr(start, static_cast<size_t>(declared));
      out.unended = true;
      return damaged;
    }
  }
  const bool lengthless = declared < 0;
  if (has_object_header(bytes_, start, end) && declared_fits &&
      !has_object_header(bytes_, start, start + static_cast<size_t>(declared))) {
    // Its end was damaged, but its declared length reaches no other object.
    out.data = bytes_.substr(start, static_cast<size_t>(declared));
    out.unended = true;
    return "stream data is not followed by endstream, taken as its /Length says";
  }
  if (has_object_header(bytes_, start, end)) {
    out.data = bytes_.substr(start, 0);
    out.emptied = true;
    return "stream data has no end of its own and would run into the next object, written empty";
  }
  if (endstream > endobj && declared >= 0 && static_cast<uint64_t>(declared) <= end - start) {
    // No "endstream" of its own, but the declared length stays inside the object.
    out.data = bytes_.substr(start, static_cast<size_t>(declared));
    out.unended = true;
    return "stream data is not followed by endstream, taken as its /Length says";
  }
  size_t len = end - start;
  if (end == bytes_.size()) len -= cut_keyword_before(end, start);
  if (len && bytes_[start + len - 1] == '\n') --len;
  // "\r\n" before endstream is one end of line, unless the data itself
  // ends in "\r"; compressed data tells which by ending exactly there.
  if (len && bytes_[start + len - 1] == '\r' && !ends_exactly(out.value, start, len)) --len;
  out.data = bytes_.substr(start, len);
  const char* kNotes[2][3] = {
      {"stream /Length is wrong, data taken up to endstream",
       "stream /Length is wrong and endstream missing, data taken up to endobj",
       "stream /Length is wrong and endstream missing, data taken up to the end of the file"},
      {"stream has no /Length that can be read, data taken up to endstream",
       "stream has no /Length that can be read and no endstream, data taken up to endobj",
       "stream has no /Length that can be read and no endstream, data taken up to the end of the file"}};
  return kNotes[lengthless][end == endstream ? 0 : end == endobj ? 1 : 2];
}

// An indirect /Length is loaded one reference deeper, unless only direct
// ones are taken.
int64_t ObjectParser::declared_length(const std::vector<Token>& dict, const How& how) {
  size_t i = dict_find(dict, "Length");
  if (i == npos) return -1;
  if (dict[i].kind == Tok::Int) return dict[i].num;
  if (how.lengths == Lengths::DirectOnly || dict[i].kind != Tok::Ref || dict[i].num > kMaxObjectNumber) return -1;
  Object length;
  if (!objects_.load(static_cast<uint32_t>(dict[i].num), dict[i].gen, length, how.depth + 1, true)) return -1;
  return int_at(length.value, 0, -1);
}

// A file cut inside the "endstream" after a stream's data ends in part of
// that word, which is no data: how many bytes of it stand before end.
size_t ObjectParser::cut_keyword_before(size_t end, size_t start) {
  const std::string_view keyword = "endstream";
  for (size_t n = keyword.size() - 1; n >= 3; --n) {
    if (end - start < n || !source_.text_at(end - n, keyword.substr(0, n))) continue;
    const size_t before = end - n;
    return before > start && is_space(static_cast<unsigned char>(bytes_[before - 1])) ? n : 0;
  }
  return 0;
}

// Telling costs decoding the whole stream, so each stream is told once
// however often it is loaded.
bool ObjectParser::ends_exactly(const std::vector<Token>& dict, size_t start, size_t len) {
  auto known = ends_exactly_.find(start);
  if (known != ends_exactly_.end()) return known->second;
  const bool exact = flate_ends_exactly(dict, bytes_.substr(start, len));
  ends_exactly_.emplace(start, exact);
  return exact;
}

}  // namespace quorvel

// The whole file read once with the lexer, for its definitions and trailers.
#include "file_scan.h"

#include <algorithm>
#include <string>

#include "scan.h"
#include "work_counts.h"

namespace quorvel {

namespace {

// Bytes after an "endobj" within which the next object's header is looked
// for: far more than any blank between objects.
constexpr size_t kHeaderLookAhead = 1024;

// Readings of the whole file at most: the first, and those after finding
// streams that an unfollowed /Length hid the true end of.
constexpr int kMostPasses = 4;

// Definitions of one stream's length object followed, the latest first.
constexpr int kMostLengthsTried = 4;

size_t skip_blanks(std::string_view s, size_t p, size_t limit) {
  while (p < limit && (is_space(static_cast<unsigned char>(s[p])) || s[p] == '%')) {
    if (s[p] != '%') {
      ++p;
      continue;
    }
    while (p < limit && s[p] != '\r' && s[p] != '\n') ++p;
  }
  return p;
}

// Just past the integer the lexer reads at p, or npos when it reads none.
size_t integer_end(std::string_view s, size_t p, size_t limit) {
  size_t q = p < limit && (s[p] == '+' || s[p] == '-') ? p + 1 : p;
  const size_t digits = q;
  while (q < limit && is_digit(s[q])) ++q;
  if (q == digits || (q < s.size() && is_regular(static_cast<unsigned char>(s[q])))) return npos;
  return q;
}

// Just past the "obj" of an object header "N G obj" that begins at p, after
// blanks, as the lexer reads one; npos when none does. Looks no further
// than kHeaderLookAhead, reading no string, so that each "endobj" of the
// file costs little however its bytes run on.
size_t header_end_after(std::string_view s, size_t p) {
  const size_t limit = std::min(s.size(), p + kHeaderLookAhead);
  for (int number = 0; number < 2; ++number) {
    p = integer_end(s, skip_blanks(s, p, limit), limit);
    if (p == npos) return npos;
  }
  p = skip_blanks(s, p, limit);
  if (p + 3 > limit || s.compare(p, 3, "obj") != 0) return npos;
  if (p + 3 < s.size() && is_regular(static_cast<unsigned char>(s[p + 3]))) return npos;
  return p + 3;
}

// An xref stream's dictionary without the entries that describe the stream
// itself: a file may hold a great many such streams, and only their trailer
// entries are kept for the repair.
std::vector<Token> trailer_part(const std::vector<Token>& v) {
  std::vector<Token> kept;
  if (v.empty() || v[0].kind != Tok::DictOpen) return v;
  kept.push_back(v[0]);
  for (const DictEntry& e : DictEntries(v)) {
    bool stream_key = false;
    for (const char* key : {"Type", "W", "Index", "Size", "Prev", "Filter", "DecodeParms", "Length"})
      stream_key = stream_key || is_name(v[e.key()], key);
    if (!stream_key) kept.insert(kept.end(), v.begin() + static_cast<long>(e.key()), v.begin() + static_cast<long>(e.end()));
  }
  kept.push_back(Token{Tok::DictClose, ">>"});
  kept.shrink_to_fit();
  return kept;
}

// The standard security handler's dictionary, with its version and
// revision, or a public-key handler's, which lists recipients (in itself
// or in its crypt filters). A signature also has a /Filter name beside /V
// and /R numbers, but is never encryption.
bool looks_like_encryption(const std::vector<Token>& v) {
  if (v.empty() || v[0].kind != Tok::DictOpen) return false;
  const size_t type = dict_find(v, "Type"), filter = dict_find(v, "Filter");
  if (type != npos && (is_name(v[type], "Sig") || is_name(v[type], "DocTimeStamp"))) return false;
  if (filter == npos || v[filter].kind != Tok::Name) return false;
  const size_t version = dict_find(v, "V");
  if (is_name(v[filter], "Standard"))
    return version != npos && v[version].kind == Tok::Int && dict_find(v, "R") != npos;
  if (dict_find(v, "Recipients") != npos) return true;
  const size_t filters = dict_find(v, "CF");
  if (filters == npos || v[filters].kind != Tok::DictOpen) return false;
  for (const DictEntry& e : DictEntries(v, filters))
    if (dict_find(v, "Recipients", e.value()) != npos) return true;
  return false;
}

}  // namespace

void FileScan::run(ByteSource& source, size_t base, StringEnds* strings, uint64_t most_objects,
                   ObjectParser& parser) {
  if (scanned_) return;
  scanned_ = true;
  // A stream whose reference /Length reaches past the first end found
  // (an attached PDF stored unfiltered holds "endobj", "endstream" and a
  // trailer of its own) was read into: what was found there is the
  // stream's data, and the file is read again over it. Each pass settles
  // every such stream it met, so a few passes settle any real file.
  for (int pass = 0; pass < kMostPasses; ++pass) {
    scan_pass(source, base, strings, parser);
    if (!settle_unfollowed_lengths(source, parser)) break;
  }
  std::sort(found_trailers_.begin(), found_trailers_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  last_definition_.clear();
  for (const Definition& d : definitions_) {
    if (d.num > most_objects) continue;
    if (d.num >= last_definition_.size()) {
      last_definition_.resize(d.num + size_t(1), kNowhere);
      last_generation_.resize(d.num + size_t(1), 0);
    }
    last_definition_[d.num] = d.at;
    last_generation_[d.num] = d.gen;
  }
}

void FileScan::scan_pass(ByteSource& source, size_t base, StringEnds* strings, ObjectParser& parser) {
  definitions_.clear();
  found_trailers_.clear();
  kept_texts_.clear();
  unfollowed_.clear();
  boundary_from_ = boundary_ = boundary_end_ = npos;
  const std::string_view bytes = source.bytes();
  Lexer lexer(bytes, base, strings);
  Token older, old;  // the two tokens before the current one
  size_t told = base;
  for (;;) {
    Token t = lexer.next();
    if (t.kind == Tok::Eof) break;
    source.reading(told, lexer.pos());
    if ((t.kind == Tok::Bad && t.text.front() == '(') || (t.kind == Tok::String && spans_objects(bytes, t.text))) {
      // A string that never closes hides nothing, nor does a "(" in damaged
      // bytes whose match lies objects later: read on after its "(".
      lexer.seek(static_cast<size_t>(t.text.data() - bytes.data()) + 1);
    } else if (is_keyword(t, "obj") && older.kind == Tok::Int && old.kind == Tok::Int) {
      scan_object(source, lexer, older, old, parser);
    } else if (is_keyword(t, "trailer")) {
      scan_trailer(lexer, static_cast<size_t>(t.text.data() - bytes.data()));
    }
    older = old;
    old = t;
  }
}

// Whether text, a string of bytes, holds the end of one object and the
// start of the next, as a real string never does but a "(" in damaged bytes
// that runs on does. The strings of a scan start ever further on, and a
// file of "(" may hold many that all span one boundary: each boundary is
// searched for once, for all the strings that start before it.
bool FileScan::spans_objects(std::string_view bytes, std::string_view text) {
  const size_t start = static_cast<size_t>(text.data() - bytes.data());
  if (start < boundary_from_ || (boundary_ != npos && start > boundary_)) {
    boundary_from_ = start;
    boundary_ = boundary_end_ = npos;
    size_t from = start;
    for (size_t at = find(bytes, "endobj", from); at != npos; from = at + 6, at = find(bytes, "endobj", from)) {
      work_counts().bytes_searched += at + 6 - from;
      const size_t header_end = header_end_after(bytes, at + 6);
      if (header_end != npos) {
        boundary_ = at;
        boundary_end_ = header_end;
        break;
      }
    }
  }
  return boundary_end_ != npos && boundary_end_ <= start + text.size();
}

// Records the object whose "N G obj" the lexer has just read, and moves the
// lexer past its stream data, which may hold anything.
void FileScan::scan_object(ByteSource& source, Lexer& lexer, const Token& num, const Token& gen,
                           ObjectParser& parser) {
  if (num.num <= 0 || num.num > kMaxObjectNumber || gen.num < 0) return;
  const std::string_view bytes = source.bytes();
  const size_t start = static_cast<size_t>(num.text.data() - bytes.data());
  Object obj;
  // Indirect lengths are not followed: the table they need is being built.
  if (!parser.parse_at(start, num.num, obj, 0, false, ObjectParser::Lengths::DirectOnly)) return;
  Definition d{static_cast<uint32_t>(num.num), static_cast<uint16_t>(std::min<int64_t>(gen.num, 65535)), false,
               false, false, start};
  size_t type = dict_find(obj.value, "Type");
  d.xref_stream = type != npos && is_name(obj.value[type], "XRef");
  d.object_stream = type != npos && is_name(obj.value[type], "ObjStm");
  d.encryption = !obj.is_stream && looks_like_encryption(obj.value);
  definitions_.push_back(d);
  if (d.xref_stream) {
    found_trailers_.emplace_back(start, trailer_part(obj.value));
    if (obj.holder) kept_texts_.push_back(obj.holder);
  }
  if (!obj.is_stream) return;
  const auto data_start = static_cast<size_t>(obj.data.data() - bytes.data());
  auto known = known_ends_.find(data_start);
  size_t data_end = data_start + obj.data.size();
  if (known != known_ends_.end()) {
    data_end = known->second;
  } else {
    const size_t length = dict_find(obj.value, "Length");
    if (length != npos && obj.value[length].kind == Tok::Ref)
      unfollowed_.push_back({data_start, data_end, obj.value[length]});
  }
  lexer.seek(data_end);
}

// Follows the reference /Length of each stream met, now that the scan
// knows where objects are defined. One whose data, so long, ends at an
// "endstream" past the end the scan took is noted, and true is returned:
// the file must be read again.
bool FileScan::settle_unfollowed_lengths(ByteSource& source, ObjectParser& parser) {
  // Where each length object is defined, latest first, found in one walk.
  std::unordered_map<uint32_t, std::vector<const Definition*>> defined;
  for (const UnfollowedLength& stream : unfollowed_)
    if (stream.length.num > 0 && stream.length.num <= kMaxObjectNumber)
      defined.emplace(static_cast<uint32_t>(stream.length.num), std::vector<const Definition*>{});
  for (auto d = definitions_.rbegin(); d != definitions_.rend(); ++d) {
    auto it = defined.find(d->num);
    if (it != defined.end()) it->second.push_back(&*d);
  }
  bool settled_any = false;
  for (const UnfollowedLength& stream : unfollowed_) {
    auto it = defined.find(static_cast<uint32_t>(stream.length.num));
    if (it == defined.end()) continue;
    const size_t end = end_by_length(stream, it->second, source, parser);
    if (end == npos) continue;
    known_ends_[stream.data_start] = end;
    settled_any = true;
  }
  return settled_any;
}

// Where stream's data ends by the latest of definitions of its /Length
// object that lies outside the data it would measure and makes it end at
// an "endstream"; npos when none does, or that end is the one the scan
// took. A value defined inside the stream's own data ("5 0 obj 3 endobj"
// written there) is data, however late it stands, and gives no end at
// "endstream". A few definitions are tried at most, so that a file
// defining one length object a great many times stays cheap.
size_t FileScan::end_by_length(const UnfollowedLength& stream, const std::vector<const Definition*>& definitions,
                               ByteSource& source, ObjectParser& parser) {
  int tried = 0;
  for (const Definition* d : definitions) {
    if (d->gen != stream.length.gen) continue;
    if (++tried > kMostLengthsTried) break;
    Object obj;
    if (!parser.parse_at(d->at, d->num, obj, 0, true)) continue;
    const int64_t length = int_at(obj.value, 0, -1);
    if (length < 0 || static_cast<uint64_t>(length) > source.size() - stream.data_start) continue;
    if (d->at >= stream.data_start && d->at - stream.data_start < static_cast<uint64_t>(length))
      continue;  // defined inside the very data it would measure
    const size_t end = stream.data_start + static_cast<size_t>(length);
    // Blank bytes between the end taken and this one are the same end,
    // which the latest length to agree with confirms.
    if (end <= source.skip_bytes(stream.data_end, is_space)) return npos;
    if (source.text_at(source.skip_bytes(end, is_space), "endstream")) return end;
  }
  return npos;
}

void FileScan::scan_trailer(Lexer& lexer, size_t at) {
  Parser parser(lexer);
  std::vector<Token> dict;
  if (parser.parse(dict) && dict[0].kind == Tok::DictOpen) found_trailers_.emplace_back(at, std::move(dict));
}


}  // namespace quorvel

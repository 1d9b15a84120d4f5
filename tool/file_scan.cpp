// The whole file read once with the lexer, for its definitions and trailers.
#include "file_scan.h"

#include <algorithm>
#include <string>

#include "scan.h"

namespace quorvel {

namespace {

// Whether text holds the end of one object and the start of the next, as a
// real string never does but a "(" in damaged bytes that runs on does.
bool spans_objects(std::string_view text) {
  for (size_t at = find(text, "endobj", 0); at != std::string_view::npos; at = find(text, "endobj", at + 6)) {
    Lexer lexer(text, at + 6);
    Token n = lexer.next(), g = lexer.next(), kw = lexer.next();
    if (n.kind == Tok::Int && g.kind == Tok::Int && is_keyword(kw, "obj")) return true;
  }
  return false;
}

// An xref stream's dictionary without the entries that describe the stream
// itself: a file may hold a great many such streams, and only their trailer
// entries are kept for the repair.
std::vector<Token> trailer_part(const std::vector<Token>& v) {
  std::vector<Token> kept;
  if (v.empty() || v[0].kind != Tok::DictOpen) return v;
  kept.push_back(v[0]);
  for (size_t k = 1; k + 1 < v.size() && v[k].kind != Tok::DictClose;) {
    const size_t end = skip_value(v, k + 1);
    bool stream_key = false;
    for (const char* key : {"Type", "W", "Index", "Size", "Prev", "Filter", "DecodeParms", "Length"})
      stream_key = stream_key || is_name(v[k], key);
    if (!stream_key) kept.insert(kept.end(), v.begin() + static_cast<long>(k), v.begin() + static_cast<long>(end));
    k = end;
  }
  kept.push_back(Token{Tok::DictClose, ">>"});
  kept.shrink_to_fit();
  return kept;
}

// A security handler's name with its version and revision, or recipients:
// no other dictionary has a /Filter name beside a /V number.
bool looks_like_encryption(const std::vector<Token>& v) {
  if (v.empty() || v[0].kind != Tok::DictOpen) return false;
  const size_t filter = dict_find(v, "Filter"), version = dict_find(v, "V");
  return filter != npos && v[filter].kind == Tok::Name && version != npos && v[version].kind == Tok::Int &&
         (dict_find(v, "R") != npos || dict_find(v, "Recipients") != npos);
}

}  // namespace

void FileScan::run(ByteSource& source, size_t base, StringEnds* strings, uint64_t most_objects,
                   const ParseAt& parse) {
  if (scanned_) return;
  scanned_ = true;
  scanning_ = true;
  const std::string_view bytes = source.bytes();
  Lexer lexer(bytes, base, strings);
  Token older, old;  // the two tokens before the current one
  size_t told = base;
  for (;;) {
    Token t = lexer.next();
    if (t.kind == Tok::Eof) break;
    source.reading(told, lexer.pos());
    if ((t.kind == Tok::Bad && t.text.front() == '(') || (t.kind == Tok::String && spans_objects(t.text))) {
      // A string that never closes hides nothing, nor does a "(" in damaged
      // bytes whose match lies objects later: read on after its "(".
      lexer.seek(static_cast<size_t>(t.text.data() - bytes.data()) + 1);
    } else if (is_keyword(t, "obj") && older.kind == Tok::Int && old.kind == Tok::Int) {
      scan_object(source, lexer, older, old, parse);
    } else if (is_keyword(t, "trailer")) {
      scan_trailer(lexer, static_cast<size_t>(t.text.data() - bytes.data()));
    }
    older = old;
    old = t;
  }
  scanning_ = false;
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

// Records the object whose "N G obj" the lexer has just read, and moves the
// lexer past its stream data, which may hold anything.
void FileScan::scan_object(ByteSource& source, Lexer& lexer, const Token& num, const Token& gen,
                           const ParseAt& parse) {
  if (num.num <= 0 || num.num > kMaxObjectNumber || gen.num < 0) return;
  const std::string_view bytes = source.bytes();
  const size_t start = static_cast<size_t>(num.text.data() - bytes.data());
  Object obj;
  if (!parse(start, num.num, obj)) return;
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
  if (obj.is_stream) lexer.seek(static_cast<size_t>(obj.data.data() + obj.data.size() - bytes.data()));
}

void FileScan::scan_trailer(Lexer& lexer, size_t at) {
  Parser parser(lexer);
  std::vector<Token> dict;
  if (parser.parse(dict) && dict[0].kind == Tok::DictOpen) found_trailers_.emplace_back(at, std::move(dict));
}

const std::vector<std::pair<size_t, std::vector<Token>>>& FileScan::trailers_in_file_order() {
  std::sort(found_trailers_.begin(), found_trailers_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return found_trailers_;
}

}  // namespace quorvel

// Rebuilding the cross-reference table by reading the whole file with the
// lexer, so that text inside strings, comments and stream data is never
// taken for an object.
#include <algorithm>
#include <string>

#include "document.h"
#include "scan.h"

namespace quorvel {

void Document::scan_file() {
  if (scanned_) return;
  scanned_ = true;
  scanning_ = true;
  Lexer lexer(bytes_, base_, &strings_);
  Token older, old;  // the two tokens before the current one
  size_t told = base_;
  for (;;) {
    Token t = lexer.next();
    if (t.kind == Tok::Eof) break;
    reading(told, lexer.pos());
    if (t.kind == Tok::Bad && t.text.front() == '(') {
      // A string that never closes hides nothing: read on after its "(".
      lexer.seek(static_cast<size_t>(t.text.data() - bytes_.data()) + 1);
    } else if (is_keyword(t, "obj") && older.kind == Tok::Int && old.kind == Tok::Int) {
      scan_object(lexer, older, old);
    } else if (is_keyword(t, "trailer")) {
      scan_trailer(lexer, static_cast<size_t>(t.text.data() - bytes_.data()));
    }
    older = old;
    old = t;
  }
  scanning_ = false;
  last_definition_.clear();
  for (const Definition& d : definitions_) {
    if (d.num > most_objects()) continue;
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
void Document::scan_object(Lexer& lexer, const Token& num, const Token& gen) {
  if (num.num <= 0 || num.num > kMaxObjectNumber || gen.num < 0) return;
  const size_t start = static_cast<size_t>(num.text.data() - bytes_.data());
  Object obj;
  // Indirect lengths are not followed: the table they need is being built.
  if (!parse_at(start, num.num, obj, kMaxResolveDepth, false)) return;
  Definition d{static_cast<uint32_t>(num.num), static_cast<uint16_t>(std::min<int64_t>(gen.num, 65535)), false,
               false, start};
  size_t type = dict_find(obj.value, "Type");
  d.xref_stream = type != npos && is_name(obj.value[type], "XRef");
  d.object_stream = type != npos && is_name(obj.value[type], "ObjStm");
  definitions_.push_back(d);
  if (d.xref_stream) {
    found_trailers_.emplace_back(start, obj.value);
    if (obj.holder) kept_texts_.push_back(obj.holder);
  }
  if (obj.is_stream) lexer.seek(static_cast<size_t>(obj.data.data() + obj.data.size() - bytes_.data()));
}

void Document::scan_trailer(Lexer& lexer, size_t at) {
  Parser parser(lexer);
  std::vector<Token> dict;
  if (parser.parse(dict) && dict[0].kind == Tok::DictOpen) found_trailers_.emplace_back(at, std::move(dict));
}

uint64_t Document::definition_of(uint32_t num) {
  scan_file();
  return num < last_definition_.size() ? last_definition_[num] : kNowhere;
}

void Document::repair() {
  repaired_ = true;
  table_.clear();
  trailer_ = Trailer{};
  encrypt_decided_ = false;
  streams_.clear();
  cached_bytes_ = 0;
  scan_file();

  std::vector<uint64_t> defined_at;  // where each entry's definition sits
  for (const Definition& d : definitions_) {
    Entry e;
    e.type = Entry::InFile;
    e.where = d.at;
    e.gen = d.gen;
    if (!set_entry(d.num, e, true)) {
      report_.warn("object " + std::to_string(d.num) + ": numbered beyond what the file can hold, skipped", true);
      continue;
    }
    if (defined_at.size() < table_.size()) defined_at.resize(table_.size());
    defined_at[d.num] = d.at;
  }
  auto trailers = found_trailers_;
  std::sort(trailers.begin(), trailers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& t : trailers) absorb_trailer(t.second, true);
  decide_encryption();
  open_security();  // object streams may be encrypted

  // Objects in object streams, unless a later direct definition replaced them.
  for (const Definition& d : definitions_) {
    if (!d.object_stream) continue;
    auto s = object_stream(d.num, 0);
    if (!s) continue;
    for (size_t i = 0; i < s->members.size(); ++i) {
      uint32_t member = s->members[i].num;
      if (member == 0 || member == d.num) continue;
      if (member < table_.size() && table_[member].type == Entry::InFile && defined_at[member] > d.at) continue;
      Entry e;
      e.type = Entry::InStream;
      e.where = d.num;
      e.index = static_cast<uint32_t>(i);
      if (!set_entry(member, e, true)) continue;
      if (defined_at.size() < table_.size()) defined_at.resize(table_.size());
      defined_at[member] = d.at;
    }
  }
  if (!root_is_catalog()) find_catalog();
}

// The last catalog with a page tree, else the last catalog: the writer
// rebuilds a missing page tree.
void Document::find_catalog() {
  trailer_.root = Token{};
  Token without_pages;
  Object obj;
  for (uint32_t num = 1; num < table_.size(); ++num) {
    uint32_t gen = table_[num].type == Entry::InFile ? table_[num].gen : 0;
    if (!load(num, gen, obj, 0, true)) continue;
    size_t type = dict_find(obj.value, "Type");
    if (type == npos || !is_name(obj.value[type], "Catalog")) continue;
    Token ref{Tok::Ref, "", num, gen};
    (dict_find(obj.value, "Pages") != npos ? trailer_.root : without_pages) = ref;
  }
  if (trailer_.root.kind != Tok::Ref) trailer_.root = without_pages;
}

}  // namespace quorvel

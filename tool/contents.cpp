// Cutting a damaged content stream back to its last whole operator.
#include "contents.h"

#include <algorithm>
#include <array>

#include "filters.h"
#include "lexer.h"
#include "parser.h"
#include "xref_table.h"

namespace quorvel {

namespace {

bool is_operator(std::string_view word) {
  static constexpr std::array<std::string_view, 73> kOperators = {
      "b",  "B",  "b*", "B*", "BDC", "BI", "BMC", "BT", "BX", "c",  "cm", "CS", "cs",  "d",  "d0",
      "d1", "Do", "DP", "EI", "EMC", "ET", "EX",  "f",  "F",  "f*", "G",  "g",  "gs",  "h",  "i",
      "ID", "j",  "J",  "K",  "k",   "l",  "m",   "M",  "MP", "n",  "q",  "Q",  "re",  "RG", "rg",
      "ri", "s",  "S",  "SC", "sc",  "SCN", "scn", "sh", "T*", "Tc", "Td", "TD", "Tf",  "Tj", "TJ",
      "TL", "Tm", "Tr", "Ts", "Tw",  "Tz", "v",   "w",  "W",  "W*", "y",  "'",  "\""};
  return std::find(kOperators.begin(), kOperators.end(), word) != kOperators.end();
}

// Where the "EI" closing the inline image whose data starts at from ends;
// npos when the content ends first. Like readers, takes the first "EI"
// with white space before it and a delimiter after it.
size_t inline_image_end(std::string_view content, size_t from) {
  for (size_t at = content.find("EI", from); at != std::string_view::npos; at = content.find("EI", at + 1)) {
    if (at + 2 >= content.size()) return std::string_view::npos;
    if (at >= from && at > 0 && is_space(static_cast<unsigned char>(content[at - 1])) &&
        !is_regular(static_cast<unsigned char>(content[at + 2])))
      return at + 2;
  }
  return std::string_view::npos;
}

}  // namespace

size_t end_of_whole_operators(std::string_view content) {
  Lexer lexer(content);
  size_t whole = 0;
  int depth = 0, compatibility = 0;
  bool in_image = false;  // between BI and ID: the image's keys and values
  for (;;) {
    const Token t = lexer.next();
    // A token that touches the end may be cut: "T" of "Tj", "12" of "120".
    if (t.kind == Tok::Eof || t.kind == Tok::Bad || lexer.pos() >= content.size()) return whole;
    if (t.kind == Tok::ArrayOpen || t.kind == Tok::DictOpen) {
      if (++depth > static_cast<int>(kMaxDepth)) return whole;
    } else if (t.kind == Tok::ArrayClose || t.kind == Tok::DictClose) {
      if (--depth < 0) return whole;
    } else if (t.kind == Tok::Keyword) {
      if (depth > 0) return whole;
      if (in_image) {
        if (t.text != "ID") return whole;
        // One white-space byte, then the image's data.
        const size_t end = inline_image_end(content, lexer.pos() + 1);
        if (end == std::string_view::npos) return whole;
        lexer.seek(end);
        whole = end;
        in_image = false;
        continue;
      }
      if (!is_operator(t.text) && compatibility == 0) return whole;
      if (t.text == "ID" || t.text == "EI") return whole;
      if (t.text == "BI") {
        in_image = true;
        continue;
      }
      if (t.text == "BX") ++compatibility;
      if (t.text == "EX" && compatibility > 0) --compatibility;
      whole = lexer.pos();
    }
  }
}

// By the keys that reading one needs, never by /Type alone: a content
// stream may carry any /Type (a copy keeps a damaged one), but none of
// these.
std::string_view structural_stream(const std::vector<Token>& v) {
  const size_t widths = dict_find(v, "W");
  if (widths != npos && v[widths].kind == Tok::ArrayOpen && dict_find(v, "Size") != npos)
    return "a cross-reference stream";
  const size_t count = dict_find(v, "N"), first = dict_find(v, "First");
  if (count != npos && first != npos && v[count].kind == Tok::Int && v[first].kind == Tok::Int)
    return "an object stream";
  return {};
}

ContentCheck check_content(const Object& stream, size_t limit) {
  ContentCheck check;
  // No bytes at all are empty content under any filter: nothing is lost.
  if (stream.data.empty()) return check;
  std::string content;
  if (decode_readable(stream, content, limit, &check.decoded, &check.sure) != Readable::Damaged) return check;
  check.damaged = true;
  check.kept = end_of_whole_operators(content);
  check.sure = std::min(check.sure, check.kept);
  content.resize(check.kept);
  check.data = deflate_parts({content});
  return check;
}

void ContentWatch::note_contents(const std::vector<Token>& v, std::string_view key) {
  const size_t value = dict_find(v, key);
  if (value == npos) return;
  for (size_t i = value, end = skip_value(v, value); i < end; ++i)
    if (v[i].kind == Tok::Ref && v[i].num > 0 && v[i].num <= kMaxObjectNumber)
      contents_.insert(static_cast<uint32_t>(v[i].num));
}

void ContentWatch::note_glyphs(uint32_t num, const Object& obj) {
  const auto& v = obj.value;
  if (obj.is_stream || v.empty()) return;
  // An array of content streams, or a /CharProcs dictionary given apart.
  if (contents_.count(num) && (v[0].kind == Tok::ArrayOpen || v[0].kind == Tok::DictOpen)) {
    for (const Token& t : v)
      if (t.kind == Tok::Ref && t.num > 0 && t.num <= kMaxObjectNumber) contents_.insert(static_cast<uint32_t>(t.num));
    return;
  }
  const size_t subtype = dict_find(v, "Subtype");
  if (subtype != npos && is_name(v[subtype], "Type3")) note_contents(v, "CharProcs");
}

bool ContentWatch::is_content(uint32_t num, const std::vector<Token>& v) const {
  if (contents_.count(num)) return true;
  const size_t subtype = dict_find(v, "Subtype"), pattern = dict_find(v, "PatternType");
  return (subtype != npos && is_name(v[subtype], "Form")) || (pattern != npos && int_at(v, pattern, 0) == 1);
}

// A content stream whose filters break off keeps the part that decodes, up
// to its last whole operator, compressed again. Inflating every content
// stream costs time (a fifth of the copy of a file that is mostly text):
// plain Flate is checked only once the file has shown damage elsewhere,
// unless told to check all; other filter chains are rare, and always
// checked. Stream data of an external file, and data already told of as
// emptied, are left as they are.
ContentCheck ContentWatch::check_if_content(uint32_t num, const Object& obj, bool shows_damage) {
  const auto& v = obj.value;
  if (obj.emptied || !is_content(num, v)) return {};
  if (const std::string_view what = structural_stream(v); !what.empty() && contents_.count(num))
    return instead_of_structure(num, what);
  if (dict_find(v, "F") != npos) return {};
  if (!checks_all_ && is_plain_flate(obj) && !shows_damage) return {};
  if (budget_ == 0) return {};
  ContentCheck content = check_content(obj, static_cast<size_t>(std::min<uint64_t>(kMaxContent, budget_)));
  budget_ -= std::min<uint64_t>(budget_, content.decoded);
  if (!content.damaged) return content;
  ++cut_;
  const std::string name = "object " + std::to_string(num) + ": content stream damaged ";
  if (content.kept == 0)
    report_.warn(name + "from its start; nothing of it is readable, written empty", true);
  else
    report_.warn(name + "after byte " + std::to_string(content.kept) + "; the readable part kept" +
                     unsure_end(content),
                 true);
  return content;
}

// Past damage, Flate and LZW data may yield wrong bytes before they break
// off, which may pass for operators: the kept bytes after the last sure
// one are told as unsure rather than dropped, since most damage breaks
// them off at once, and a stream of one deflate block would keep nothing.
std::string ContentWatch::unsure_end(const ContentCheck& content) {
  if (content.sure >= content.kept) return {};
  return (content.sure == 0 ? std::string(", though its last bytes may be wrong")
                            : ", though its bytes after byte " + std::to_string(content.sure) + " may be wrong") +
         ", decoded where the damage was found";
}

// A page names a stream that the file's structure uses, which draws
// nothing: the number of a page's content stream was damaged. Its data,
// binary, would be read as operators.
ContentCheck ContentWatch::instead_of_structure(uint32_t num, std::string_view what) {
  ContentCheck content;
  content.structural = true;
  report_.warn("object " + std::to_string(num) + ": " + std::string(what) +
               " named as content, which it cannot be; written as an empty content stream",
               true);
  return content;
}

void ContentWatch::sum_up() const {
  if (cut_ == 1)
    report_.sum_up("1 content stream is damaged: only its readable first part is kept, what the rest drew is lost");
  else if (cut_)
    report_.sum_up(std::to_string(cut_) +
                   " content streams are damaged: only their readable first parts are kept, what the rest drew "
                   "is lost");
}

}  // namespace quorvel

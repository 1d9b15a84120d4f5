// Cutting a damaged content stream back to its last whole operator.
#include "contents.h"

#include <algorithm>
#include <array>

#include "filters.h"
#include "lexer.h"
#include "parser.h"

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

ContentCheck check_content(const Object& stream, size_t limit) {
  ContentCheck check;
  std::string content;
  if (decode_readable(stream, content, limit, &check.decoded) != Readable::Damaged) return check;
  check.damaged = true;
  check.kept = end_of_whole_operators(content);
  content.resize(check.kept);
  check.data = deflate_parts({content});
  return check;
}

}  // namespace quorvel

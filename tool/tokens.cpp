// Token helpers every room uses: keywords, names as readers compare them,
// and walks over a parsed value's run of tokens.
#include "tokens.h"

namespace quorvel {

bool is_structural_keyword(const Token& t) {
  if (t.kind != Tok::Keyword) return false;
  for (std::string_view w : {"endobj", "stream", "endstream", "obj", "xref", "trailer", "startxref"})
    if (t.text == w) return true;
  return false;
}

size_t skip_container(const std::vector<Token>& v, size_t i) {
  if (i >= v.size()) return v.size();
  size_t depth = 0;
  for (; i < v.size(); ++i) {
    Tok k = v[i].kind;
    if (k == Tok::DictOpen || k == Tok::ArrayOpen) ++depth;
    else if ((k == Tok::DictClose || k == Tok::ArrayClose) && --depth == 0) return i + 1;
  }
  return v.size();
}

namespace {

// Names may spell a byte as #xx: the byte of name at i, moving i past its
// spelling.
unsigned char next_name_byte(std::string_view name, size_t& i) {
  const unsigned char c = name[i++];
  if (c != '#' || i + 1 >= name.size()) return c;
  const int high = hex_value(name[i]), low = hex_value(name[i + 1]);
  if (high < 0 || low < 0) return c;
  i += 2;
  return static_cast<unsigned char>(high * 16 + low);
}

// "/Type" and "/Typ#65" are the same key.
bool name_equals(std::string_view name, std::string_view key) {
  size_t j = 0;
  for (size_t i = 1; i < name.size(); ++j)
    if (j >= key.size() || static_cast<unsigned char>(key[j]) != next_name_byte(name, i)) return false;
  return j == key.size();
}

}  // namespace

std::string name_bytes(std::string_view name) {
  std::string s;
  for (size_t i = 1; i < name.size();) s += static_cast<char>(next_name_byte(name, i));
  return s;
}

bool is_name(const Token& t, std::string_view name) {
  return t.kind == Tok::Name && name_equals(t.text, name);
}

size_t dict_find(const std::vector<Token>& v, std::string_view key, size_t dict) {
  if (dict >= v.size() || v[dict].kind != Tok::DictOpen) return npos;
  for (const DictEntry& e : DictEntries(v, dict))
    if (v[e.key()].kind == Tok::Name && name_equals(v[e.key()].text, key)) return e.value();
  return npos;
}

}  // namespace quorvel

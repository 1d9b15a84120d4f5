// Token helpers every room uses: keywords, names as readers compare them,
// and walks over a parsed value's run of tokens.
#include "tokens.h"

namespace quorvel {

bool is_keyword(const Token& t, std::string_view word) {
  return t.kind == Tok::Keyword && t.text == word;
}

bool is_structural_keyword(const Token& t) {
  if (t.kind != Tok::Keyword) return false;
  for (std::string_view w : {"endobj", "stream", "endstream", "obj", "xref", "trailer", "startxref"})
    if (t.text == w) return true;
  return false;
}

size_t skip_value(const std::vector<Token>& v, size_t i) {
  if (i >= v.size()) return v.size();
  if (v[i].kind != Tok::DictOpen && v[i].kind != Tok::ArrayOpen) return i + 1;
  size_t depth = 0;
  for (; i < v.size(); ++i) {
    Tok k = v[i].kind;
    if (k == Tok::DictOpen || k == Tok::ArrayOpen) ++depth;
    else if ((k == Tok::DictClose || k == Tok::ArrayClose) && --depth == 0) return i + 1;
  }
  return v.size();
}

// A name as its bytes, with #xx spellings decoded.
std::string name_bytes(std::string_view name) {
  std::string s;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] == '#' && i + 2 < name.size() && hex_value(name[i + 1]) >= 0 && hex_value(name[i + 2]) >= 0) {
      s += static_cast<char>(hex_value(name[i + 1]) * 16 + hex_value(name[i + 2]));
      i += 2;
    } else {
      s += name[i];
    }
  }
  return s;
}

// Names may spell a byte as #xx; "/Type" and "/Typ#65" are the same key.
static bool name_equals(std::string_view name, std::string_view key) {
  size_t j = 0;
  for (size_t i = 1; i < name.size(); ++i, ++j) {
    unsigned char c = name[i];
    if (c == '#' && i + 2 < name.size() && hex_value(name[i + 1]) >= 0 && hex_value(name[i + 2]) >= 0) {
      c = static_cast<unsigned char>(hex_value(name[i + 1]) * 16 + hex_value(name[i + 2]));
      i += 2;
    }
    if (j >= key.size() || static_cast<unsigned char>(key[j]) != c) return false;
  }
  return j == key.size();
}

bool is_name(const Token& t, std::string_view name) {
  return t.kind == Tok::Name && name_equals(t.text, name);
}

size_t dict_find(const std::vector<Token>& v, std::string_view key, size_t dict) {
  if (dict >= v.size() || v[dict].kind != Tok::DictOpen) return npos;
  size_t i = dict + 1;
  while (i + 1 < v.size() && v[i].kind != Tok::DictClose) {
    size_t value = i + 1;
    if (v[i].kind == Tok::Name && name_equals(v[i].text, key)) return value;
    i = skip_value(v, value);
  }
  return npos;
}

}  // namespace quorvel

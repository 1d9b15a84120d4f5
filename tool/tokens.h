// Tokens of the PDF file syntax, and what every room that reads them needs:
// the classes of bytes, names compared as readers compare them, and walks
// over a parsed value's run of tokens.
//
// An object is kept as a flat, well-formed run of tokens (containers as
// open/close pairs) whose text points into the input, so parsing copies no
// bytes and writing is a walk over the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {

enum class Tok : uint8_t {
  Eof, Null, True, False, Int, Real, String, HexString, Name, Ref,
  ArrayOpen, ArrayClose, DictOpen, DictClose, Keyword, Bad
};

struct Token {
  Token() = default;
  Token(Tok k, std::string_view t = {}, int64_t n = 0, uint32_t g = 0) : text(t), num(n), gen(g), kind(k) {}

  // Widest first, so that a token takes 32 bytes rather than 40: objects
  // hold tokens by the million (an array of numbers, one per number).
  std::string_view text;  // bytes as they stand in the input
  int64_t num = 0;        // value of an Int; object number of a Ref; for a
                          // String, 1 when its parentheses do not balance
  uint32_t gen = 0;       // generation of a Ref
  Tok kind = Tok::Eof;
};

inline bool is_space(unsigned char c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}
inline bool is_delimiter(unsigned char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' ||
         c == ']' || c == '{' || c == '}' || c == '/' || c == '%';
}
inline bool is_regular(unsigned char c) { return !is_space(c) && !is_delimiter(c); }
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
// The value of a hexadecimal digit, either case; -1 for any other byte.
inline int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool is_keyword(const Token& t, std::string_view word) { return t.kind == Tok::Keyword && t.text == word; }
// A name as its bytes, with #xx spellings decoded and without the "/".
std::string name_bytes(std::string_view name);
// A Name token whose name (without the slash) is name.
bool is_name(const Token& t, std::string_view name);
bool is_structural_keyword(const Token& t);

// Index just past the array or dictionary that starts at index i of a
// well-formed run.
size_t skip_container(const std::vector<Token>& v, size_t i);
// Index just past the value that starts at index i of a well-formed run.
// Walks over a dictionary ask this of every value: the common value, no
// container, costs no call.
inline size_t skip_value(const std::vector<Token>& v, size_t i) {
  if (i < v.size() && v[i].kind != Tok::DictOpen && v[i].kind != Tok::ArrayOpen) return i + 1;
  return skip_container(v, i);
}
// Index of the value stored under key in the dictionary that starts at
// index dict; npos when absent or when dict is no dictionary.
size_t dict_find(const std::vector<Token>& v, std::string_view key, size_t dict = 0);
constexpr size_t npos = static_cast<size_t>(-1);

// One entry of a dictionary, met walking it: its key at key(), its value
// from key() + 1 up to end(), which is found only when asked for.
class DictEntry {
 public:
  DictEntry(const std::vector<Token>& v, size_t key) : v_(&v), key_(key) {}
  size_t key() const { return key_; }
  size_t value() const { return key_ + 1; }
  size_t end() const {
    if (end_ == npos) end_ = skip_value(*v_, key_ + 1);
    return end_;
  }

 private:
  friend class DictEntries;
  const std::vector<Token>* v_;
  size_t key_;
  mutable size_t end_ = npos;
};

// The entries of the dictionary that starts at index dict, for a range-for:
// `for (const DictEntry& e : DictEntries(v, dict))`. The walk stops at the
// dictionary's ">>", or at a key left without a value by the run's end.
class DictEntries {
 public:
  DictEntries(const std::vector<Token>& v, size_t dict = 0) : v_(v), dict_(dict) {}

  struct End {};
  class Iterator {
   public:
    explicit Iterator(DictEntry at) : at_(at) {}
    const DictEntry& operator*() const { return at_; }
    Iterator& operator++() {
      at_ = DictEntry(*at_.v_, at_.end());
      return *this;
    }
    bool operator!=(End) const {
      const std::vector<Token>& v = *at_.v_;
      return at_.key_ + 1 < v.size() && v[at_.key_].kind != Tok::DictClose;
    }

   private:
    DictEntry at_;
  };
  Iterator begin() const { return Iterator(DictEntry(v_, dict_ + 1)); }
  End end() const { return {}; }

 private:
  const std::vector<Token>& v_;
  size_t dict_;
};

// The items of the array that starts at index array, each as the index
// where it starts, for a range-for: `for (size_t i : ArrayItems(v, array))`.
class ArrayItems {
 public:
  ArrayItems(const std::vector<Token>& v, size_t array) : v_(v), first_(array + 1), close_(skip_value(v, array) - 1) {}
  // The same for an array whose extent, its "[" and just past its "]", is known.
  ArrayItems(const std::vector<Token>& v, std::pair<size_t, size_t> extent)
      : v_(v), first_(extent.first + 1), close_(extent.second - 1) {}

  class Iterator {
   public:
    Iterator(const std::vector<Token>& v, size_t at) : v_(&v), at_(at) {}
    size_t operator*() const { return at_; }
    Iterator& operator++() {
      at_ = skip_value(*v_, at_);
      return *this;
    }
    bool operator!=(const Iterator& close) const { return at_ < close.at_; }

   private:
    const std::vector<Token>* v_;
    size_t at_;
  };
  Iterator begin() const { return Iterator(v_, first_); }
  Iterator end() const { return Iterator(v_, close_); }

 private:
  const std::vector<Token>& v_;
  size_t first_;
  size_t close_;  // index of the "]"
};

// The integer at index i, or fallback when there is none.
inline int64_t int_at(const std::vector<Token>& v, size_t i, int64_t fallback) {
  return i < v.size() && v[i].kind == Tok::Int ? v[i].num : fallback;
}

}  // namespace quorvel

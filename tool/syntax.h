// Tokens and objects of the PDF file syntax.
//
// An object is kept as a flat, well-formed run of tokens (containers as
// open/close pairs) whose text points into the input, so parsing copies no
// bytes and writing is a walk over the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// Where the literal strings of one buffer end. An unclosed "(" runs to the
// end of the buffer, and a file full of them, each lexed on its own, would
// cost quadratic time; so scanning strings one by one is allowed only until
// the shared allowance is spent, after which every parenthesis of the buffer
// is matched in one pass and the ends of long strings are kept, within a
// budget tied to the buffer's size, for looking up. Both ways give the same
// ends: the allowance bounds work, never what is kept.
class StringEnds {
 public:
  explicit StringEnds(uint64_t* allowance = nullptr) : allowance_(allowance) {}
  // Just past the ")" closing the string opened at open; npos when the
  // string never closes.
  size_t end_of(std::string_view data, size_t open);
  bool matched() const { return matched_; }
  // Once matched: whether an "endobj" that closes an object lies wholly
  // within [start, end).
  bool object_end_within(size_t start, size_t end) const;

 private:
  void match_all(std::string_view data);
  // Records the string opened last, now closed just before end.
  void keep_end(std::vector<size_t>& open, size_t end, size_t budget);
  // Past the index's budget: the end of the string opened at open, as a
  // scan from there finds it, found through depths_.
  size_t end_by_depth(std::string_view data, size_t open);

  uint64_t* allowance_;
  bool matched_ = false;
  bool whole_ = true;  // every string's end is in ends_ or short
  std::vector<std::pair<size_t, size_t>> ends_;  // open, end; sorted by open
  std::vector<size_t> object_ends_;  // where each "endobj" closing an object starts
  // Once past the budget, made on first need: how deep in parentheses the
  // buffer is, block by block, so that finding where a string ends costs a
  // walk of two blocks and of a tree of their least depths, not of the
  // string.
  struct Depths {
    std::vector<int64_t> start;   // by block: the depth before its first byte
    std::vector<bool> escaped;    // by block: its first byte escaped by a "\" before it
    std::vector<int64_t> least;   // a tree of the least depth after any byte of each block
    size_t leaves = 0;            // where the tree's leaves begin
  };
  std::unique_ptr<Depths> depths_;
};

// What the lexer and parser changed to read a damaged value as valid syntax,
// counted by kind, so that whoever knows which object was read can tell.
struct Mends {
  uint32_t cut_too_deep = 0;      // nesting past kMaxDepth: the rest cut off
  uint32_t bad_tokens = 0;        // a bad token or stray keyword read as null
  uint32_t keys_dropped = 0;      // a key that is no name, dropped with its value
  uint32_t values_missing = 0;    // a key without a value, given null
  uint32_t strings_ended = 0;     // a "(" never closed, ended at its first ")"
  uint32_t strings_unclosed = 0;  // a "(" never closed, with no ")" after it
  uint32_t stray_dicts = 0;       // a "<<" where a key belongs, its keys taken as the outer ones

  bool any() const {
    return cut_too_deep || bad_tokens || keys_dropped || values_missing || strings_ended || strings_unclosed ||
           stray_dicts;
  }
  // Whether something of the value is gone, rather than read another way.
  bool lost() const { return cut_too_deep || bad_tokens || keys_dropped || strings_unclosed; }
  // Whether bad tokens alone make something of the value gone: each is a
  // null where it stood, which a repair may fill again.
  bool lost_to_bad_tokens_alone() const { return bad_tokens && !cut_too_deep && !keys_dropped && !strings_unclosed; }
  // "1 bad token read as null, 2 keys that are no names dropped".
  std::string describe() const;
};

class Lexer {
 public:
  // ends, when given, answers where literal strings end (see StringEnds).
  explicit Lexer(std::string_view data, size_t pos = 0, StringEnds* ends = nullptr)
      : data_(data), pos_(pos), ends_(ends) {}
  Token next();
  size_t pos() const { return pos_; }
  void seek(size_t pos) { pos_ = pos; }
  std::string_view data() const { return data_; }
  // From here on a string whose "(" never closes, or closes only past the
  // end of its object, is mended and counted in mends; without, it runs on
  // as far as its parentheses say, which a scan of the file needs.
  void mend_into(Mends* mends) { mends_ = mends; }
  // Whether something read so far ran on to the end of the data: a string
  // that never closed in it, even where it was mended to end earlier. Read
  // through a window, that means the window was too small to tell.
  bool ran_to_end() const { return ran_to_end_ || pos_ >= data_.size(); }

 private:
  void skip_space_and_comments();
  Token literal_string();
  Token hex_string();
  bool swallows_object_end(size_t start, size_t end) const;
  Token unbalanced_string(size_t start);
  // Where the first "endobj" from from on starts; npos when none does.
  size_t next_endobj(size_t from);
  Token regular_run();
  std::string_view from(size_t start) const { return data_.substr(start, pos_ - start); }

  std::string_view data_;
  size_t pos_;
  StringEnds* ends_;
  Mends* mends_ = nullptr;
  bool ran_to_end_ = false;
  size_t endobj_from_ = std::string_view::npos;  // the last search for "endobj": from where
  size_t endobj_at_ = std::string_view::npos;    // and what it found
};

// Nesting deeper than this is treated as damage, not data.
constexpr size_t kMaxDepth = 200;

// Reads one value, joining "N G R" into references, closing what damage left
// open, and dropping non-name dictionary keys, so that the result always
// writes back as valid syntax.
class Parser {
 public:
  // mends, when given, counts what was changed to read the value, and lets
  // the lexer mend unbalanced strings.
  explicit Parser(Lexer& lexer, Mends* mends = nullptr) : lexer_(lexer), mends_(mends) {
    if (mends) lexer.mend_into(mends);
  }
  // Appends one value to out; false when none starts here (end of input or a
  // structural keyword such as "endobj").
  bool parse(std::vector<Token>& out);
  // Reads one value as parse() would, keeping only its first token; for
  // finding where a value ends without paying for its tokens. tokens, when
  // given, gets at least as many as parse() would give.
  bool skim(Token& first, size_t* tokens = nullptr);
  // The token after the value, going through what parse() looked ahead at.
  Token next();

 private:
  struct Frame {
    Tok kind;
    size_t start;
    size_t count;
    bool discard;
    bool merged;  // a stray "<<": its keys belong to the dictionary around it
  };
  void count(uint32_t Mends::*what) {
    if (mends_) ++(mends_->*what);
  }
  Token take();
  void push_back(const Token& t);
  bool joins_reference(const Token& first, Token& ref);
  void close_frame(std::vector<Frame>& stack, std::vector<Token>& out);
  void keep(std::vector<Token>& out, size_t begin, const Token& t);

  Lexer& lexer_;
  Mends* mends_;
  bool skim_ = false;
  size_t skimmed_ = 0;
  Token ahead_[3];
  int ahead_count_ = 0;
};

bool is_keyword(const Token& t, std::string_view word);
// A name as its bytes, with #xx spellings decoded and without the "/".
std::string name_bytes(std::string_view name);
// A Name token whose name (without the slash) is name.
bool is_name(const Token& t, std::string_view name);
bool is_structural_keyword(const Token& t);

// Index just past the value that starts at index i of a well-formed run.
size_t skip_value(const std::vector<Token>& v, size_t i);
// Index of the value stored under key in the dictionary that starts at
// index dict; npos when absent or when dict is no dictionary.
size_t dict_find(const std::vector<Token>& v, std::string_view key, size_t dict = 0);
constexpr size_t npos = static_cast<size_t>(-1);

// The integer at index i, or fallback when there is none.
inline int64_t int_at(const std::vector<Token>& v, size_t i, int64_t fallback) {
  return i < v.size() && v[i].kind == Tok::Int ? v[i].num : fallback;
}

}  // namespace quorvel

// Reads one value from the lexer's tokens as a well-formed run, mending
// damage so that the value always writes back as valid syntax.
#pragma once

#include <cstddef>
#include <vector>

#include "lexer.h"
#include "mends.h"
#include "tokens.h"

namespace quorvel {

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
  bool cut_ = false;  // closing what the end of the text left open
  size_t skimmed_ = 0;
  Token ahead_[3];
  int ahead_count_ = 0;
};

}  // namespace quorvel

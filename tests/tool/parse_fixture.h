// The tokens of one value, as the tool's lexer and parser read it.
#pragma once

#include <string_view>
#include <vector>

#include "syntax.h"

// Tokens point into input, which must outlive them.
inline std::vector<quorvel::Token> parsed(std::string_view input) {
  quorvel::Lexer lexer(input);
  quorvel::Parser parser(lexer);
  std::vector<quorvel::Token> v;
  parser.parse(v);
  return v;
}

#include <gtest/gtest.h>

#include <string>

#include "syntax.h"

using namespace quorvel;

namespace {

// One value as text, references shown as R(num,gen), to compare with a table.
std::string parse_to_text(std::string_view input, Token* after = nullptr) {
  Lexer lexer(input);
  Parser parser(lexer);
  std::vector<Token> v;
  if (!parser.parse(v)) return "<none>";
  if (after) *after = parser.next();
  std::string s;
  for (const Token& t : v) {
    if (!s.empty()) s += ' ';
    if (t.kind == Tok::Ref) s += "R(" + std::to_string(t.num) + "," + std::to_string(t.gen) + ")";
    else s += std::string(t.text);
  }
  return s;
}

TEST(Lexer, ClassifiesTokens) {
  struct Case {
    const char* input;
    Tok kind;
    const char* text;
  } cases[] = {
      {"  % comment\n /Name#20x rest", Tok::Name, "/Name#20x"},
      {"(a(b)c\\)) tail", Tok::String, "(a(b)c\\))"},
      {"<61 62> tail", Tok::HexString, "<61 62>"},
      {"<6z>", Tok::Bad, "<6z"},
      {"(never closed", Tok::Bad, "(never closed"},
      {"-.5]", Tok::Real, "-.5"},
      {"+17 ", Tok::Int, "+17"},
      {"1.2.3", Tok::Keyword, "1.2.3"},
      {"12abc", Tok::Keyword, "12abc"},
      {"null", Tok::Null, "null"},
      {"<<", Tok::DictOpen, "<<"},
      {">", Tok::Bad, ">"},
      {"", Tok::Eof, ""},
  };
  for (const auto& c : cases) {
    Lexer lexer(c.input);
    Token t = lexer.next();
    EXPECT_EQ(t.kind, c.kind) << c.input;
    EXPECT_EQ(t.text, c.text) << c.input;
  }
}

TEST(Lexer, IntegerValuesSaturateInsteadOfOverflowing) {
  Lexer lexer("-42 99999999999999999999999999");
  EXPECT_EQ(lexer.next().num, -42);
  EXPECT_GT(lexer.next().num, int64_t(1) << 58);
}

TEST(Lexer, StringsEndAlikeWhetherScannedOrMatchedOnceTheAllowanceIsSpent) {
  const std::string text = "(short) (nested (inner) \\) \\( end) (this one is long) ((unclosed (x) ( )";
  std::vector<std::pair<Tok, std::string>> plain;
  for (Lexer lexer(text); plain.empty() || plain.back().first != Tok::Eof;) {
    Token t = lexer.next();
    plain.emplace_back(t.kind, std::string(t.text));
  }
  for (uint64_t allowance : {uint64_t(0), uint64_t(12), uint64_t(1) << 40}) {
    StringEnds ends(&allowance);
    Lexer lexer(text, 0, &ends);
    for (const auto& [kind, spelled] : plain) {
      Token t = lexer.next();
      EXPECT_EQ(t.kind, kind) << spelled;
      EXPECT_EQ(t.text, spelled);
    }
  }
  uint64_t spent = 0;
  StringEnds ends(&spent);
  Lexer inner(text, text.find("(inner"), &ends);
  EXPECT_EQ(inner.next().text, "(inner)") << "a string opened inside another one";
  EXPECT_TRUE(ends.matched());
}

TEST(Parser, NormalisesDamageIntoValidSyntax) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"<</A 1 0 R/B[1 2 0 R]>>", "<< /A R(1,0) /B [ 1 R(2,0) ] >>"},
      {"[1 2]", "[ 1 2 ]"},
      {"<</A 1 /B 2 /A [3] /#42 4>>", "<< /A [ 3 ] /#42 4 >>"},
      {"<</A <</C 1 /C 2>> /A 3>>", "<< /A 3 >>"},
      {"[<</C 1 /C 2>> <</C 3>>]", "[ << /C 2 >> << /C 3 >> ]"},
      {"[1 -2 R]", "[ 1 -2 null ]"},
      {"<< /A [1 2", "<< /A [ 1 2 ] >>"},
      {"<< /A >>", "<< /A null >>"},
      {"<< 1 /A 2 >>", "<< /A 2 >>"},
      {"<< [1 <</X 1>>] /A 2 >>", "<< /A 2 >>"},
      {"<< /A [1 >>", "<< /A [ 1 ] >>"},
      {"] [1 foo 2]", "[ 1 null 2 ]"},
      {"[(open", "[ null ]"},
      {"<< /A 1 endobj", "<< /A 1 >>"},
      {"42", "42"},
      {"7 0 R", "R(7,0)"},
      {"endobj", "<none>"},
      {"", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_to_text(c.input), c.expected) << c.input;
}

// With a report channel, every change made to read a damaged value is
// counted, and strings and stray "<<" are read as a reader would.
TEST(Parser, CountsWhatItMendsAndKeepsWhatFollowsAnUnbalancedString) {
  struct Case {
    const char* input;
    const char* expected;
    const char* told;
  } cases[] = {
      {"<< /A 1 >>", "<< /A 1 >>", ""},
      {"[1 foo 2 >]", "[ 1 null 2 null ]", "2 bad tokens read as null"},
      {"<< 1 /A 2 >>", "<< /A 2 >>", "a key that is no name dropped with its value"},
      {"<< /A >>", "<< /A null >>", "a key without a value given null"},
      {"<< /A (one ( two) /B (kept) >>\nendobj\n2 0 obj (x) endobj", "<< /A (one ( two) /B (kept) >>",
       "a string whose \"(\" never closes ended at its first \")\""},
      {"<< /A (one (two) endobj\n2 0 obj (x)) >>", "<< /A (one (two) >>",
       "a string whose \"(\" never closes ended at its first \")\""},
      {"<< /A (one ( two /B 1 >>\nendobj\n(x)", "<< /A null >>", "a string that never closes read as null"},
      {"<< /A (endobj) /B (text: endobj 1 0 R) >>\nendobj\n2 0 obj (x) endobj", "<< /A (endobj) /B (text: endobj 1 0 R) >>",
       ""},
      {"<< /Type /Page << /MediaBox [0 0 9 9] >> /Rotate 90 >>", "<< /Type /Page /MediaBox [ 0 0 9 9 ] /Rotate 90 >>",
       "a stray \"<<\" whose keys were taken as the dictionary's own"},
      {"<< << /Type /Page >> >>", "<< /Type /Page >>", "a stray \"<<\" whose keys were taken as the dictionary's own"},
  };
  // Scanned string by string, or answered by the index of string ends
  // once the allowance for scanning is spent: read alike either way.
  for (const auto& c : cases) {
    for (int indexed : {0, 1, 2}) {
      uint64_t allowance = indexed == 1 ? 0 : uint64_t(1) << 40;
      StringEnds ends(&allowance);
      Lexer lexer(c.input, 0, indexed ? &ends : nullptr);
      Mends mends;
      Parser parser(lexer, &mends);
      std::vector<Token> v;
      ASSERT_TRUE(parser.parse(v)) << c.input;
      std::string s;
      for (const Token& t : v) s += (s.empty() ? "" : " ") + std::string(t.text);
      EXPECT_EQ(s, c.expected) << c.input << " indexed " << indexed;
      EXPECT_EQ(mends.describe(), c.told) << c.input << " indexed " << indexed;
    }
  }
  std::string deep(300, '[');
  Lexer lexer(deep);
  Mends mends;
  Parser parser(lexer, &mends);
  std::vector<Token> v;
  parser.parse(v);
  EXPECT_EQ(mends.describe(), "nested too deep, the rest cut off");
}

TEST(Parser, LeavesTheFollowingKeywordForTheCaller) {
  Token after;
  EXPECT_EQ(parse_to_text("<< /Length 3 >> stream\nabc", &after), "<< /Length 3 >>");
  EXPECT_TRUE(is_keyword(after, "stream"));
  EXPECT_EQ(parse_to_text("5 endobj", &after), "5");
  EXPECT_TRUE(is_keyword(after, "endobj"));
}

TEST(Parser, DeepNestingIsCutOffNotFollowed) {
  std::string deep(1000000, '[');
  Lexer lexer(deep);
  Parser parser(lexer);
  std::vector<Token> v;
  ASSERT_TRUE(parser.parse(v));
  EXPECT_EQ(v.size(), 2 * kMaxDepth);
  EXPECT_EQ(skip_value(v, 0), v.size());
}

TEST(Dictionary, FindsKeysAtTopLevelOnly) {
  Lexer lexer("<< /Inner << /Length 1 >> /Ty#70e /Page /Length 9 >>");
  Parser parser(lexer);
  std::vector<Token> v;
  ASSERT_TRUE(parser.parse(v));
  size_t length = dict_find(v, "Length");
  ASSERT_NE(length, npos);
  EXPECT_EQ(v[length].num, 9);
  size_t type = dict_find(v, "Type");
  ASSERT_NE(type, npos);
  EXPECT_TRUE(is_name(v[type], "Page"));
  EXPECT_EQ(dict_find(v, "Missing"), npos);
  size_t inner = dict_find(v, "Length", 2);
  ASSERT_NE(inner, npos);
  EXPECT_EQ(v[inner].num, 1);
  EXPECT_EQ(dict_find(v, "Length", 1), npos);  // a name, not a dictionary
}

}  // namespace

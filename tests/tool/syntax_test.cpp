/*
 * Feeds small PDF values, well formed and damaged, to the lexer and the parser, and then to the
 * helpers that search and edit parsed dictionaries. A parsed value is a flat vector of tokens in
 * which containers are an opening and a closing token around their contents, so a position inside
 * a value is an index into that vector. The lookups return such indexes, npos when nothing is
 * found, and any edit that changes the vector's length makes earlier ones stale. Most tests walk a
 * table of inputs and compare the tokens, joined as text, with the spelling expected.
 */
#include <gtest/gtest.h>

#include <string>

#include "dict_edits.h"
#include "pages.h"
#include "parse_fixture.h"
#include "syntax.h"

using namespace quorvel;

namespace {

// One value as text, references shown as R(num,gen), to compare with a table.
std::string parse_to_text(std::string_view input, Token* after = nullptr) {
  Lexer lexer(input);
  Parser parser(lexer);
  std::vector<Token> v;
  if (!parser.parse(v)) return "<none>";
  // Asked of the parser, not of the lexer: telling "5 endobj" from a reference such as "5 0 R"
  // takes reading past the 5, and what was read ahead must still come out next.
  if (after) *after = parser.next();
  std::string s;
  for (const Token& t : v) {
    if (!s.empty()) s += ' ';
    // A whole reference is one token that carries both numbers, so "/A 1 0 R" gives two tokens and
    // prints as "/A R(1,0)".
    if (t.kind == Tok::Ref) s += "R(" + std::to_string(t.num) + "," + std::to_string(t.gen) + ")";
    else s += std::string(t.text);
  }
  return s;
}

// Only the first token of each input is checked; what stands after it shows where the token must
// stop. The text stays as spelled: "#20" is not decoded, the escaped ")" keeps its backslash, and
// "1.2.3" or "12abc" become keywords, not numbers cut short.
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
      {">>", Tok::DictClose, ">>"},
      {"[]", Tok::ArrayOpen, "["},
      {"]", Tok::ArrayClose, "]"},
      {"/A/B", Tok::Name, "/A"},
      {"/", Tok::Name, "/"},
      {"true)", Tok::True, "true"},
      {"R ", Tok::Keyword, "R"},
      {">", Tok::Bad, ">"},
      {")", Tok::Bad, ")"},
      {"{", Tok::Bad, "{"},
      {"", Tok::Eof, ""},
  };
  for (const auto& c : cases) {
    Lexer lexer(c.input);
    Token t = lexer.next();
    EXPECT_EQ(t.kind, c.kind) << c.input;
    EXPECT_EQ(t.text, c.text) << c.input;
  }
}

// "(one ( two) x" opens two parentheses and closes one, so the search for its end reaches the end
// of the data. That has to be told with mending on as well, although the mended string itself ends
// earlier.
TEST(Lexer, TellsWhenAStringRanToTheEndOfTheData) {
  struct Case {
    const char* input;
    bool mended;
    bool ran_to_end;
  } cases[] = {
      {"(closed) x", false, false},
      {"(never closed", false, true},
      {"(one ( two) x", false, true},
      {"(one ( two) x", true, true},
  };
  for (const auto& c : cases) {
    Lexer lexer(c.input);
    Mends mends;
    if (c.mended) lexer.mend_into(&mends);
    lexer.next();
    EXPECT_EQ(lexer.ran_to_end(), c.ran_to_end) << c.input << " mended " << c.mended;
  }
}

TEST(Lexer, IntegerValuesSaturateInsteadOfOverflowing) {
  Lexer lexer("-42 99999999999999999999999999");
  // The calls depend on their order, as each one takes the next number from the same lexer.
  EXPECT_EQ(lexer.next().num, -42);
  // The second number has more digits than int64_t can hold. Only a lower bound of 2^58 is asked
  // for, so the exact value it saturates at stays free to change.
  EXPECT_GT(lexer.next().num, int64_t(1) << 58);
}

TEST(Lexer, StringsEndAlikeWhetherScannedOrMatchedOnceTheAllowanceIsSpent) {
  // Covers escaped parentheses, which do not count, and a tail that never closes: from
  // "((unclosed" on, four are opened and two closed.
  const std::string text = "(short) (nested (inner) \\) \\( end) (this one is long) ((unclosed (x) ( )";
  std::vector<std::pair<Tok, std::string>> plain;
  // The reference run has no StringEnds, so every string is scanned. The Eof token is kept in the
  // list too, which makes the later runs prove that they end at the same place.
  for (Lexer lexer(text); plain.empty() || plain.back().first != Tok::Eof;) {
    Token t = lexer.next();
    plain.emplace_back(t.kind, std::string(t.text));
  }
  // With 0 the allowance is spent before the first string, 12 is less than the text's length, and
  // 2^40 is far more than this text can use. The loop variable is a copy, so each pass starts with
  // its full allowance.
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
  // Starts the lexer in the middle of "(nested (inner) ...)". The end found must be that of the
  // parenthesis at this position, not that of the outer string around it.
  Lexer inner(text, text.find("(inner"), &ends);
  EXPECT_EQ(inner.next().text, "(inner)") << "a string opened inside another one";
  // Makes sure the answer came from matching; with scanning alone the check above would pass
  // without testing it.
  EXPECT_TRUE(ends.matched());
}

// Values read from damaged input, as parsed without a report channel.
struct ParseCase {
  const char* input;
  const char* expected;
};
// A repeated key keeps its last value, and keys are compared decoded: "/#42" spells "/B", so "/B
// 2" gives way to "/#42 4". What is no name where a key is due is dropped whole, even an array
// with a dictionary in it, while a bad item in an array becomes null so that the items after it
// keep their positions. Containers still open at the end are closed.
const ParseCase kParseCases[] = {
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
      {"< /A 1 >>", "<< /A 1 >>"},
      {"42", "42"},
      {"7 0 R", "R(7,0)"},
      {"endobj", "<none>"},
      {"", "<none>"},
};

TEST(Parser, NormalisesDamageIntoValidSyntax) {
  for (const auto& c : kParseCases) EXPECT_EQ(parse_to_text(c.input), c.expected) << c.input;
}

// Skimming must end where parsing ends, or a reader that skims to find
// where values end would cut the next one wrong.
TEST(Parser, SkimEndsWhereParseEndsAndCountsNoFewerTokens) {
  for (const auto& c : kParseCases) {
    // Where the value is complete, "/After" is the token both must find next. Where the input is
    // cut short, as in "<< /A [1 2", it becomes part of the open value, and both must still stop
    // at the same place.
    const std::string input = std::string(c.input) + " /After";
    // Each parser gets a lexer of its own, since reading moves the lexer forward.
    Lexer parsed_lexer(input), skimmed_lexer(input);
    Parser parser(parsed_lexer), skimmer(skimmed_lexer);
    std::vector<Token> v;
    Token first;
    size_t tokens = 0;
    const bool parsed = parser.parse(v);
    ASSERT_EQ(skimmer.skim(first, &tokens), parsed) << c.input;
    if (parsed) {
      EXPECT_EQ(first.text, v[0].text) << c.input;
      // The count must be an upper bound for what parsing yields. Parsing can drop tokens, as with
      // repeated keys, but also add them: "<< /A >>" is spelled with three and parsed into four,
      // the null included.
      EXPECT_GE(tokens, v.size()) << c.input;
    }
    EXPECT_EQ(skimmer.next().text, parser.next().text) << c.input;
  }
}

// With a report channel, every change made to read a damaged value is
// counted, and strings and stray "<<" are read as a reader would.
TEST(Parser, CountsWhatItMendsAndKeepsWhatFollowsAnUnbalancedString) {
  // A string holding "endobj" is kept whole if it closes properly. In "(one (two) endobj 2 0 obj
  // (x))" the parentheses balance only across two objects, so the string ends at its first ")"
  // instead; with no ")" before "endobj" it is read as null.
  struct Case {
    const char* input;
    const char* expected;
    // What the mends describe afterwards, empty for input that needed none; a sound value must not
    // be reported as repaired.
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
      {"< /Type /Page /Rotate 90 >>", "<< /Type /Page /Rotate 90 >>", "a \"<\" before a name read as \"<<\""},
      {"<< /AP <\n/N 1 0 R >> /ID <0a 1B> >>", "<< /AP << /N 1 0 R >> /ID <0a 1B> >>",
       "a \"<\" before a name read as \"<<\""},
  };
  // Scanned string by string, or answered by the index of string ends
  // once the allowance for scanning is spent: read alike either way.
  for (const auto& c : cases) {
    for (int indexed : {0, 1, 2}) {
      // 0 runs without an index, 1 with an index whose allowance is spent from the start, and 2
      // with an index and an allowance too large to run out here.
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
  // Separate from the table because only the report matters here: 300 open brackets exceed the
  // depth the parser follows, and the cut must be told.
  std::string deep(300, '[');
  Lexer lexer(deep);
  Mends mends;
  Parser parser(lexer, &mends);
  std::vector<Token> v;
  parser.parse(v);
  EXPECT_EQ(mends.describe(), "nested too deep, the rest cut off");
}

// Stream data begins right after its keyword, so the parser must stop at the end of the dictionary
// and hand "stream" on unread. The same goes for "endobj" after a number, where it has to look
// ahead for a reference.
TEST(Parser, LeavesTheFollowingKeywordForTheCaller) {
  Token after;
  EXPECT_EQ(parse_to_text("<< /Length 3 >> stream\nabc", &after), "<< /Length 3 >>");
  EXPECT_TRUE(is_keyword(after, "stream"));
  EXPECT_EQ(parse_to_text("5 endobj", &after), "5");
  EXPECT_TRUE(is_keyword(after, "endobj"));
}

TEST(Parser, DeepNestingIsCutOffNotFollowed) {
  // A million levels, so that a parser which recursed into each one would exhaust the stack.
  std::string deep(1000000, '[');
  Lexer lexer(deep);
  Parser parser(lexer);
  std::vector<Token> v;
  ASSERT_TRUE(parser.parse(v));
  // Each bracket followed gets a closing one: a limit of 3 would give "[[[]]]", six tokens. The
  // result is balanced, which is why skipping the value at 0 lands exactly at the end.
  EXPECT_EQ(v.size(), 2 * kMaxDepth);
  EXPECT_EQ(skip_value(v, 0), v.size());
}

// A "#" counts as an escape only with two hex digits after it; otherwise it stands for itself, so
// "/A#2g" keeps all its characters.
TEST(Names, DecodeOnlyWholeHashSpellings) {
  struct Case {
    const char* spelled;
    const char* bytes;
  } cases[] = {
      {"/Type", "Type"}, {"/Typ#65", "Type"}, {"/#41#62", "Ab"}, {"/A#20B", "A B"}, {"/A#2", "A#2"},
      {"/A#", "A#"},     {"/A#zz", "A#zz"},   {"/A#2g", "A#2g"}, {"/", ""},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.bytes;
    EXPECT_EQ(name_bytes(c.spelled), bytes) << c.spelled;
    const Token name(Tok::Name, c.spelled);
    EXPECT_TRUE(is_name(name, bytes)) << c.spelled;
    EXPECT_FALSE(is_name(name, bytes + "x")) << c.spelled;
    // Together with the longer name above, this catches a comparison that stops at the shorter
    // length. The empty name is left out because size() - 1 would wrap around and substr would
    // return the empty name again, which does match.
    if (!bytes.empty()) EXPECT_FALSE(is_name(name, bytes.substr(0, bytes.size() - 1))) << c.spelled;
  }
  EXPECT_FALSE(is_name(Token(Tok::String, "(Type)"), "Type"));
}

// Each entry as "key:first token of the value:tokens in the value".
std::string entries_of(const std::vector<Token>& v, size_t dict = 0) {
  // end() is one past the value's last token, so "[1 [2]]" counts 6, brackets included. `dict` is
  // the index of the "<<" to walk, which lets a nested dictionary be listed on its own.
  std::string s;
  for (const DictEntry& e : DictEntries(v, dict))
    s += std::string(v[e.key()].text) + ":" + std::string(v[e.value()].text) + ":" +
         std::to_string(e.end() - e.value()) + " ";
  return s;
}

TEST(Dictionary, WalksEntriesWithTheirWholeValues) {
  const std::vector<Token> v = parsed("<< /A [1 [2]] /B << /C 3 /D [] >> /E 4 0 R /F () >>");
  EXPECT_EQ(entries_of(v), "/A:[:6 /B:<<:7 /E:4 0 R:1 /F:():1 ");
  EXPECT_EQ(entries_of(v, dict_find(v, "B")), "/C:3:1 /D:[:2 ");
  EXPECT_EQ(entries_of(parsed("<< >>")), "");
  // A run cut short after a key: the key without its value ends the walk.
  const std::vector<Token> cut = {Token(Tok::DictOpen, "<<"), Token(Tok::Name, "/A"), Token(Tok::Int, "1", 1),
                                  Token(Tok::Name, "/B")};
  EXPECT_EQ(entries_of(cut), "/A:1:1 ");
}

TEST(Array, WalksItemsByWhereEachStarts) {
  struct Case {
    const char* input;
    const char* items;
  } cases[] = {
      {"[1 [2 [3]] << /A [4] >> 5 0 R (s)]", "1 [ << 5 0 R (s) "},
      {"[]", ""},
      {"[[]]", "[ "},
  };
  for (const auto& c : cases) {
    const std::vector<Token> v = parsed(c.input);
    std::string items;
    // Each step yields the index where an item starts and skips the rest of it, so a nested array
    // shows up as a single "[".
    for (size_t i : ArrayItems(v, 0)) items += std::string(v[i].text) + " ";
    EXPECT_EQ(items, c.items) << c.input;
  }
  const std::vector<Token> v = parsed("<< /K [1 2] /L 3 >>");
  size_t count = 0;
  // Adds up the items' values, 1 + 2, rather than counting them; a walk that ran on past the
  // bracket could also take in the 3 of /L.
  for (size_t i : ArrayItems(v, dict_find(v, "K"))) count += static_cast<size_t>(v[i].num);
  EXPECT_EQ(count, 3u) << "the walk stops at the array's own \"]\"";
}

TEST(Dictionary, FindsKeysAtTopLevelOnly) {
  const std::vector<Token> v = parsed("<< /Inner << /Length 1 >> /Ty#70e /Page /Length 9 >>");
  // The inner /Length comes first in the token run, so a plain search through the tokens would
  // give 1 instead of 9.
  size_t length = dict_find(v, "Length");
  ASSERT_NE(length, npos);
  EXPECT_EQ(v[length].num, 9);
  size_t type = dict_find(v, "Type");
  ASSERT_NE(type, npos);
  EXPECT_TRUE(is_name(v[type], "Page"));
  EXPECT_EQ(dict_find(v, "Missing"), npos);
  // Token 0 is the outer "<<", 1 is /Inner and 2 the "<<" of its value, where this search starts.
  size_t inner = dict_find(v, "Length", 2);
  ASSERT_NE(inner, npos);
  EXPECT_EQ(v[inner].num, 1);
  EXPECT_EQ(dict_find(v, "Length", 1), npos);  // a name, not a dictionary
}

std::string joined(const std::vector<Token>& v) {
  std::string s;
  for (const Token& t : v) s += (s.empty() ? "" : " ") + std::string(t.text);
  return s;
}

// Each edit on the dictionaries it meets, keys found however spelled;
// what is no dictionary is left alone.
TEST(DictionaryEdits, ChangeOnlyTheEntryAskedFor) {
  using Edit = void (*)(std::vector<Token>&);
  // New entries go in right after "<<", and a key already there keeps its spelling. make_name
  // leaves "/Pa#67es" alone since it already spells /Pages, and only a bare reference gets
  // wrapped, never an array.
  const struct {
    const char* input;
    Edit edit;
    const char* expected;
  } cases[] = {
      {"<< /A 1 >>", [](std::vector<Token>& v) { set_name(v, "/Type", "/Page"); }, "<< /Type /Page /A 1 >>"},
      {"<< /Type << /X [1] >> /A 1 >>", [](std::vector<Token>& v) { set_name(v, "/Type", "/Page"); },
       "<< /Type /Page /A 1 >>"},
      {"<< /Type [/Pages] >>", [](std::vector<Token>& v) { make_name(v, "/Type", "/Pages"); }, "<< /Type /Pages >>"},
      {"<< /Ty#70e /Pa#67es >>", [](std::vector<Token>& v) { make_name(v, "/Type", "/Pages"); },
       "<< /Ty#70e /Pa#67es >>"},
      {"<< /Ty#70e /Pa#67es >>", [](std::vector<Token>& v) { set_name(v, "/Type", "/Page"); },
       "<< /Ty#70e /Page >>"},
      {"[/Type /Page]", [](std::vector<Token>& v) { set_name(v, "/Type", "/Pages"); }, "[ /Type /Page ]"},
      {"<< /Kids 4 0 R >>", [](std::vector<Token>& v) { add_if_absent(v, "/Count", Token{Tok::Int, "0"}); },
       "<< /Count 0 /Kids 4 0 R >>"},
      {"<< /Count 3 >>", [](std::vector<Token>& v) { add_if_absent(v, "/Count", Token{Tok::Int, "0"}); },
       "<< /Count 3 >>"},
      {"<< /Kids 4 0 R /A 1 >>", [](std::vector<Token>& v) { wrap_reference_in_array(v, "/Kids"); },
       "<< /Kids [ 4 0 R ] /A 1 >>"},
      {"<< /Kids [4 0 R] >>", [](std::vector<Token>& v) { wrap_reference_in_array(v, "/Kids"); },
       "<< /Kids [ 4 0 R ] >>"},
  };
  for (const auto& c : cases) {
    std::vector<Token> v = parsed(c.input);
    c.edit(v);
    EXPECT_EQ(joined(v), joined(parsed(c.expected))) << c.input;
  }
}

TEST(DictionaryEdits, ReplaceATokenByTheTokensOfAnotherValue) {
  std::vector<Token> v = parsed("<< /Kids 7 0 R /Count 2 >>");
  const std::vector<Token> array = parsed("[1 0 R 2 0 R]");
  // One token becomes four here, which shifts everything behind it, so /Count has to be looked up
  // again afterwards.
  replace_token(v, dict_find(v, "Kids"), array);
  EXPECT_EQ(joined(v), joined(parsed("<< /Kids [1 0 R 2 0 R] /Count 2 >>")));
  EXPECT_EQ(v[dict_find(v, "Count")].num, 2) << "the entries after it still pair their keys";
}

// Gathered edits are made in the order given, each finding its key anew,
// as a node of the page tree is repaired: counted, typed, its /Kids array
// spliced in for a reference, and a reference left alone no longer wrapped.
TEST(DictionaryEdits, GatheredEditsAreMadeInOrder) {
  std::vector<Token> v = parsed("<< /Kids 7 0 R /Type /Page >>");
  const std::vector<Token> array = parsed("[1 0 R 2 0 R]");
  // Gathering changes nothing in `v` until apply() runs.
  DictEdits edits;
  EXPECT_TRUE(edits.empty());
  edits.add_if_absent("/Count", Token{Tok::Int, "0"});
  edits.make_name("/Type", "/Pages");
  edits.replace_value("/Kids", array);
  // By the time this is applied the value is an array, so nothing is wrapped. The next edit names
  // a key that is not there, and must not add it.
  edits.wrap_reference_in_array("/Kids");
  edits.replace_value("/Missing", array);
  edits.apply(v);
  EXPECT_EQ(joined(v), joined(parsed("<< /Count 0 /Kids [1 0 R 2 0 R] /Type /Pages >>")));
}

// The keys read in one walk agree with those found one by one, however
// spelled or nested.
TEST(PageKeys, AgreeWithTheKeysFoundOneByOne) {
  const struct {
    const char* input;
    bool page;
  } cases[] = {
      {"<< /Type /Page /Contents [1 0 R 2 0 R] /MediaBox [0 0 1 1] >>", true},
      {"<< /Ty#70e /Pa#67e /Con#74ents 4 0 R >>", true},
      // Kids that list nothing make no node; a reference may name some.
      {"<< /Type /Page /Kids [] >>", true},
      {"<< /Type /Page /Kids null >>", true},
      {"<< /Type /Page /Kids [3 0 R] >>", false},
      {"<< /Type /Page /Kids 5 0 R >>", false},
      {"<< /Type /Pages /Kids 5 0 R /Count 1 >>", false},
      {"<< /Type /Pages /Kids << >> /Count [2] >>", false},
      {"<< /Type /Catalog /Pages << /Type /Pages >> >>", false},
      {"<< /Inner << /Type /Page >> (Type) /Page >>", false},
      {"<< /Type >>", false},
      {"[/Type /Page]", false},
  };
  for (const auto& c : cases) {
    const std::vector<Token> v = parsed(c.input);
    // Compared field by field with the single lookups, keys that are absent included, so the two
    // ways of reading a page cannot drift apart.
    const PageKeys keys = page_keys(v);
    EXPECT_EQ(keys.page(), c.page) << c.input;
    EXPECT_EQ(keys.page(), is_page(v)) << c.input;
    EXPECT_EQ(keys.kid_items, kids_of_page_tree_node(v)) << c.input;
    EXPECT_EQ(keys.content_items, array_at(v, dict_find(v, "Contents"))) << c.input;
    EXPECT_EQ(keys.count, dict_find(v, "Count")) << c.input;
    EXPECT_EQ(keys.media_box, dict_find(v, "MediaBox")) << c.input;
    const size_t pages = dict_find(v, "Pages");
    EXPECT_EQ(keys.pages, pages) << c.input;
    // The npos test has to come first, as most of these inputs have no /Pages and there would be
    // no token to look at.
    EXPECT_EQ(keys.pages_in_place, pages != npos && v[pages].kind == Tok::DictOpen) << c.input;
  }
}

}  // namespace

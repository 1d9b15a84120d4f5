// The reader's rooms on their own, without a Document: what each makes of a
// small file that shows the case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encryption.h"
#include "file_scan.h"
#include "findings.h"
#include "object_parser.h"
#include "object_streams.h"
#include "table_repair.h"
#include "trailer.h"
#include "xref_table.h"
#include "parse_fixture.h"
#include "pdf_fixture.h"

using namespace quorvel;

namespace {

// A file's rooms wired as a Document wires them, its table rebuilt from a
// scan; objects load from where the table says, as stored.
struct Rooms : ObjectSource {
  explicit Rooms(std::string file) : text(std::move(file)), source(text), table(text.size()) {
    {
      Findings::Scope finding_only(findings, Findings::Mode::Ignore);
      scan.run(source, 0, &strings, table.most_objects(), parser);
    }
    list_definitions(table, scan);
  }

  bool load(uint32_t num, uint32_t gen, Object& out, int depth, bool value_only) override {
    if (depth > kMaxResolveDepth || num >= table.size()) return false;
    const Entry& e = table[num];
    if (e.type == Entry::InStream) {
      auto s = streams.get(static_cast<uint32_t>(e.where), depth);
      Mends mends;
      return s && ObjectStreams::read_member(*s, num, e.index, out, mends);
    }
    return e.type == Entry::InFile && e.gen == gen && parser.parse_at(static_cast<size_t>(e.where), num, out, depth, value_only);
  }

  std::string text;
  Report report;
  Findings findings{report};
  ByteSource source;
  StringEnds strings;
  ObjectParser parser{source, strings, findings, *this};
  XrefTable table;
  FileScan scan;
  ObjectStreams streams{table, report, findings, *this};
};

Mends bad_tokens(uint32_t n) {
  Mends m;
  m.bad_tokens = n;
  return m;
}

}  // namespace

// What is kept about an object reaches the report only when told, once;
// mends in the modes that do not keep them are told at once or never.
TEST(Findings, KeptUntilToldAndToldOnce) {
  Report report;
  Findings findings(report);
  findings.keep(7, "object 7: one", true);
  findings.mends(8, bad_tokens(2));
  {
    Findings::Scope ignored(findings, Findings::Mode::Ignore);
    findings.mends(9, bad_tokens(1));
  }
  {
    Findings::Scope now(findings, Findings::Mode::TellNow);
    findings.mends(10, bad_tokens(1));
  }
  ASSERT_EQ(report.lines(), std::vector<std::string>{"object 10: damaged syntax read with a bad token read as null"});
  EXPECT_TRUE(findings.any());

  findings.tell(7);
  findings.tell(7);
  findings.tell(9);
  EXPECT_EQ(report.total(), 2u);
  EXPECT_EQ(report.lines()[1], "object 7: one");
  // A second parse of object 8 finds the same damage: no second line.
  findings.mends(8, bad_tokens(2));
  findings.tell(8);
  EXPECT_EQ(report.total(), 3u);
}

// Bad tokens read as null are a loss only past the nulls a repair filled.
TEST(Findings, NullsFilledAgainAreNoLoss) {
  struct Case {
    uint32_t bad, filled;
    bool lost;
  } cases[] = {{2, 0, true}, {2, 1, true}, {2, 2, false}, {2, 5, false}};
  for (const Case& c : cases) {
    Report report;
    Findings findings(report);
    findings.mends(4, bad_tokens(c.bad));
    findings.tell(4, c.filled);
    EXPECT_EQ(report.lost_content(), c.lost) << c.bad << " bad, " << c.filled << " filled";
  }
}

// The last reading of a stream decides its extent, which is told with each
// copy of it, and not where the copy writes no data of it.
TEST(Findings, StreamExtentOfTheLastReadingToldWithEachCopy) {
  Report report;
  Findings findings(report);
  findings.stream_extent(5, "stream /Length is wrong, data taken up to endstream", false);
  findings.tell(5, 0, false);
  EXPECT_EQ(report.total(), 0u);
  findings.tell(5);
  findings.tell(5);
  EXPECT_EQ(report.total(), 2u);
  EXPECT_EQ(report.lines()[0], "object 5: stream /Length is wrong, data taken up to endstream");
  EXPECT_EQ(findings.extents_told(), 2u);
  EXPECT_FALSE(findings.any()) << "an extent says nothing before its object reaches the copy";

  findings.stream_extent(5, nullptr, false);  // read again, sound this time
  findings.tell(5);
  findings.stream_extent(6, "stream data has no end of its own and would run into the next object, written empty",
                         true);
  {
    Findings::Scope scanning(findings, Findings::Mode::Ignore);
    findings.stream_extent(6, nullptr, false);
  }
  findings.tell(6);
  EXPECT_EQ(report.total(), 3u);
  EXPECT_TRUE(report.lost_content()) << "data written empty is lost";
}

// The parser tells what a stream's extent needed, object by object.
TEST(Findings, ParserTellsTheExtentItRepaired) {
  PdfFixture f;
  f.object(1, "<< /Length 99 >>\nstream\nabc\nendstream").object(2, "<< /Length 3 >>\nstream\nabc\nendstream");
  Rooms rooms(f.finish("/Root 1 0 R"));
  Object obj;
  ASSERT_TRUE(rooms.load(1, 0, obj, 0, false));
  ASSERT_TRUE(rooms.load(2, 0, obj, 0, false));
  rooms.findings.tell(1);
  rooms.findings.tell(2);
  EXPECT_EQ(rooms.report.lines(),
            std::vector<std::string>{"object 1: stream /Length is wrong, data taken up to endstream"});
}

// The newest definition of a number wins; an object stream's member yields
// to a direct definition after the stream, and wins over one before it.
TEST(TableRepair, NewestDefinitionWins) {
  const std::string members = "10 0 11 4 ";
  const std::string data = deflate(members + "(a) (b)");
  PdfFixture f;
  f.object(10, "(direct, before the stream)");
  f.object(6, "<< /Type /ObjStm /N 2 /First " + std::to_string(members.size()) + " /Filter /FlateDecode /Length " +
                  std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  f.object(11, "(direct, after the stream)");
  f.object(4, "(first)");
  f.object(4, "(second)");
  Rooms rooms(f.text);
  list_packed_members(rooms.table, rooms.scan, rooms.streams);
  struct Case {
    uint32_t num;
    uint8_t type;
    const char* value;
  } cases[] = {
      {4, Entry::InFile, "(second)"},
      {10, Entry::InStream, "(a)"},
      {11, Entry::InFile, "(direct, after the stream)"},
  };
  for (const Case& c : cases) {
    ASSERT_LT(c.num, rooms.table.size());
    EXPECT_EQ(rooms.table[c.num].type, c.type) << c.num;
    Object obj;
    ASSERT_TRUE(rooms.load(c.num, 0, obj, 0, false)) << c.num;
    EXPECT_EQ(obj.value[0].text, c.value) << c.num;
  }
}

TEST(TableRepair, FindsTheCatalog) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> objects;
    int named;     // what the trailer names, 0 for nothing
    int expected;  // 0 for none
  } cases[] = {
      {"the last catalog with pages",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {3, "<< /Type /Catalog >>"}, {4, "<< /Type /Catalog /Pages 2 0 R >>"}},
       0, 4},
      {"a catalog without pages rather than none", {{1, "<< /Type /Catalog >>"}}, 0, 1},
      {"a catalog typed so rather than what the trailer names",
       {{1, "<< /Pages 2 0 R >>"}, {5, "<< /Type /Catalog >>"}}, 1, 5},
      {"an untyped dictionary the trailer names", {{1, "<< /Pages 2 0 R >>"}}, 1, 1},
      {"never a page the trailer names", {{3, "<< /Type /Page /Parent 2 0 R >>"}}, 3, 0},
      {"nothing", {{2, "<< /Type /Pages /Kids [] /Count 0 >>"}}, 0, 0},
  };
  for (const Case& c : cases) {
    PdfFixture f;
    for (const auto& [num, body] : c.objects) f.object(num, body);
    Rooms rooms(f.text);
    const Token named = c.named ? Token{Tok::Ref, "", c.named, 0} : Token{};
    const Token found = find_catalog(rooms.table, rooms, named);
    if (c.expected == 0) {
      EXPECT_NE(found.kind, Tok::Ref) << c.what;
    } else {
      EXPECT_EQ(found.kind, Tok::Ref) << c.what;
      EXPECT_EQ(found.num, c.expected) << c.what;
    }
  }
}

TEST(Trailer, SettlesWhetherTheFileIsEncrypted) {
  struct Case {
    const char* what;
    std::string trailer;
    bool named_found;
    bool sound, encrypted;
  } cases[] = {
      {"a dictionary in place", "<< /Encrypt << /Filter /Standard >> >>", false, true, true},
      {"a reference to an object found", "<< /Encrypt 5 0 R >>", true, true, true},
      {"a reference to nothing", "<< /Encrypt 5 0 R >>", false, false, false},
      {"null", "<< /Encrypt null >>", false, true, false},
      {"no /Encrypt", "<< /Size 3 >>", false, true, false},
  };
  for (const Case& c : cases) {
    Lexer lexer(c.trailer);
    Parser parser(lexer);
    std::vector<Token> dict;
    ASSERT_TRUE(parser.parse(dict)) << c.what;
    Trailer t;
    t.absorb(dict, false);
    EXPECT_EQ(t.settle_encryption(c.named_found), c.sound) << c.what;
    EXPECT_EQ(t.encrypted, c.encrypted) << c.what;
    EXPECT_EQ(t.encrypt.empty(), !c.encrypted) << c.what;
  }
}

namespace {

// An RC4 dictionary that the empty password opens under kId.
const std::string kStandardEntries =
    "/Length 128 /O <566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5> /P -4 /R 3 "
    "/U <e21cc3d13b0faa9934db7d20f11e333e0122456a91bae5134273a6db134c87c4> /V 2";
const std::string kId = "/ID [<31415926535897932384626433832795> <31415926535897932384626433832795>]";

Trailer trailer_of(const std::string& entries) {
  static std::vector<std::string> texts;  // the tokens point here
  texts.push_back("<< " + entries + " >>");
  Lexer lexer(texts.back());
  Parser parser(lexer);
  std::vector<Token> dict;
  parser.parse(dict);
  Trailer t;
  t.absorb(dict, false);
  return t;
}

}  // namespace

// The values that decryption needs are read in from the objects they name;
// those objects are the dictionary's parts, stored in clear.
TEST(Encryption, ReadsNamedValuesInAndKnowsItsParts) {
  PdfFixture f;
  f.one_page().object(5, "<< /Filter 6 0 R " + kStandardEntries + " /Extra 7 0 R >>").object(6, "/Standard");
  f.object(7, "(kept a reference)");
  Rooms rooms(f.text);
  Encryption encryption(rooms.report, rooms.findings, rooms, rooms.parser);
  Trailer t = trailer_of("/Root 1 0 R /Encrypt 5 0 R " + kId);
  encryption.open(t, rooms.scan.definitions());
  ASSERT_NE(encryption.security(), nullptr);
  EXPECT_EQ(encryption.object(), 5u);
  EXPECT_EQ(encryption.parts(), (std::vector<uint32_t>{5, 6}));
  EXPECT_TRUE(encryption.is_part(6));
  EXPECT_FALSE(encryption.is_part(7)) << "only what decryption needs is read in";
  const auto& dict = encryption.dict();
  const size_t filter = dict_find(dict, "Filter");
  ASSERT_NE(filter, npos);
  EXPECT_TRUE(is_name(dict[filter], "Standard"));
  EXPECT_EQ(dict[dict_find(dict, "Extra")].kind, Tok::Ref);
}

TEST(Encryption, MissingDictionaryIsRefused) {
  PdfFixture f;
  f.one_page();
  Rooms rooms(f.text);
  Encryption encryption(rooms.report, rooms.findings, rooms, rooms.parser);
  Trailer t = trailer_of("/Root 1 0 R /Encrypt 9 0 R " + kId);
  EXPECT_THROW(encryption.open(t, rooms.scan.definitions()), Refused);
}

// A dictionary no trailer names applies where the file's first objects
// show them encrypted with it, not where they show them stored in clear;
// where they show neither, it applies since its key opens it, and that is
// told. Where it applies, that is a finding of the dictionary, told with it.
TEST(Encryption, UnnamedDictionaryAppliesWhereObjectsShowThemEncrypted) {
  const std::string dict = "<< /Filter /Standard " + kStandardEntries + " >>";
  const std::vector<Token> dict_tokens = parsed(dict);
  const Security key(dict_tokens, std::string("\x31\x41\x59\x26\x53\x58\x97\x93\x23\x84\x62\x64\x33\x83\x27\x95", 16));
  struct Case {
    const char* what;
    std::string content;  // the page's stream data
    bool applies;
    size_t told;  // before the dictionary's finding
  } cases[] = {
      {"Flate data as stored in clear", deflate("0 0 m 10 10 l S"), false, 0},
      {"Flate data encrypted", key.encrypt(deflate("0 0 m 10 10 l S"), 4, 0, Method::RC4), true, 0},
      {"bytes that inflate neither way", std::string("\x93\x11\xfe\x02\x81\x7f\x00\xc4\x19\x5a", 10), true, 1},
  };
  for (const Case& c : cases) {
    PdfFixture f;
    f.one_page("/Contents 4 0 R").stream(4, "/Filter /FlateDecode", c.content);
    f.object(5, dict);
    Rooms rooms(f.text);
    Encryption encryption(rooms.report, rooms.findings, rooms, rooms.parser);
    Trailer t = trailer_of(kId);
    t.name_encryption(unnamed_encryption(rooms.scan, rooms.table));
    ASSERT_FALSE(t.encrypt.empty()) << c.what;
    encryption.open(t, rooms.scan.definitions());
    EXPECT_EQ(encryption.security() != nullptr, c.applies) << c.what;
    EXPECT_EQ(t.encrypt.empty(), !c.applies) << c.what;
    EXPECT_EQ(rooms.report.total(), c.told) << c.what;
    rooms.findings.tell(5);
    EXPECT_EQ(rooms.report.total(), c.told + (c.applies ? 1u : 0u)) << c.what;
  }
}

// A trailer after the last object that names the catalog is the file's own:
// no dictionary it leaves unnamed applies.
TEST(Encryption, UnnamedDictionaryOnlyWhereTheTrailerIsLost) {
  PdfFixture f;
  f.one_page().object(5, "<< /Filter /Standard " + kStandardEntries + " >>");
  struct Case {
    const char* what;
    std::string file;
    bool found;
  } cases[] = {
      {"trailer lost", f.text, true},
      {"the file's own trailer", PdfFixture(f).finish("/Root 1 0 R"), false},
      {"a trailer without the catalog", f.text + "trailer\n<< /Size 6 >>\n", true},
  };
  for (const Case& c : cases) {
    Rooms rooms(c.file);
    const Token found = unnamed_encryption(rooms.scan, rooms.table);
    EXPECT_EQ(found.kind == Tok::Ref, c.found) << c.what;
    if (c.found) EXPECT_EQ(found.num, 5) << c.what;
  }
}

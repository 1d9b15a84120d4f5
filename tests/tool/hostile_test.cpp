// Files built to make the tool spend far more than their size: each must
// still give a copy, at a cost bounded by what the file really holds, and say
// what it could not read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "command.h"
#include "copy_fixture.h"
#include "document.h"
#include "filters.h"
#include "hostile_fixture.h"
#include "pdf_fixture.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string messages;
  size_t pages = 0;
  std::string output;
};

// The whole command, as a user runs it.
Outcome run_command(const std::string& pdf) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Named by process too: test binaries of two builds may run at once.
  fs::path dir = fs::temp_directory_path() /
                 ("quorvel-hostile-" + std::to_string(::getpid()) + "-" + test->name());
  fs::create_directories(dir);
  std::ofstream(dir / "in.pdf", std::ios::binary) << pdf;
  Outcome o;
  bool lost = false;
  ::testing::internal::CaptureStderr();
  o.status = run({"--verbose", (dir / "in.pdf").string(), "output", (dir / "out.pdf").string()}, lost);
  o.messages = ::testing::internal::GetCapturedStderr();
  std::smatch m;
  if (std::regex_search(o.messages, m, std::regex(R"(: (\d+) pages,)"))) o.pages = std::stoul(m[1]);
  std::ifstream in(dir / "out.pdf", std::ios::binary);
  o.output.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove_all(dir);
  return o;
}

// Decodes and copies pdf; returns how many object stream decodes that took.
size_t decodes_for_a_copy(std::string pdf) {
  Opened doc(std::move(pdf));
  CountingSink sink;
  write_copy(doc, sink);
  return doc->object_streams_decoded();
}

size_t occurrences(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(HostileInput, PredictorRowsLongerThanTheDataAreDamageNotAnAllocation) {
  Outcome o = run_command(hostile::huge_predictor_row());
  EXPECT_EQ(o.status, kOk);
  EXPECT_EQ(o.pages, 1u);
  EXPECT_NE(o.messages.find("object stream 4: predictor rows of 1073741824 bytes in 8 bytes of data"),
            std::string::npos)
      << o.messages;
  // The page that lived in the stream keeps its place as an empty page, not written as null.
  EXPECT_NE(o.messages.find("page 3 0 R cannot be read, its object is damaged; kept as an empty page"),
            std::string::npos);
}

TEST(HostileInput, PredictorParametersAreCheckedBeforeDecoding) {
  struct Case {
    const char* parms;
    size_t data;
    bool decodes;
  } cases[] = {
      {"/Columns 3", 8, true},                                   // two rows of 1 + 3
      {"/Columns 7", 8, true},                                   // one full row
      {"/Columns 8", 8, false},                                  // no room for the row's type byte
      {"/Colors 32 /BitsPerComponent 16 /Columns 4611686018427387904", 64, false},  // overflows
      {"/Colors 0 /Columns 3", 8, false},
      {"/BitsPerComponent 17 /Columns 3", 8, false},
      {"/Columns -1", 8, false},
  };
  for (const auto& c : cases) {
    Object s;
    std::string dict = "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 " + std::string(c.parms) + " >> >>";
    Lexer lexer(dict);
    Parser parser(lexer);
    ASSERT_TRUE(parser.parse(s.value));
    std::string encoded = deflate(std::string(c.data, '\1'));
    s.data = encoded;
    std::string out, why;
    EXPECT_EQ(decode_stream(s, out, 1 << 20, &why), c.decodes) << c.parms;
    EXPECT_EQ(why.empty(), c.decodes) << c.parms << ": " << why;
  }
}

TEST(HostileInput, EachObjectStreamIsDecodedOnceWhateverTheVisitingOrder) {
  // Eight streams of 33 MB each, more than the tool ever kept decoded at once.
  std::string pdf = hostile::interleaved_object_streams(8, 4, size_t(33) << 20);
  EXPECT_EQ(decodes_for_a_copy(pdf), 8u);
  Outcome o = run_command(pdf);
  EXPECT_EQ(o.status, kOk);
  EXPECT_EQ(o.pages, 32u);
  EXPECT_EQ(o.messages.find("warning"), std::string::npos) << o.messages;
}

TEST(HostileInput, ObjectStreamPastTheCapIsDecodedOnlyAsFarAsItsObjectsAndOnce) {
  // The pages come first, then zeros past the cap: the pages are read.
  std::string pdf = hostile::object_stream_past_the_cap(300, kMaxDecoded);
  EXPECT_EQ(decodes_for_a_copy(pdf), 1u);
  Outcome o = run_command(pdf);
  EXPECT_EQ(o.status, kOk);
  EXPECT_EQ(o.pages, 300u);
  EXPECT_EQ(o.messages.find("warning"), std::string::npos) << o.messages;

  // The header places the pages past the cap: nothing is read, once.
  pdf = hostile::object_stream_past_the_cap(300, kMaxDecoded, true);
  EXPECT_EQ(decodes_for_a_copy(pdf), 1u);
  o = run_command(pdf);
  EXPECT_EQ(o.status, kOk);
  EXPECT_EQ(o.pages, 300u) << "each keeps its place as an empty page";
  EXPECT_NE(o.messages.find("object stream 303: object 3 has an offset outside the stream; left out"), std::string::npos)
      << o.messages;
  EXPECT_NE(o.messages.find("more like these"), std::string::npos) << "one line for each lost page, capped";
  EXPECT_NE(o.messages.find("300 of 300 pages are empty: damage left nothing of their page object"),
            std::string::npos);
}

TEST(HostileInput, PageListedManyTimesSharesItsLargeValues) {
  const int listings = 500;
  const std::string note(20000, 'x');
  std::string pdf = hostile::one_page_listed_many_times(listings, note.size());
  Outcome o = run_command(pdf);
  EXPECT_EQ(o.status, kOk);
  EXPECT_EQ(o.pages, size_t(listings)) << "every listing stays a page";
  EXPECT_EQ(occurrences(o.output, note), 1u) << "the page's string, written once and never lost";
  EXPECT_LT(o.output.size(), 2 * pdf.size() + 300 * listings);

  Opened copy(o.output);
  EXPECT_FALSE(copy->repaired());
  Object page;
  ASSERT_TRUE(copy->load(3, 0, page));
  size_t shared = dict_find(page.value, "PieceInfo");
  ASSERT_NE(shared, npos);
  EXPECT_EQ(page.value[shared].kind, Tok::Ref);
}

// A page listed thousands of times costs the same per listing however wide
// it is: its further listings share its values and carry only page keys,
// its own keys stay on it once, and the copy stays in proportion.
TEST(HostileInput, PageListedManyTimesCostsLittlePerListing) {
  struct Case {
    const char* what;
    std::string pdf;
    int listings;
    std::string kept_once;
  } cases[] = {
      {"wide dictionary", hostile::wide_page_listed_many_times(20000, 500, false), 20000,
       "(value of entry number 499)"},
      {"wide dictionary, compact", hostile::wide_page_listed_many_times(20000, 500, true), 20000, ""},
      {"100,000 annotation references", hostile::annotated_page_listed_many_times(1000, 100000), 1000, "(note)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = run_command(c.pdf);
    EXPECT_EQ(o.status, kOk);
    EXPECT_EQ(o.pages, size_t(c.listings)) << "every listing stays a page";
    EXPECT_LE(o.output.size(), 20 * c.pdf.size() + (1 << 20));
    if (!c.kept_once.empty()) EXPECT_EQ(occurrences(o.output, c.kept_once), 1u);

    Opened copy(o.output);
    EXPECT_FALSE(copy->repaired());
    Object catalog, tree, page;
    ASSERT_TRUE(copy->load(1, 0, catalog));
    const Token pages = catalog.value[dict_find(catalog.value, "Pages")];
    ASSERT_TRUE(copy->load(uint32_t(pages.num), 0, tree));
    const size_t kids = dict_find(tree.value, "Kids");
    ASSERT_TRUE(copy->load(uint32_t(tree.value[kids + c.listings / 2].num), 0, page)) << "a further listing";
    EXPECT_NE(tree.value[kids + 1].num, tree.value[kids + c.listings / 2].num);
    for (const char* key : {"Type", "Parent", "MediaBox"}) EXPECT_NE(dict_find(page.value, key), npos) << key;
    const size_t annots = dict_find(page.value, "Annots");
    if (annots != npos) EXPECT_EQ(page.value[annots].kind, Tok::Ref) << "the array is shared";
    const size_t rotate = dict_find(page.value, "Rotate");
    if (c.kept_once.empty()) EXPECT_EQ(int_at(page.value, rotate, 0), 90);
  }
  Outcome o = run_command(hostile::wide_page_listed_many_times(3, 2, false));
  EXPECT_NE(o.messages.find("object 3: page listed more than once; its further listings share its values and "
                            "leave out its 2 keys that pages do not define, kept on the page itself"),
            std::string::npos)
      << o.messages;
}

}  // namespace

// An encryption dictionary whose crypt filters name one object ten times,
// which names itself ten times: read in at every level, that is 10^4 copies
// of it. Each object is read in once.
TEST(HostileInput, EncryptionDictionaryNamingOneObjectManyTimesIsReadInOnce) {
  std::string tens;
  for (int i = 0; i < 10; ++i) tens += "6 0 R ";
  PdfFixture f;
  f.one_page();
  f.object(5, "<< /Filter /Standard /V 4 /R 4 /Length 128 /O <00> /U <00> /P -4 /CF 6 0 R >>");
  f.object(6, "[" + tens + "]");
  Report doc_report;
  Document doc(f.finish("/Root 1 0 R /Encrypt 5 0 R /ID [<00> <00>]"), doc_report);
  try {
    doc.open();
  } catch (const Refused&) {
    // Its keys are not real; what matters is what was read in first.
  }
  EXPECT_LT(doc.encrypt_dict().size(), 100u);
}

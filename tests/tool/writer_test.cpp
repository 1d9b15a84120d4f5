// The copy as a whole: what it holds and how it is numbered, its header,
// the output file it is written to, and objects the input's table lists
// wrongly or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "copy_fixture.h"
#include "pdf_fixture.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

using WriterTest = CopyTest;

PdfFixture sample() {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /Version /1.6 /Missing 40 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 9 0 R >>");
  f.object(5, "(unreachable)");
  f.object(6, "<< /Title (info) >>");
  f.object(8, "14");
  f.object(9, "<< /Length 8 0 R >>\nstream\nBT /F1 9 Tf ET\nendstream");
  return f;
}

}  // namespace

TEST_F(WriterTest, WritesReachableObjectsRenumberedWithDirectLengths) {
  Summary s;
  std::string out = rewrite(sample().finish("/Root 1 0 R /Info 6 0 R /ID [<0102><0304>]"), &s);
  EXPECT_EQ(out.substr(0, 9), "%PDF-1.6\n");
  EXPECT_EQ(out.find("unreachable"), std::string::npos);
  EXPECT_NE(out.find("/ID [<0102><0304>]"), std::string::npos);
  EXPECT_NE(out.find("/Missing null"), std::string::npos);
  EXPECT_NE(out.find("/Length 14>>\nstream\nBT /F1 9 Tf ET\nendstream"), std::string::npos);
  EXPECT_EQ(s.pages, 2u);

  // The copy reads back cleanly, numbered 1..n in order, everything present.
  Opened copy(out);
  EXPECT_FALSE(copy->repaired());
  ASSERT_EQ(copy->trailer().root.num, 1);
  ASSERT_EQ(copy->trailer().info.kind, Tok::Ref);
  EXPECT_EQ(copy->table_size(), s.objects + 1);
  Object o;
  for (uint32_t n = 1; n <= s.objects; ++n) EXPECT_TRUE(copy->load(n, 0, o)) << n;
  ASSERT_TRUE(copy->load(1, 0, o));
  Token pages = o.value[dict_find(o.value, "Pages")];
  ASSERT_TRUE(copy->load(static_cast<uint32_t>(pages.num), 0, o));
  size_t kids = dict_find(o.value, "Kids");
  ASSERT_NE(kids, npos);
  EXPECT_NE(o.value[kids + 1].num, o.value[kids + 2].num) << "a page listed twice gets its own copy";
}

TEST_F(WriterTest, HeaderVersionWinsWhenNewerThanTheCatalogs) {
  PdfFixture f;
  f.text = "%PDF-1.7\n";
  f.object(1, "<< /Type /Catalog /Pages 9 0 R /Version /1.4 >>");
  EXPECT_EQ(rewrite(f.finish("/Root 1 0 R")).substr(0, 9), "%PDF-1.7\n");
}

TEST_F(WriterTest, FindsAnObjectWhoseOffsetTurnsOutWrongWhileWriting) {
  PdfFixture f = sample();
  std::string file = f.finish("/Root 1 0 R");
  // Object 9's entry points at object 8: only loading it shows the damage.
  char wrong[16], right[16];
  std::snprintf(right, sizeof right, "%010zu", f.offsets[9]);
  std::snprintf(wrong, sizeof wrong, "%010zu", f.offsets[8]);
  file.replace(file.rfind(right), 10, wrong);
  Summary s;
  std::string out = rewrite(file, &s);
  EXPECT_GE(s.repairs, 1u);
  EXPECT_NE(out.find("BT /F1 9 Tf ET"), std::string::npos);
  EXPECT_EQ(out.find("obj\n", out.rfind("%%EOF")), std::string::npos);
  Opened copy(out);
  EXPECT_FALSE(copy->repaired());
}

TEST_F(WriterTest, OutputReplacesTheTargetOnlyOnCommit) {
  fs::path target = dir_ / "output.pdf";
  std::ofstream(target) << "old";
  auto read = [&] {
    std::ifstream in(target);
    std::string s;
    std::getline(in, s);
    return s;
  };
  {
    AtomicOutput out(target);
    out.write("half");
  }
  EXPECT_EQ(read(), "old");
  {
    AtomicOutput out(target);
    out.write("new");
    EXPECT_EQ(out.offset(), 3u);
    out.commit();
  }
  EXPECT_EQ(read(), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file left";
  EXPECT_THROW(AtomicOutput(dir_ / "no such dir" / "x.pdf"), std::runtime_error);
}

// A table one entry short, or listing an object under another generation,
// must not turn the page's contents into null; a reference to what the file
// holds nowhere still becomes null, but is named.
TEST_F(WriterTest, ObjectsTheTableDoesNotListAreTakenFromTheFile) {
  struct Case {
    const char* what;
    int gen;          // of object 4 as the file defines it and the page names it
    bool listed;      // whether the table has an entry for object 4
    const char* warning;
  } cases[] = {
      {"table one entry short", 0, false,
       "object 4 0: missing from the cross-reference table; taken from where the file defines it"},
      {"listed under another generation", 1, true,
       "object 4 1: the cross-reference table lists it as generation 0; taken as the file defines it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFixture f;
    f.one_page("/Contents 4 " + std::to_string(c.gen) + " R /Annots [9 0 R]");
    f.stream(4, "", kContent);
    if (c.gen) f.text.replace(f.offsets[4], 7, "4 1 obj");
    if (!c.listed) f.offsets.erase(4);
    Report report;
    std::string out = rewrite(f.finish("/Root 1 0 R"), nullptr, &report);
    EXPECT_NE(out.find(kContent), std::string::npos);
    // In whichever order the copy reaches the two objects.
    std::vector<std::string> told = report.lines(),
                             expected = {c.warning, "object 3: 9 0 R names no object in the file, written as null"};
    std::sort(told.begin(), told.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(told, expected);
    EXPECT_TRUE(report.lost_content()) << "the input lacks the annotation; the user must hear of it";
    Opened copy(out);
    EXPECT_EQ(page_content(copy), kContent);
  }
}

// An object the table lists in use that is neither where it says nor
// anywhere else is lost, and told so, though a reference to it is null as
// to an object the table marks free; that one an update deleted, and it is
// null untold (see the look-alike tests).
TEST_F(WriterTest, AReferenceToAnObjectListedInUseButAbsentIsTold) {
  PdfFixture f;
  f.one_page("/Annots [4 0 R]").object(4, "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] >>");
  std::string file = f.finish("/Root 1 0 R");
  file.replace(f.offsets[4], 7, "% gone ");
  Report report;
  rewrite(file, nullptr, &report);
  EXPECT_NE(std::find(report.lines().begin(), report.lines().end(),
                      "object 4: unreadable, written as null"),
            report.lines().end())
      << ::testing::PrintToString(report.lines());
  EXPECT_TRUE(report.lost_content());
}

TEST_F(WriterTest, TrailerEntriesWrittenInPlaceAreKept) {
  PdfFixture f;
  f.one_page().object(4, "(checksum object)");
  Report report;
  std::string out = rewrite(
      f.finish("/Root 1 0 R /Info << /Title (in the trailer) >> /DocChecksum /0123ABCD /Extra [4 0 R]"), nullptr,
      &report);
  Opened copy(out);
  EXPECT_EQ(info_title(copy), "(in the trailer)");
  EXPECT_NE(out.find("/DocChecksum/0123ABCD"), std::string::npos) << out.substr(out.rfind("trailer"));
  EXPECT_NE(out.find("(checksum object)"), std::string::npos) << "what the kept keys name is kept";
  ASSERT_EQ(report.lines().size(), 1u);
  EXPECT_EQ(report.lines()[0], "the trailer's /Info is a dictionary rather than a reference; written as an object of its own");
}

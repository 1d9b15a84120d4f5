// Pages and content streams the input lost: left out with a warning, or,
// where the tree still lists them, kept in their places as empty pages of
// the size they inherit; pages whose listing damage broke put back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copy_fixture.h"
#include "pdf_fixture.h"

using namespace quorvel;

using LostPagesTest = CopyTest;

TEST_F(LostPagesTest, MissingPagesAndContentsAreLeftOutWithAWarning) {
  struct Case {
    const char* what;
    const char* kids;
    const char* count;
    const char* contents;
    size_t kids_kept, contents_kept;
    int64_t count_written;
    const char* warning;  // the first, or none
    bool lost;
  } cases[] = {
      {"kid missing", "[3 0 R 7 0 R]", "2", "9 0 R", 2, 0, 2,
       "object 2: page 7 0 R names no object in the file; kept as an empty page", true},
      {"null kid", "[null 3 0 R]", "2", "9 0 R", 1, 0, 1, "object 2: page tree entry null names no page, left out", true},
      {"numbers and names among the kids", "[3 0 R 17 /Foo]", "1", "9 0 R", 1, 0, 1,
       "object 2: 2 entries of /Kids are no references (the first 17), left out", false},
      {"kid of another generation", "[3 1 R 3 0 R]", "2", "9 0 R", 2, 0, 2,
       "object 2: page 3 1 R names no object in the file; kept as an empty page", true},
      {"content missing", "[3 0 R]", "1", "[9 0 R 8 0 R null]", 1, 1, 1,
       "object 3: content stream 8 0 R is missing, left out", false},
      // Every listed page kept: a wrong count put right, no loss.
      {"count too high", "[3 0 R]", "3", "9 0 R", 1, 0, 1,
       "the page tree lists 1 page where the input declares 3; every listed page kept, /Count corrected", false},
      // A kid that is no reference lists nothing the copy can keep: left
      // out, and the page /Count declares beyond it is lost.
      {"kid no reference", "[3 0 R 4]", "2", "9 0 R", 1, 0, 1,
       "object 2: page tree entry 4 is no reference, left out", true},
      {"count an array", "[3 0 R]", "[1", "9 0 R", 1, 0, 1, nullptr, false},
      {"count a reference", "[3 0 R]", "9 0 R", "9 0 R", 1, 0, 1, nullptr, false},
  };
  for (const auto& c : cases) {
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, std::string("<< /Type /Pages /Kids ") + c.kids + " /Count " + c.count + " >>");
    f.object(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ") + c.contents + " >>");
    f.stream(9, "", "BT ET");
    Report report;
    std::string out = rewrite(f.finish("/Root 1 0 R"), nullptr, &report);
    Opened copy(out);
    auto pages = copy.pages();
    ASSERT_EQ(pages.size(), 1u) << c.what;
    auto kids = copy.value(pages[0], "Kids");
    auto count = copy.value(pages[0], "Count");
    ASSERT_EQ(count.size(), 1u) << c.what;
    EXPECT_EQ(count[0].num, c.count_written) << c.what;
    // The whole value is replaced, so a copy of the copy is the same.
    EXPECT_NE(out.find("/Count " + std::to_string(c.count_written) + ">>"), std::string::npos) << c.what;
    ASSERT_GE(kids.size(), 2u) << c.what;
    EXPECT_EQ(kids.size() - 2, c.kids_kept) << c.what;
    auto contents = copy.value(kids.at(kids.size() - 2), "Contents");
    if (c.contents_kept) EXPECT_EQ(contents.size() - 2, c.contents_kept) << c.what;
    EXPECT_EQ(out.find("null"), std::string::npos) << c.what;
    const bool two = c.what == std::string("content missing") || c.what == std::string("kid no reference");
    const size_t lines = !c.warning ? 0 : two ? 2 : 1;
    ASSERT_EQ(report.lines().size(), lines) << c.what;
    if (c.warning) EXPECT_EQ(report.lines()[0], c.warning) << c.what;
    EXPECT_EQ(report.lost_content(), c.lost) << c.what;
  }
}

// A file cut short lost the pages past the cut; the copy keeps their places
// as empty pages of the size they inherit, so that page numbers, outlines
// and links still point at the right pages. The same kids in a file that
// ends as a file ends lost their objects to other damage, and keep their
// places too.
TEST_F(LostPagesTest, PagesPastTheEndOfAFileCutShortKeepTheirPlaces) {
  struct Case {
    const char* what;
    const char* node_box;  // on the page tree node
    bool cut;
    size_t pages;
    const char* empty_box;  // on the empty pages; "" for none
    const char* summary;
  } cases[] = {
      {"size inherited from the node", "/MediaBox [0 0 200 300]", true, 3, "", "the file is cut short"},
      {"size of the page before", "", true, 3, "[0 0 612 792]", "the file is cut short"},
      {"file not cut short", "", false, 3, "[0 0 612 792]", "damage left nothing of their page object"},
  };
  for (const auto& c : cases) {
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R >>");
    f.object(2, std::string("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 ") + c.node_box + " >>");
    f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    std::string file = f.text + (c.cut ? "4 0 obj\n<< /Type" : "%%EOF\n");
    Report report;
    Summary summary;
    std::string out = rewrite(file, &summary, &report);
    EXPECT_EQ(summary.pages, c.pages) << c.what;
    EXPECT_TRUE(report.lost_content()) << c.what;
    Opened copy(out);
    auto pages = copy.pages();
    auto kids = copy.value(pages.at(0), "Kids");
    ASSERT_EQ(kids.size(), c.pages + 2) << c.what;
    ASSERT_EQ(report.summary().size(), 1u) << c.what;
    EXPECT_EQ(report.summary()[0], std::string("2 of 3 pages are empty: ") + c.summary) << c.what;
    EXPECT_NE(report.lines().back().find(c.cut ? "page 5 0 R lies past the end of the file"
                                               : "page 5 0 R names no object in the file"),
              std::string::npos)
        << c.what;
    for (size_t k : {2, 3}) {
      EXPECT_EQ(copy.value(kids[k], "Type").at(0).text, "/Page") << c.what;
      EXPECT_EQ(copy.value(kids[k], "Parent").at(0).num, pages[0].num) << c.what;
      std::string box;
      for (const Token& t : copy.value(kids[k], "MediaBox")) box += std::string(t.text) + " ";
      EXPECT_EQ(box, c.empty_box[0] ? "[ 0 0 612 792 ] " : "") << c.what;
    }
    EXPECT_EQ(rewrite(out), out) << "a second copy is the same: " << c.what;
  }
}

// A page whose object the table lists but whose bytes damage wiped keeps
// its place too, as does a kid that names no object at all.
TEST_F(LostPagesTest, PageWhoseObjectIsWipedOutKeepsItsPlace) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
  f.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
  std::string file = f.finish("/Root 1 0 R");
  const size_t at = f.offsets[4];
  file.replace(at, file.find("endobj", at) - at, file.find("endobj", at) - at, '\0');
  Report report;
  Summary summary;
  std::string out = rewrite(file, &summary, &report);
  EXPECT_EQ(summary.pages, 3u);
  ASSERT_EQ(report.summary().size(), 1u);
  EXPECT_EQ(report.summary()[0], "2 of 3 pages are empty: damage left nothing of their page object");
  Opened copy(out);
  auto kids = copy.value(copy.pages().at(0), "Kids");
  ASSERT_EQ(kids.size(), 5u);
  EXPECT_EQ(copy.value(kids[2], "MediaBox").size(), 6u) << "the size of the page before";
}

// A page object that damage took from the middle of the file, the table
// rebuilt or never there, keeps its place as an empty page of the size its
// tree or its neighbours give it.
TEST_F(LostPagesTest, PageObjectGoneFromTheMiddleOfTheFileKeepsItsPlace) {
  struct Case {
    const char* what;
    bool table;
    const char* node_box;
    const char* gone;  // the page objects deleted
    std::vector<std::string> widths;
  } cases[] = {
      {"with a table", true, "", "4", {"100", "100", "300"}},
      {"without a table", false, "", "4", {"100", "100", "300"}},
      {"size from the tree", true, "/MediaBox [0 0 50 50]", "4", {"100", "50", "300"}},
      {"the first page gone", true, "", "3", {"200", "200", "300"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, std::string("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 ") + c.node_box + " >>");
    for (int n : {3, 4, 5})
      f.object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string((n - 2) * 100) + " 400] >>");
    std::string file = c.table ? f.finish("/Root 1 0 R") : f.text + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    const std::string gone = std::string(c.gone) + " 0 obj";
    const size_t at = file.find(gone);
    file.erase(at, file.find("endobj", at) + 7 - at);
    Report report;
    Summary summary;
    std::string out = rewrite(file, &summary, &report);
    EXPECT_EQ(summary.pages, 3u);
    EXPECT_EQ(page_widths(out), c.widths);
    ASSERT_EQ(report.summary().size(), 1u);
    EXPECT_EQ(report.summary()[0], "1 of 3 pages is empty: damage left nothing of its page object");
    EXPECT_TRUE(report.lost_content());
    EXPECT_EQ(rewrite(out), out) << "a second copy is the same";
  }
}

// A kid reference damaged into something else: what is no reference never
// stays in /Kids, and a page whose /Parent names the node goes back under
// it, in the place of the damaged entry where one shows where.
TEST_F(LostPagesTest, PageWhoseKidReferenceIsDamagedGoesBackUnderItsParent) {
  struct Case {
    const char* what;
    std::string kids;
    std::vector<std::string> widths;
  } cases[] = {
      {"a byte flipped", "[3 0 R 4 0 Q 5 0 R]", {"100", "200", "300"}},
      {"the number zeroed", std::string("[3 0 R \0 0 R 5 0 R]", 19), {"100", "200", "300"}},
      {"the number made 0", "[3 0 R 0 0 R 5 0 R]", {"100", "200", "300"}},
      {"the reference naming nothing", "[3 0 R 9 0 R 5 0 R]", {"100", "200", "300"}},
      {"the reference naming no page", "[3 0 R 6 0 R 5 0 R]", {"100", "200", "300"}},
      // NUL is whitespace: nothing shows where the entry was, and the page
      // goes where its number places it among those listed.
      {"the reference wiped whole", std::string("[3 0 R \0\0\0\0\0 5 0 R]", 19), {"100", "200", "300"}},
      {"the reference wiped whole, kids not in number order", std::string("[5 0 R \0\0\0\0\0 3 0 R]", 19),
       {"300", "100", "200"}},
      {"in a node below the root", "[7 0 R]", {"100", "200", "300"}},
      // Its pages can name no parent but the catalog.
      {"in the catalog's /Pages written in place", "in place", {"100", "200", "300"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool below = c.kids == "[7 0 R]";
    const bool in_place = c.kids == "in place";
    PdfFixture f;
    if (in_place) {
      f.object(1, "<< /Type /Catalog /Pages << /Type /Pages /Kids [3 0 R 4 0 Q 5 0 R] /Count 3 >> >>");
    } else {
      f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
      f.object(2, "<< /Type /Pages /Kids " + c.kids + " /Count 3 >>");
    }
    for (int n : {3, 4, 5})
      f.object(n, "<< /Type /Page /Parent " + std::string(below ? "7" : in_place ? "1" : "2") + " 0 R /MediaBox [0 0 " +
                      std::to_string((n - 2) * 100) + " 400] >>");
    f.object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    if (below) f.object(7, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 Q 5 0 R] /Count 3 >>");
    Report report;
    Summary summary;
    std::string out = rewrite(f.finish("/Root 1 0 R"), &summary, &report);
    EXPECT_EQ(summary.pages, 3u);
    EXPECT_EQ(page_widths(out), c.widths);
    // A bad token read as null in the damaged entry is told, but the page
    // put back there fills it: nothing is lost.
    EXPECT_FALSE(report.lost_content()) << "every page is back";
    for (const std::string& line : report.summary()) EXPECT_EQ(line.find("page"), std::string::npos) << line;
    bool told = false;
    for (const std::string& line : report.lines())
      told = told || line.find(in_place ? "object 4: page names the catalog as its parent" : "object 4: page names object") == 0;
    EXPECT_TRUE(told);
    EXPECT_EQ(out.find("null"), std::string::npos);
    Report again;
    EXPECT_EQ(rewrite(out, nullptr, &again), out) << "a second copy is the same";
    EXPECT_EQ(again.total(), 0u);
  }
}

// The null a bad token leaves is filled only where a page put back takes
// it: one elsewhere in the node, or in a node whose entries no page fills,
// is still something of the input the copy lacks.
TEST_F(LostPagesTest, BadTokenOutsideTheEntryAPageTookStaysALoss) {
  struct Case {
    const char* what;
    const char* node;
    bool lost;
  } cases[] = {
      {"only in the damaged entry", "<< /Type /Pages /Kids [3 0 R 4 0 Q 5 0 R] /Count 3 >>", false},
      {"also in another key", "<< /Type /Pages /Kids [3 0 R 4 0 Q 5 0 R] /Count 3 /Rotate Q >>", true},
      {"an entry no page fills", "<< /Type /Pages /Kids [3 0 R Q 4 0 R 5 0 R] /Count 3 >>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, c.node);
    for (int n : {3, 4, 5}) f.object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    Report report;
    Summary summary;
    rewrite(f.finish("/Root 1 0 R"), &summary, &report);
    EXPECT_EQ(summary.pages, 3u);
    EXPECT_EQ(report.lost_content(), c.lost);
  }
}

// A page left out of a sound node on purpose is no orphan: a tree without
// damage is not searched, nor is a node that shows none though another
// does.
TEST_F(LostPagesTest, PageThatASoundNodeNoLongerListsStaysOut) {
  struct Case {
    const char* what;
    const char* other_kids;  // of node 6, beside node 2's kids
    std::vector<std::string> widths;
  } cases[] = {
      {"the root counting one page too many", "[5 0 R]", {"100", "300"}},
      {"damage under another node", "[5 0 R 9 0 R]", {"100", "300", "300"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 7 0 R >>");
    f.object(7, "<< /Type /Pages /Kids [2 0 R 6 0 R] /Count 3 >>");
    f.object(2, "<< /Type /Pages /Parent 7 0 R /Kids [3 0 R] /Count 1 >>");
    f.object(6, std::string("<< /Type /Pages /Parent 7 0 R /Kids ") + c.other_kids + " /Count 2 >>");
    f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 400] >>");
    f.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 400] >>");  // dropped by an editor
    f.object(5, "<< /Type /Page /Parent 6 0 R /MediaBox [0 0 300 400] >>");
    Report report;
    std::string out = rewrite(f.finish("/Root 1 0 R"), nullptr, &report);
    EXPECT_EQ(page_widths(out), c.widths);
    for (const std::string& line : report.lines()) EXPECT_EQ(line.find("put back"), std::string::npos) << line;
  }
}

// A page that an update's node no longer lists was deleted, as writers
// leave a deleted page's /Parent as it was: damage elsewhere in the node
// brings it back only where a bad token stands. A page the update itself
// defined, hidden by damage, still goes home.
TEST_F(LostPagesTest, PageDeletedByAnUpdateStaysDeleted) {
  struct Case {
    const char* what;
    std::string kids;  // of node 2 as the update writes it
    const char* count;
    std::vector<std::string> widths;
    bool put_back;
    // The page the update may have kept in place of the one put back,
    // named in the warning; empty when the earlier revision tells.
    std::string doubt = "";
  } cases[] = {
      {"nothing damaged", "[3 0 R 5 0 R]", "2", {"100", "300"}, false},
      // The lost page keeps its place as an empty page, of the size of the
      // page before it.
      {"the page the update added lost", "[3 0 R 5 0 R 6 0 R]", "3", {"100", "300", "300"}, false},
      {"a bad token where it was listed", "[3 0 R 4 0 Q 5 0 R]", "3", {"100", "200", "300"}, true},
      {"a page the update added, its entry wiped", std::string("[3 0 R 5 0 R \0\0\0\0\0]", 19), "3",
       {"100", "300", "400"}, true},
      // The earlier /Kids shows which deleted page stood where the token is.
      {"a bad token after the kept page the update moved up", "[4 0 R 5# 0 R]", "2", {"200", "300"}, true},
      // Two deleted pages stood where one token is, and one came back:
      // which cannot be told, and the copy says so.
      {"a bad token where one of two pages stood", "[3 0 R 5# 0 R]", "2", {"100", "200"}, true, "object 5"},
      {"a shortfall of /Count where one of two pages stood", "[3 0 R]", "2", {"100"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    for (int n : {3, 4, 5})
      f.object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string((n - 2) * 100) + " 400] >>");
    std::string first = f.finish("/Root 1 0 R");
    const size_t xref = first.rfind("\nxref\n") + 1;
    f.object(2, "<< /Type /Pages /Kids " + c.kids + " /Count " + c.count + " >>");
    if (c.widths.back() == "400") f.object(7, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] >>");
    const std::string file = f.finish("/Root 1 0 R", std::to_string(xref));
    // With the table rebuilt from a scan, the trailers found still tell
    // the revisions apart.
    const std::string rebuilt = file.substr(0, file.rfind("startxref")) + "startxref\n999999\n%%EOF\n";
    for (const bool rebuild : {false, true}) {
      SCOPED_TRACE(rebuild ? "table rebuilt" : "as written");
      Report report;
      std::string out = rewrite(rebuild ? rebuilt : file, nullptr, &report);
      EXPECT_EQ(page_widths(out), c.widths);
      bool told = false;
      for (const std::string& line : report.lines()) told = told || line.find("put back") != std::string::npos;
      EXPECT_EQ(told, c.put_back);
      bool doubted = false;
      for (const std::string& line : report.lines())
        doubted = doubted || line.find("earlier revision listed " + c.doubt + " there") != std::string::npos;
      EXPECT_EQ(doubted, !c.doubt.empty());
      Report again;
      EXPECT_EQ(rewrite(out, nullptr, &again), out) << "a second copy is the same";
    }
  }
}

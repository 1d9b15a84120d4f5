// The document catalog: missing, written in place, typed wrongly, or
// naming no page tree; each copied with a catalog and a page tree that
// readers take.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "copy_fixture.h"
#include "pdf_fixture.h"

using namespace quorvel;

using CatalogTest = CopyTest;

// There is neither a catalog nor a page to make one for: /Root names a page tree node without
// kids. This is the case where no copy can be written, unlike a real catalog without pages, which
// is copied with an empty tree.
TEST_F(CatalogTest, CatalogMissingEverywhereIsDamage) {
  PdfFixture f;
  f.object(1, "<< /Type /Pages >>");
  std::string file = f.finish("/Root 1 0 R");
  Opened doc(file);
  AtomicOutput out(dir_ / "out.pdf");
  EXPECT_THROW(write(doc, out), Damage);
}

TEST_F(CatalogTest, PagesWithoutACatalogGetANewOne) {
  struct Case {
    const char* what;
    bool with_tree;
    const char* warning;
  } cases[] = {
      {"page tree without catalog", true, "no document catalog; a new one made for the page tree at object 2"},
      {"pages alone", false, "no document catalog; a new one made for the pages found in the file"},
  };
  for (const auto& c : cases) {
    PdfFixture f;
    if (c.with_tree) {
      // The kids are listed against their object numbers, 4 before 3, so the copy shows whether
      // the order came from the tree or from the file.
      f.object(2, "<< /Type /Pages /Kids [4 0 R 3 0 R] /Count 2 /MediaBox [0 0 100 100] >>");
      f.object(6, "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>");  // held by no one: not the top
    }
    f.object(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
    f.object(4, "<< /Type /Page /Parent 2 0 R >>");
    f.stream(5, "", "BT ET");
    Report report;
    Summary summary;
    // /Root names object 9, which the file does not have, so the catalog cannot be reached through
    // the trailer.
    std::string out = rewrite(f.finish("/Root 9 0 R"), &summary, &report);
    EXPECT_EQ(summary.pages, 2u) << c.what;
    ASSERT_GE(report.lines().size(), 2u) << c.what;
    // find() == 0 means the line starts with this text; what follows it is left open.
    EXPECT_EQ(report.lines()[0].find("the cross-reference table leads to no document catalog with a page tree; "), 0u) << c.what;
    EXPECT_EQ(report.lines()[1], c.warning) << c.what;
    Opened copy(out);
    EXPECT_EQ(copy.value(copy->trailer().root, "Type").at(0).text, "/Catalog") << c.what;
    auto pages = copy.pages();
    ASSERT_EQ(pages.size(), 1u) << c.what;
    auto kids = copy.value(pages[0], "Kids");
    // Four tokens: the two brackets and one reference for each page. Only object 3 has /Contents,
    // so whether the first kid has any tells which page comes first.
    ASSERT_EQ(kids.size(), 4u) << c.what;
    // The tree found keeps its order and what its pages inherit from it.
    EXPECT_EQ(copy.value(kids[1], "Contents").empty(), c.with_tree) << c.what;
    // The /MediaBox on the old top node has to survive, since neither page has one of its own.
    // Where no tree was found, none may appear on the new node.
    EXPECT_EQ(copy.value(pages[0], "MediaBox").empty(), !c.with_tree) << c.what;
    EXPECT_EQ(rewrite(out), out) << "a second copy is the same: " << c.what;
  }
}

// Readers take only references for the catalog and for kids: what a
// damaged file writes in place becomes an object of its own.
TEST_F(CatalogTest, CatalogAndPagesWrittenInPlaceBecomeObjects) {
  PdfFixture f;
  // The first kid has no /Type but does have /Parent and /Contents, and is taken as a page; the
  // last holds only a /Font and is not. The node itself is untyped too, so the copy has to add
  // /Type /Pages.
  f.object(1, "<< /Kids [<< /Parent 1 0 R /Contents [2 0 R] >> 3 0 R << /Font 4 0 R >>] /Resources << >> >>");
  f.stream(2, "", "BT (in place) Tj ET");
  f.object(3, "<< /Type /Page /Parent 1 0 R >>");
  f.object(4, "<< /Type /Font >>");
  Report report;
  Summary summary;
  std::string out = rewrite(f.finish("/Root << /Pages 1 0 R /PageMode /UseNone >>"), &summary, &report);
  EXPECT_EQ(summary.pages, 2u);
  ASSERT_GE(report.lines().size(), 4u);
  EXPECT_EQ(report.lines()[0].find("the cross-reference table leads to no document catalog with a page tree; "), 0u);
  EXPECT_EQ(report.lines()[1], "the trailer's /Root is a dictionary rather than a reference; written as the catalog");
  EXPECT_EQ(report.lines()[2], "object 1: page written inside /Kids, made an object of its own");
  EXPECT_EQ(report.lines()[3], "object 1: page tree entry written in place names no page, left out");
  Opened copy(out);
  EXPECT_EQ(copy.value(copy->trailer().root, "PageMode").at(0).text, "/UseNone");
  auto pages = copy.pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(copy.value(pages[0], "Type").at(0).text, "/Pages");
  EXPECT_EQ(copy.value(pages[0], "Count").at(0).num, 2);
  auto kids = copy.value(pages[0], "Kids");
  ASSERT_EQ(kids.size(), 4u) << "the font dictionary is left out";
  // Has to be settled before the lookups below, which are meant to follow a reference to the
  // page's new object and not to read a dictionary still written in place.
  ASSERT_EQ(kids[1].kind, Tok::Ref);
  EXPECT_EQ(copy.value(kids[1], "Type").at(0).text, "/Page");
  // The page was written with "/Parent 1 0 R"; in the copy it must point to whatever number the
  // tree node has there.
  EXPECT_EQ(copy.value(kids[1], "Parent").at(0).num, pages[0].num);
  auto contents = copy.value(kids[1], "Contents");
  // "[", one reference and "]": the array came along with the page when it was moved into its own
  // object.
  ASSERT_EQ(contents.size(), 3u);
  EXPECT_NE(out.find("(in place) Tj"), std::string::npos);
  EXPECT_EQ(rewrite(out), out) << "a second copy is the same";
}

// A document whose content is all in form data: copied whole, with the empty
// page tree readers require, and told.
TEST_F(CatalogTest, CatalogWithoutPagesIsCopiedAndSaysSo) {
  // The catalog is sound apart from having no /Pages, and the fields hang from /AcroForm alone, so
  // they reach the copy only if the catalog is kept and followed.
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /AcroForm 2 0 R >>");
  f.object(2, "<< /Fields [3 0 R] >>");
  f.object(3, "<< /FT /Tx /T (name) /V (form data) >>");
  Report report;
  Summary s;
  std::string out = rewrite(f.finish("/Root 1 0 R"), &s, &report);
  EXPECT_NE(out.find("(form data)"), std::string::npos);
  EXPECT_EQ(s.pages, 0u);
  // An exact count, as these two lines are all that may be reported.
  ASSERT_EQ(report.lines().size(), 2u);
  EXPECT_EQ(report.lines()[0].find("the cross-reference table leads to no document catalog with a page tree; "), 0u);
  EXPECT_EQ(report.lines()[1],
            "the document has no pages: its catalog names no page tree and the file holds no page; an empty page tree "
            "is written");
  Opened copy(out);
  auto pages = copy.pages();
  ASSERT_EQ(pages.size(), 1u);
  // The tree is really there with a count of 0; a catalog merely lacking /Pages would already have
  // failed the check above.
  EXPECT_EQ(copy.value(pages[0], "Count").at(0).num, 0);
  EXPECT_EQ(rewrite(out), out) << "a second copy is the same";
}

// The dictionary the trailer names is the catalog, typed or not, written in
// place or not, with pages or without: a copy is written, and says when the
// document has no pages.
TEST_F(CatalogTest, CatalogTheTrailerNamesIsKeptWhateverItsShape) {
  // Shared by the two cases without pages. The third has a page tree in the file that its catalog
  // does not name, and must find the one page in it.
  const char* no_pages =
      "the document has no pages: its catalog names no page tree and the file holds no page; an empty page tree is "
      "written";
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> objects;
    const char* trailer;
    // Given without its slash, as the lookups take it. It shows that the original catalog was
    // carried over and not replaced by a new one.
    const char* kept;  // a key of the catalog the copy keeps
    size_t pages;
    const char* warning;
  } cases[] = {
      {"untyped, without /Pages",
       {{1, "<< /Names 2 0 R /ViewerPreferences << /HideToolbar true >> >>"},
        {2, "<< /JavaScript 3 0 R >>"},
        {3, "<< /Names [(a) 4 0 R] >>"},
        {4, "<< /S /JavaScript /JS (app.alert(1)) >>"}},
       "/Root 1 0 R", "ViewerPreferences", 0, no_pages},
      {"in the trailer, /Pages an empty dictionary",
       {{1, "<< /S /JavaScript /JS (app.alert(1)) >>"}},
       "/Root << /Pages << >> /OpenAction 1 0 R >>", "OpenAction", 0, no_pages},
      {"in the trailer, without /Pages, over a page tree",
       {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>"}},
       "/Root << /PageMode /UseOutlines >>", "PageMode", 1,
       "the trailer's /Root is a dictionary rather than a reference; written as the catalog"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFixture f;
    for (const auto& [num, body] : c.objects) f.object(num, body);
    Summary s;
    Report report;
    std::string out;
    // An exception fails the test here with the shape's name attached, before the empty output is
    // opened as a copy.
    ASSERT_NO_THROW(out = rewrite(f.finish(c.trailer), &s, &report));
    EXPECT_EQ(s.pages, c.pages);
    std::string warnings;
    for (const auto& line : report.lines()) warnings += line + "\n";
    // The line break is part of the search, so the warning must run to the end of its line, though
    // it may stand anywhere among the others.
    EXPECT_NE(warnings.find(std::string(c.warning) + "\n"), std::string::npos) << warnings;
    Opened copy(out);
    EXPECT_FALSE(copy.value(copy->trailer().root, c.kept).empty());
    auto pages = copy.pages();
    ASSERT_EQ(pages.size(), 1u);
    // The cast matches the signed type of the token's number, which avoids comparing signed with
    // unsigned.
    EXPECT_EQ(copy.value(pages[0], "Count").at(0).num, int64_t(c.pages));
    EXPECT_EQ(rewrite(out), out) << "a second copy is the same";
  }
}

// Shapes of the page tree and catalog that held-out files showed, each kept
// as readers take it; a valid one (/Kids by reference) untold.
TEST_F(CatalogTest, OddlyShapedCatalogsAndPageTreesKeepEveryPageOnce) {
  // The page counts are those of distinct pages that can be reached, not those the files claim:
  // with a node listed by two parents the top says /Count 4, but there are 2 pages, and the copy
  // must say 2.
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> objects;
    size_t pages;
    // The first line of the report, or empty when the file is valid and nothing may be said at
    // all.
    const char* warning;
  } cases[] = {
      {"/Kids as a reference to an array object",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids 6 0 R /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>"},
        {6, "[3 0 R 4 0 R]"}},
       2,
       ""},
      {"a node listed by two parents",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 4 >>"},
        {3, "<< /Type /Page /Parent 7 0 R /MediaBox [0 0 9 9] >>"},
        {4, "<< /Type /Page /Parent 7 0 R /MediaBox [0 0 9 9] >>"},
        {5, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 2 >>"},
        {6, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 2 >>"},
        {7, "<< /Type /Pages /Parent 5 0 R /Kids [3 0 R 4 0 R] /Count 2 >>"}},
       2,
       "object 6: page tree entry 7 0 R lists a node already listed elsewhere in the tree, left out with the 2 pages "
       "under it"},
      {"the catalog listed as a kid",
       {{1, "<< /Type /Catalog /Pages 2 0 R /Kids [3 0 R] >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 1 0 R] /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>"}},
       1,
       "object 2: page tree entry 1 0 R names no page, left out"},
      {"a catalog typed as a page, its tree unusable",
       {{1, "<< /Type /Page /Pages 5 >>"}, {3, "<< /Type /Page /MediaBox [0 0 9 9] >>"}},
       1,
       "the page tree is unusable; rebuilt from the 1 page objects found in the file"},
      {"a catalog that is a stream",
       {{1, "<< /Type /Catalog /Pages 2 0 R /Length 4 >>\nstream\nabcd\nendstream"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>"}},
       1,
       "object 1: the catalog is a stream; written as its dictionary, its stream data left out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFixture f;
    // A body is written as given, which is how one case gets a catalog that is a stream: its text
    // carries the stream keywords and data along.
    for (const auto& [num, body] : c.objects) f.object(num, body);
    Summary s;
    Report report;
    std::string out = rewrite(f.finish("/Root 1 0 R"), &s, &report);
    EXPECT_EQ(s.pages, c.pages);
    if (*c.warning) {
      ASSERT_GE(report.lines().size(), 1u);
      // Only the first line is compared; further ones may follow it.
      EXPECT_EQ(report.lines()[0], c.warning);
    } else {
      // The message after << is evaluated only when the check fails, so at(0) is not reached while
      // the list is empty.
      EXPECT_TRUE(report.lines().empty()) << report.lines().at(0);
    }
    Opened copy(out);
    const Object* root = copy.object(copy->trailer().root);
    ASSERT_NE(root, nullptr);
    // A catalog has to be a plain dictionary, so the copy of the stream case must have lost its
    // stream and not just gained a warning.
    EXPECT_FALSE(root->is_stream);
    auto pages = copy.pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(copy.value(pages[0], "Count").at(0).num, int64_t(c.pages));
    Report again;
    Summary second;
    // The output is not needed here, only its summary and report: copying the copy must find the
    // same pages and nothing left to repair.
    rewrite(out, &second, &again);
    EXPECT_EQ(second.pages, c.pages);
    EXPECT_EQ(again.total(), 0u) << "the copy needs no repair";
  }
}

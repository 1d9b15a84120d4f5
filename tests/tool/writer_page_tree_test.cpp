// The page tree: kids taken for what they are, nodes written in place or
// typed wrongly put right, loops and repeated listings cut, unusable trees
// rebuilt; every page kept once, with what it inherits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copy_fixture.h"
#include "pdf_fixture.h"

using namespace quorvel;

namespace {

using PageTreeTest = CopyTest;

// A page of a copy as a reader sees it: its content's text, and the
// /MediaBox and font resource it has or inherits.
struct ShownPage {
  std::string content, media_box;
  bool has_font = false;
};

std::string text_of(const std::vector<Token>& v) {
  std::string t;
  for (const Token& token : v) t += std::string(token.text) + " ";
  return t;
}

// The pages under node, in the order the tree lists them.
void show_pages(Opened& copy, const Token& node, ShownPage inherited, std::vector<ShownPage>& out, int depth = 0) {
  const Object* obj = depth > 16 ? nullptr : copy.object(node);
  if (!obj) return;
  const auto& v = obj->value;
  if (dict_find(v, "MediaBox") != npos) inherited.media_box = text_of(copy.value(node, "MediaBox"));
  auto resources = copy.value(node, "Resources");
  const Object* shared = resources.empty() ? nullptr : copy.object(resources[0]);
  if (shared) resources = shared->value;
  if (!resources.empty()) inherited.has_font = dict_find(resources, "Font") != npos;
  if (is_name(v[dict_find(v, "Type")], "Pages")) {
    for (const Token& kid : copy.value(node, "Kids"))
      if (kid.kind == Tok::Ref) show_pages(copy, kid, inherited, out, depth + 1);
    return;
  }
  const auto contents = copy.value(node, "Contents");
  const Object* stream = contents.empty() ? nullptr : copy.object(contents[0]);
  if (stream) inherited.content = std::string(stream->data);
  out.push_back(inherited);
}

}  // namespace

// "2 1 R" under node 2 names no object, not the node itself as "2 0 R"
// does: in a file cut short it keeps its place as an empty page like any
// other lost kid, while "2 0 R" is left out as a loop.
TEST_F(PageTreeTest, KidNamingItsNodeUnderAnotherGenerationIsNoLoop) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [2 0 R 3 0 R 2 1 R] /Count 2 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  Report report;
  Summary summary;
  std::string out = rewrite(f.text + "4 0 obj\n<< /Type", &summary, &report);
  EXPECT_EQ(summary.pages, 2u);
  size_t loops = 0;
  for (const std::string& line : report.lines()) loops += line.find("leads back") != std::string::npos;
  EXPECT_EQ(loops, 1u);
  EXPECT_EQ(rewrite(out), out);
}

// Kids as damaged files list them: a resource dictionary among the pages,
// one reference where an array belongs, a page that lost its /Type.
TEST_F(PageTreeTest, PageTreeKidsAreTakenForWhatTheyAre) {
  struct Case {
    const char* what;
    const char* kids;
    const char* page;  // object 3
    size_t pages;
    const char* warning;
  } cases[] = {
      {"resources listed as a kid", "[3 0 R 4 0 R]", "<< /Type /Page /Parent 2 0 R /Resources 4 0 R >>", 1,
       "object 2: page tree entry 4 0 R names no page, left out"},
      {"font listed as a kid", "[5 0 R 3 0 R]", "<< /Type /Page /Parent 2 0 R /Resources 4 0 R >>", 1,
       "object 2: page tree entry 5 0 R names no page, left out"},
      {"one reference for an array", "3 0 R", "<< /Type /Page /Parent 2 0 R >>", 1, nullptr},
      {"page without /Type", "[3 0 R]", "<< /Parent 2 0 R /MediaBox [0 0 9 9] >>", 1,
       "object 3: page without /Type /Page, written with it"},
      {"both at once", "3 0 R", "<< /Parent 2 0 R >>", 1, "object 3: page without /Type /Page, written with it"},
      {"page without /Type listed twice", "[3 0 R 3 0 R]", "<< /Parent 2 0 R >>", 2,
       "object 3: page without /Type /Page, written with it"},
      {"page typed as a font", "[3 0 R]", "<< /Type /Font /Parent 2 0 R /Contents [] >>", 1,
       "object 3: page without /Type /Page, written with it"},
  };
  for (const auto& c : cases) {
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, std::string("<< /Type /Pages /Kids ") + c.kids + " /Count 2 >>");
    f.object(3, c.page);
    f.object(4, "<< /Font << /F0 5 0 R >> >>");
    f.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    Report report;
    Summary summary;
    std::string out = rewrite(f.finish("/Root 1 0 R"), &summary, &report);
    EXPECT_EQ(summary.pages, c.pages) << c.what;
    Opened copy(out);
    auto pages = copy.pages();
    ASSERT_EQ(pages.size(), 1u) << c.what;
    auto kids = copy.value(pages[0], "Kids");
    ASSERT_EQ(kids.size(), c.pages + 2) << c.what;
    EXPECT_EQ(kids.front().kind, Tok::ArrayOpen) << c.what;
    EXPECT_EQ(copy.value(pages[0], "Count").at(0).num, int64_t(c.pages)) << c.what;
    EXPECT_EQ(copy.value(kids[1], "Type").at(0).text, "/Page") << c.what;
    if (c.warning) {
      ASSERT_FALSE(report.lines().empty()) << c.what;
      EXPECT_EQ(report.lines()[0], c.warning) << c.what;
    }
    EXPECT_EQ(rewrite(out), out) << "a second copy is the same: " << c.what;
  }
}

// Only an array (or a reference to one) lists kids; a node whose /Kids is
// a dictionary keeps that dictionary whole, nulls and all.
TEST_F(PageTreeTest, KidsThatAreNoArrayAreWrittenAsTheyStand) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [4 0 R 3 0 R] /Count 1 >>")
      .object(3, "<< /Type /Page /Parent 2 0 R >>")
      .object(4, "<< /Type /Pages /Parent 2 0 R /Kids << /A null /B 3 0 R >> /Count 0 >>");
  std::string out = rewrite(f.finish("/Root 1 0 R"));
  Opened copy(out);
  auto pages = copy.pages();
  ASSERT_EQ(pages.size(), 1u);
  auto listed = copy.value(pages[0], "Kids");
  ASSERT_EQ(listed.size(), 4u);
  auto kids = copy.value(listed[1], "Kids");
  ASSERT_EQ(kids.size(), 6u);
  EXPECT_EQ(kids[4].num, listed[2].num) << "the page is written once";
  EXPECT_EQ(copy->table_size(), 5u);
  EXPECT_EQ(kids[2].kind, Tok::Null);
  EXPECT_EQ(kids[4].kind, Tok::Ref);
  EXPECT_EQ(rewrite(out), out) << "a second copy is the same";
}

// A node of the page tree written in place, as the catalog's /Pages or as
// a kid, becomes an object of its own: its pages keep their order and what
// they inherit, and their /Parent names it.
TEST_F(PageTreeTest, PageTreeNodesWrittenInPlaceBecomeObjects) {
  const std::string font = "/Resources << /Font << /F1 9 0 R >> >>";
  struct Case {
    const char* what;
    std::string catalog, node;
    const char* warning;
  } cases[] = {
      {"the catalog's /Pages", "/Pages << /Type /Pages /Kids [4 0 R 3 0 R] /Count 2 /MediaBox [0 0 200 100] " + font + " >>",
       "", "the catalog's /Pages is a dictionary rather than a reference; made an object of its own"},
      {"an untyped, uncounted /Pages holding pages in place",
       "/Pages << /Kids [4 0 R << /Contents 6 0 R >>] /MediaBox [0 0 200 100] " + font + " >>", "",
       "the catalog's /Pages is a dictionary rather than a reference; made an object of its own"},
      {"a node inside /Kids", "/Pages 2 0 R",
       "<< /Type /Pages /Kids [<< /Kids [4 0 R << /Type /Page /Contents 6 0 R >>] >>] /Count 2 /MediaBox [0 0 200 "
       "100] " + font + " >>",
       "object 2: page tree node written inside /Kids, made an object of its own"},
      {"nodes in place inside the catalog's /Pages",
       "/Pages << /Kids [<< /Kids [<< /Kids [4 0 R] >> 3 0 R] " + font + " >>] /MediaBox [0 0 200 100] >>", "",
       "a page tree node written in place in the catalog: page tree node written inside /Kids, made an object of its "
       "own"},
      {"a node in place typed as a page", "/Pages 2 0 R",
       "<< /Type /Pages /Kids [<< /Type /Page /Kids [4 0 R 3 0 R] /Count 2 >>] /Count 2 /MediaBox [0 0 200 100] " + font +
           " >>",
       "a page tree node written in place in object 2: node of the page tree typed /Page (it lists /Kids), written as "
       "/Pages"},
      {"a node in place listing its own container", "/Pages 2 0 R",
       "<< /Type /Pages /Kids [<< /Kids [2 0 R 4 0 R 3 0 R] >>] /Count 2 /MediaBox [0 0 200 100] " + font + " >>",
       "a page tree node written in place in object 2: page tree entry 2 0 R leads back to itself, left out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFixture f;
    f.object(1, "<< /Type /Catalog " + c.catalog + " >>");
    if (!c.node.empty()) f.object(2, c.node);
    f.object(3, "<< /Type /Page /Parent 8 0 R /Contents 6 0 R >>");  // before page 4 in the file, after it in the tree
    f.object(4, "<< /Type /Page /Parent 8 0 R /Contents 5 0 R >>");  // 8 names nothing
    f.stream(5, "", "BT /F1 9 Tf (first) Tj ET");
    f.stream(6, "", "BT /F1 9 Tf (second) Tj ET");
    f.object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    Report report;
    Summary summary;
    const std::string out = rewrite(f.finish("/Root 1 0 R"), &summary, &report, Form::Plain);
    EXPECT_EQ(summary.pages, 2u);
    EXPECT_FALSE(report.lost_content());
    std::string warnings;
    for (const auto& line : report.lines()) warnings += line + "\n";
    EXPECT_NE(warnings.find(std::string(c.warning) + "\n"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("rebuilt"), std::string::npos) << warnings;
    Opened copy(out);
    auto pages = copy.pages();
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].kind, Tok::Ref);
    EXPECT_TRUE(copy.value(pages[0], "Parent").empty()) << "the root of the tree has no parent";
    std::vector<ShownPage> shown;
    show_pages(copy, pages[0], {}, shown);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].content.find("(first)"), std::string::npos);
    EXPECT_NE(shown[1].content.find("(second)"), std::string::npos);
    for (const ShownPage& p : shown) {
      EXPECT_EQ(p.media_box, "[ 0 0 200 100 ] ");
      EXPECT_TRUE(p.has_font);
    }
    Report again;
    Summary second;
    EXPECT_EQ(rewrite(out, &second, &again, Form::Plain), out) << "a second copy is the same";
    EXPECT_EQ(again.total(), 0u) << "the copy needs no repair: every /Parent names its node";
  }
}

TEST_F(PageTreeTest, UnusablePageTreeIsRebuiltFromThePagesInFileOrder) {
  const char* catalogs[] = {"<< /Type /Catalog >>", "<< /Type /Catalog /Pages 9 0 R >>",
                            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Catalog /Pages 5 0 R >>",
                            "<< /Type /Catalog /Pages 6 0 R >>"};
  for (const char* catalog : catalogs) {
    PdfFixture f;
    f.object(1, catalog);
    f.object(2, "<< /Type /Pages /Kids [8 0 R] /Count 1 >>");
    f.object(5, "(not a tree)");
    f.object(6, "<< /Type /Pages /Count 2 >>");  // lost its /Kids
    f.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>");
    Report report;
    std::string out = rewrite(f.finish("/Root 1 0 R"), nullptr, &report);
    Opened copy(out);
    auto pages = copy.pages();
    ASSERT_EQ(pages.size(), 1u) << catalog;
    auto kids = copy.value(pages[0], "Kids");
    ASSERT_EQ(kids.size(), 4u) << catalog;
    EXPECT_EQ(copy.value(pages[0], "Count").at(0).num, 2) << catalog;
    auto box = copy.value(kids[1], "MediaBox");
    EXPECT_EQ(box.at(3).text, "100") << "file order, not number order: " << catalog;
    EXPECT_EQ(copy.value(kids[2], "Parent").at(0).num, pages[0].num) << catalog;
    // Node 2 lists neither page, but each names it as its parent: both go
    // back under it, the first in the place of the kid naming nothing.
    if (catalog == std::string("<< /Type /Catalog /Pages 2 0 R >>"))
      EXPECT_EQ(report.lines().back(),
                "object 3: page names object 2 as its parent, which lists it nowhere; put back under it, after the "
                "pages it lists");
    else
      EXPECT_EQ(report.lines().back(), "the page tree is unusable; rebuilt from the 2 page objects found in the file");
    EXPECT_EQ(rewrite(out), out) << "a second copy is the same: " << catalog;
  }
}

// A page moved out of its tree keeps what it inherited from the nodes above.
TEST_F(PageTreeTest, RebuiltOrHoistedPagesKeepWhatTheyInherited) {
  const std::string attributes = "/MediaBox [0 0 300 400] /Rotate 90 /Resources << /Font << /F1 5 0 R >> >>";
  struct Case {
    const char* what;
    const char* catalog;
    std::string node;
    const char* page;
    const char* crop;
  } cases[] = {
      {"tree missing", "/Pages 9 0 R", "/Kids [4 0 R]", "<< /Type /Page /Parent 4 0 R /CropBox [1 1 299 399] >>",
       "[ 1 1 299 399 ] "},
      {"tree missing, page without /Parent", "/Pages 9 0 R", "/Kids [4 0 R]", "<< /Type /Page >>", "[ 5 5 295 395 ] "},
      {"page written in /Kids", "/Pages 2 0 R", "/Kids [<< /Type /Page >>]", nullptr, ""},
      {"tree missing, its page written in /Kids", "/Pages 9 0 R", "/Kids [<< /Type /Page >>]", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFixture f;
    f.object(1, std::string("<< /Type /Catalog ") + c.catalog + " >>");
    f.object(2, "<< /Type /Pages " + c.node + " /Count 1 " + attributes + " >>");
    f.object(4, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 /CropBox [5 5 295 395] >>");
    f.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    if (c.page) f.object(3, c.page);
    std::string out = rewrite(f.finish("/Root 1 0 R"), nullptr, Form::Plain);
    Opened copy(out);
    auto pages = copy.pages();
    ASSERT_EQ(pages.size(), 1u);
    Token leaf = pages[0];
    for (int depth = 0; depth < 80 && copy.value(leaf, "Type").at(0).text == "/Pages"; ++depth)
      leaf = copy.value(leaf, "Kids").at(1);
    auto text = [&](const char* key) {
      std::string t;
      for (const Token& token : copy.value(leaf, key)) t += std::string(token.text) + " ";
      return t;
    };
    EXPECT_EQ(text("MediaBox"), "[ 0 0 300 400 ] ");
    EXPECT_EQ(text("Rotate"), "90 ");
    EXPECT_EQ(text("CropBox"), c.crop) << "its own, else the nearest node's";
    auto resources = copy.value(leaf, "Resources");
    ASSERT_FALSE(resources.empty());
    const Object* shared = copy.object(resources[0]);  // a long inherited value is an object the pages share
    if (shared) resources = shared->value;
    ASSERT_EQ(resources[0].kind, Tok::DictOpen);
    const size_t f1 = dict_find(resources, "F1", dict_find(resources, "Font"));
    ASSERT_NE(f1, npos);
    const Object* font = copy.object(resources[f1]);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(is_name(font->value[dict_find(font->value, "BaseFont")], "Helvetica"));
  }
}

TEST_F(PageTreeTest, PageTreeLoopIsCutWithAWarning) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>");
  f.object(4, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>");
  Report report;
  std::string out = rewrite(f.finish("/Root 1 0 R"), nullptr, &report);
  ASSERT_GE(report.lines().size(), 1u);
  EXPECT_EQ(report.lines()[0], "object 4: page tree entry 2 0 R leads back to itself, left out");
  Opened copy(out);
  auto pages = copy.pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(copy.value(pages[0], "Count").at(0).num, 1);
  auto kids = copy.value(pages[0], "Kids");
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_EQ(copy.value(kids[2], "Kids").size(), 2u) << "the looping entry is gone";
}

// A node whose /Type says something else still holds kids: the copy types
// it, so that its kids and /Count are put right like any node's, and a copy
// of the copy is the same.
TEST_F(PageTreeTest, NodeTypedAsSomethingElseIsTypedAsANode) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [4 0 R] /Count 5 >>");
  f.object(3, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 9 9] >>");
  f.object(4, "<< /Type /Catalog /Parent 2 0 R /Kids [3 0 R 9 0 R] /Count 7 >>");
  std::string out = rewrite(f.finish("/Root 1 0 R"));
  Opened copy(out);
  auto pages = copy.pages();
  ASSERT_EQ(pages.size(), 1u);
  auto kids = copy.value(pages[0], "Kids");
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_TRUE(is_name(copy.value(kids[1], "Type").at(0), "Pages"));
  EXPECT_EQ(copy.value(kids[1], "Count").at(0).num, 2) << "9 0 R kept as an empty page";
  EXPECT_EQ(rewrite(out), out);

  // Typed wrongly but otherwise sound: it is typed all the same.
  PdfFixture sound;
  sound.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  sound.object(2, "<< /Type /Pad /Kids [3 0 R] /Count 1 >>");
  sound.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>");
  out = rewrite(sound.finish("/Root 1 0 R"));
  Opened second(out);
  pages = second.pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(is_name(second.value(pages[0], "Type").at(0), "Pages"));
}

// A node's lone /Kids reference is wrapped in an array and a kid that names
// nothing is left out; a /Pages dictionary that is no node of the tree
// (here values of a page, shared by the page's two listings) is written as
// it stands, so a copy of the copy is the same.
TEST_F(PageTreeTest, OnlyNodesOfTheTreeHaveTheirKidsPutRight) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids 5 0 R /Count 2 >>");
  f.object(3, "<< /Type /Page /Parent 5 0 R /MediaBox << /Type /Pages /Kids 2 0 R >> "
              "/Resources << /Type /Pages /Kids [null] >> >>");
  f.object(5, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 3 0 R] /Count 2 >>");
  std::string out = rewrite(f.finish("/Root 1 0 R"));
  Opened copy(out);
  auto pages = copy.pages();
  ASSERT_EQ(pages.size(), 1u);
  auto kids = copy.value(pages[0], "Kids");
  ASSERT_EQ(kids.size(), 3u) << "an array of one kid";
  EXPECT_EQ(kids[0].kind, Tok::ArrayOpen);
  EXPECT_NE(out.find("/Kids[null]"), std::string::npos);
  EXPECT_EQ(rewrite(out), out);
}

// A node listed again, in the same /Kids or under another parent, would
// show its pages twice: the first listing stays, the others are left out
// and told, and the counts follow.
TEST_F(PageTreeTest, NodeListedAgainIsLeftOutAfterItsFirstListing) {
  struct Case {
    const char* root_kids;
    const char* node_kids;
    const char* told;
  } cases[] = {
      {"[4 0 R 4 0 R]", "[3 0 R]", "object 2: page tree entry 4 0 R lists a node already listed"},
      {"[4 0 R 5 0 R]", "[3 0 R]", "object 5: page tree entry 4 0 R lists a node already listed"},
      {"[5 0 R 4 0 R]", "[3 0 R]", "object 2: page tree entry 4 0 R lists a node already listed"},
  };
  for (const auto& c : cases) {
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, std::string("<< /Type /Pages /Kids ") + c.root_kids + " /Count 9 >>");
    f.object(3, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 9 9] >>");
    f.object(4, std::string("<< /Type /Pages /Parent 2 0 R /Kids ") + c.node_kids + " /Count 1 >>");
    f.object(5, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>");
    Report report;
    Summary summary;
    std::string out = rewrite(f.finish("/Root 1 0 R"), &summary, &report);
    EXPECT_EQ(summary.pages, 1u) << c.root_kids;
    ASSERT_GE(report.lines().size(), 1u) << c.root_kids;
    EXPECT_EQ(report.lines()[0].rfind(c.told, 0), 0u) << report.lines()[0];
    EXPECT_TRUE(report.lost_content());
    Opened copy(out);
    EXPECT_FALSE(copy->repaired());
    auto pages = copy.pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(copy.value(pages[0], "Count").at(0).num, 1) << c.root_kids;
    EXPECT_EQ(rewrite(out), out) << "a second copy is the same: " << c.root_kids;
  }
}

TEST_F(PageTreeTest, BrokenPageTreeWithoutPagesBecomesAnEmptyOne) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<ng >>");
  Report report;
  std::string out = rewrite(f.finish("/Root 1 0 R"), nullptr, &report);
  Opened copy(out);
  EXPECT_FALSE(copy->repaired()) << out;
  auto pages = copy.pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(copy.value(pages[0], "Count").at(0).num, 0);
  EXPECT_EQ(report.lines().back(), "the page tree is unusable; rebuilt from the 0 page objects found in the file");
}

// Node and leaf typed the wrong way round: the shape decides, /Kids making
// a node, and a kid without them a page; each is retyped and told.
TEST_F(PageTreeTest, NodeAndPageAreTakenByTheirShapeWhateverTheirType) {
  struct Case {
    const char* what;
    const char* inner;  // object 4, listed beside page 3
    std::vector<std::string> widths;
    const char* warning;
  } cases[] = {
      {"a node typed /Page", "<< /Type /Page /Parent 2 0 R /Kids [5 0 R] /Count 1 >>", {"100", "300"},
       "object 4: node of the page tree typed /Page (it lists /Kids), written as /Pages"},
      {"a page typed /Pages", "<< /Type /Pages /Parent 2 0 R /MediaBox [0 0 200 400] >>", {"100", "200"},
       "object 4: page typed /Pages (it lists no /Kids), written as /Page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 400] >>");
    f.object(4, c.inner);
    f.object(5, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 300 400] >>");
    Report report;
    Summary summary;
    std::string out = rewrite(f.finish("/Root 1 0 R"), &summary, &report);
    EXPECT_EQ(summary.pages, 2u);
    EXPECT_EQ(page_widths(out), c.widths);
    ASSERT_EQ(report.lines().size(), 1u);
    EXPECT_EQ(report.lines()[0], c.warning);
    EXPECT_FALSE(report.lost_content());
    Opened copy(out);
    auto pages = copy.pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(copy.value(pages[0], "Count").at(0).num, 2) << "the root's count stays";
    Report again;
    EXPECT_EQ(rewrite(out, nullptr, &again), out);
    EXPECT_EQ(again.total(), 0u);
  }
}

// A page whose /Kids lists nothing, [] or null or an empty array object,
// is a page, as readers show it: listed, hidden by a damaged entry or found
// for a rebuilt tree, it is kept and written as it stands. A node typed so
// with /Kids [] stays an empty node; an untyped dictionary with /Kids []
// and /Contents, which only pages hold, is a page, though a rebuilt tree
// takes only what is typed a page.
TEST_F(PageTreeTest, APageWhoseKidsListNothingIsAPage) {
  struct Case {
    const char* what;
    const char* page;  // object 4, beside page 3
    size_t listed, hidden, rebuilt;  // pages of the copy where the tree lists it, where damage hid it, rebuilt
    const char* warning;  // where it is listed
  } cases[] = {
      {"/Kids []", "/Type /Page /Kids []", 2, 2, 2, nullptr},
      {"/Kids null", "/Type /Page /Kids null", 2, 2, 2, nullptr},
      {"/Kids an empty array object", "/Type /Page /Kids 8 0 R", 2, 2, 2, nullptr},
      {"/Kids a dictionary", "/Type /Page /Kids << >>", 2, 2, 2, nullptr},
      {"untyped with /Contents", "/Kids []", 2, 2, 1, "object 4: page without /Type /Page, written with it"},
      {"an empty node", "/Type /Pages /Kids [] /Count 0", 1, 1, 1, nullptr},
  };
  for (const auto& c : cases) {
    for (const char* where : {"listed", "hidden", "rebuilt"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + where);
      const std::string w = where;
      const size_t expected = w == "listed" ? c.listed : w == "hidden" ? c.hidden : c.rebuilt;
      PdfFixture f;
      f.object(1, w == "rebuilt" ? "<< /Type /Catalog /Pages 7 0 R >>" : "<< /Type /Catalog /Pages 2 0 R >>");
      f.object(2, std::string("<< /Type /Pages /Kids [3 0 R ") + (w == "hidden" ? "4 0 Q" : "4 0 R") + "] /Count " +
                      (c.listed == 2 ? "2" : "1") + " >>");
      f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 400] >>");
      f.object(4, std::string("<< ") + c.page + " /Parent 2 0 R /MediaBox [0 0 200 400] /Contents 9 0 R >>");
      f.object(7, "(not a tree)");
      f.object(8, "[]");
      f.stream(9, "", "0 0 m 10 10 l S");
      Report report;
      Summary summary;
      std::string out = rewrite(f.finish("/Root 1 0 R"), &summary, &report);
      EXPECT_EQ(summary.pages, expected);
      EXPECT_EQ(page_widths(out).size(), expected);
      if (w != "hidden" || expected == 2) EXPECT_FALSE(report.lost_content());
      for (const std::string& line : report.lines()) EXPECT_EQ(line.find("/Count corrected"), std::string::npos) << line;
      if (w == "listed") {
        if (c.warning) {
          ASSERT_EQ(report.lines().size(), 1u);
          EXPECT_EQ(report.lines()[0], c.warning);
        } else {
          EXPECT_EQ(report.total(), 0u) << "a sound file is left alone";
        }
      }
      Report again;
      EXPECT_EQ(rewrite(out, nullptr, &again), out) << "a second copy is the same";
      EXPECT_EQ(again.total(), 0u);
    }
  }
}

// However deep a sound tree, every page is kept; a hostile chain of nodes
// costs one visit each, without recursion. An empty page kept at the
// bottom of a deep chain still inherits its size from the top.
TEST_F(PageTreeTest, DeepTreesKeepEveryPage) {
  struct Case {
    int depth;
    bool page_per_level;
    bool bottom_gone;
  } cases[] = {{100, true, false}, {100000, false, false}, {2000, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 10 0 R >>");
    const int pages = c.page_per_level ? c.depth : 1;
    // Node 10 + k holds page 10 + depth + k (when each level has one) and
    // node 10 + k + 1; the last node holds the last page.
    for (int k = 0; k < c.depth; ++k) {
      const int node = 10 + k, page = 10 + c.depth + k;
      const bool last = k + 1 == c.depth;
      std::string kids = c.page_per_level || last ? std::to_string(page) + " 0 R" : "";
      if (!last) kids += " " + std::to_string(node + 1) + " 0 R";
      const int under = c.page_per_level ? c.depth - k : 1;
      f.object(node, "<< /Type /Pages" + (k ? " /Parent " + std::to_string(node - 1) + " 0 R" : std::string()) +
                         " /Kids [" + kids + "] /Count " + std::to_string(under) +
                         (k ? "" : " /MediaBox [0 0 100 400]") + " >>");
      if (c.page_per_level || (last && !c.bottom_gone))
        f.object(page, "<< /Type /Page /Parent " + std::to_string(node) + " 0 R >>");
    }
    Report report;
    Summary summary;
    std::string out = rewrite(f.finish("/Root 1 0 R"), &summary, &report);
    EXPECT_EQ(summary.pages, size_t(pages));
    EXPECT_EQ(report.total(), c.bottom_gone ? 1u : 0u);
    EXPECT_EQ(page_widths(out), std::vector<std::string>(pages, "100")) << "each page inherits the root's size";
  }
}

// A node listed twice keeps its first listing; the warning and the summary
// say which node and how many pages its second listing held. A page listed
// twice shares its /Contents, which leaves out a missing stream as the page
// listed once does, never writing null there.
TEST_F(PageTreeTest, RepeatedListingsSayWhatTheyLeaveOut) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [6 0 R 6 0 R 4 0 R 4 0 R] /Count 8 >>");
  f.object(3, "<< /Type /Page /Parent 6 0 R /MediaBox [0 0 100 400] >>");
  f.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 400] /Contents [9 0 R 8 0 R 9 0 R 9 0 R] >>");
  f.object(6, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 7 0 R 5 0 R] /Count 3 >>");
  f.object(5, "<< /Type /Page /Parent 6 0 R /MediaBox [0 0 100 400] >>");
  f.object(7, "<< /Type /Page /Parent 6 0 R /MediaBox [0 0 100 400] >>");
  f.stream(9, "", "BT ET");
  Report report;
  Summary summary;
  std::string out = rewrite(f.finish("/Root 1 0 R"), &summary, &report);
  EXPECT_EQ(summary.pages, 5u);
  EXPECT_EQ(page_widths(out), (std::vector<std::string>{"100", "100", "100", "200", "200"}));
  ASSERT_GE(report.lines().size(), 2u);
  EXPECT_EQ(report.lines()[0],
            "object 2: page tree entry 6 0 R lists a node already listed elsewhere in the tree, left out with the 3 "
            "pages under it");
  size_t missing = 0;
  for (const std::string& line : report.lines()) missing += line == "object 4: content stream 8 0 R is missing, left out";
  EXPECT_EQ(missing, 1u);
  ASSERT_EQ(report.summary().size(), 1u);
  EXPECT_EQ(report.summary()[0],
            "3 pages are shown once where the page tree lists them twice: node 6 is listed twice, and only its first "
            "listing is kept");
  EXPECT_EQ(out.find("null"), std::string::npos);
  EXPECT_EQ(rewrite(out), out);
}

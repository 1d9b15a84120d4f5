// The pages the tree does not reach, the plan's numbering and the page
// edits the copy makes, item by item.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "copy_fixture.h"
#include "copy_plan.h"
#include "numbering.h"
#include "page_inheritance.h"
#include "pages.h"
#include "pdf_fixture.h"
#include "stray_pages.h"

using namespace quorvel;

namespace {

// The copy of file, written in memory, and what reading and writing told.
struct Copied {
  std::string bytes;
  Report report;
};

Copied copy_of(std::string file) {
  Opened doc(std::move(file));
  TextSink sink;
  write_copy(doc, sink);
  return {std::move(sink.bytes), doc.report()};
}

size_t place_of(const std::vector<std::string>& lines, const std::string& part) {
  auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  return static_cast<size_t>(it - lines.begin());
}

// Without a catalog, the tree's top is the /Pages node no other node
// holds; of several such, the one declaring most pages.
TEST(StrayPagesTest, TheTopNodeIsTheUnheldPagesNodeDeclaringMost) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, const char*>> objects;
    int64_t top;  // 0: none
  } cases[] = {
      {"most pages wins, whatever its number",
       {{2, "<< /Type /Pages /Kids [] /Count 1 >>"},
        {5, "<< /Type /Pages /Kids [] /Count 3 >>"},
        {3, "<< /Type /Page /Count 7 >>"},
        {7, "<< /Type /Pages /Parent 5 0 R /Kids [] /Count 9 >>"}},
       5},
      {"a node held by another is never the top", {{7, "<< /Type /Pages /Parent 5 0 R /Kids [] /Count 9 >>"}}, 0},
  };
  for (const auto& c : cases) {
    PdfFixture f;
    f.object(1, "<< /Type /Catalog >>");
    for (const auto& [num, body] : c.objects) f.object(num, body);
    Opened doc(f.finish("/Root 1 0 R"));
    const Token top = top_page_tree_node(doc.doc());
    EXPECT_EQ(top.kind, c.top ? Tok::Ref : Tok::Eof) << c.what;
    if (c.top) EXPECT_EQ(top.num, c.top) << c.what;
  }
}

// For a new tree the file's pages come in file order: pages written in
// place in a node's /Kids among them, the catalog and nodes never.
TEST(StrayPagesTest, PagesInFileOrderTakePagesWrittenInPlaceButNoCatalogNorNode) {
  PdfFixture f;
  f.object(1, "<< /Type /Page /Pages 2 0 R >>");  // the catalog, typed wrongly
  f.object(6, "<< /Type /Page /Parent 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [6 0 R << /Type /Page >> 3 0 R] /Count 3 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R >>");
  f.object(4, "<< /Type /Page /Kids [3 0 R] >>");  // a node whose /Type a byte changed
  Opened doc(f.finish("/Root 1 0 R"));
  const std::vector<Token> pages = pages_in_file_order(doc.doc());
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].kind, Tok::Ref);
  EXPECT_EQ(pages[0].num, 6);
  ASSERT_EQ(pages[1].kind, Tok::DictOpen);
  EXPECT_EQ(pages[1].num, 2);
  Object node;
  ASSERT_TRUE(doc->load(2, 0, node));
  ASSERT_LT(pages[1].gen, node.value.size());
  EXPECT_TRUE(is_direct_page(node.value, pages[1].gen)) << "the generation is the page's place in its node";
  EXPECT_EQ(pages[2].kind, Tok::Ref);
  EXPECT_EQ(pages[2].num, 3);
}

TEST(PlanTest, NumbersEachSourceOnceInTheOrderFirstAskedFor) {
  Plan plan;
  plan.start(4);
  EXPECT_EQ(plan.number(3, 0, 4), 1u);
  EXPECT_EQ(plan.add(Job::MadePageTree), 2u);
  // An object past the table's end grows the numbering rather than failing.
  EXPECT_EQ(plan.number(9, 2, 10), 3u);
  EXPECT_EQ(plan.number(3, 0, 10), 1u);
  EXPECT_EQ(plan.shared_value(3, 0, 7), 4u);
  EXPECT_EQ(plan.shared_value(3, 0, 7), 4u);
  EXPECT_EQ(plan.inherited_value(3, 0, 7), 5u);
  EXPECT_EQ(plan.number_of(9), 3u);
  EXPECT_EQ(plan.number_of(2), 0u);
  EXPECT_EQ(plan.size(), 5u);
  const Job value = plan.job(4);
  EXPECT_EQ(value.kind, Job::SharedValue);
  EXPECT_EQ(value.num, 3u);
  EXPECT_EQ(value.at, 7u);
  EXPECT_EQ(plan.job(3).gen, 2u);
  EXPECT_EQ(plan.job(2).num, kMade);
}

TEST(NumberingTest, OnlyAReferenceToAnObjectOfTheFileIsNumbered) {
  PdfFixture f;
  const std::string file = f.one_page().finish("/Root 1 0 R");
  Opened doc(file);
  Plan plan;
  plan.start(doc->table_size());
  Numbering numbers(doc.doc(), plan);
  EXPECT_EQ(numbers.number(Token{Tok::Ref, "3 0 R", 3, 0}), 1u);
  EXPECT_EQ(numbers.number(Token{Tok::Ref, "40 0 R", 40, 0}), 0u);
  EXPECT_EQ(numbers.number(Token{Tok::Ref, "-1 0 R", -1, 0}), 0u);
  EXPECT_EQ(numbers.number(Token{Tok::Ref, "3 0 R", 3, 0}), 1u);
  EXPECT_EQ(plan.size(), 1u);
}

// Kids the copy leaves out are decided before /Kids is written, but told of
// where each stood, among the warnings about the kids around them.
TEST(PageEditsTest, KidsLeftOutAreToldInTheOrderOfTheirPlaces) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [5 0 R 9 0 R 3 0 R null 7 4 0 R] /Count 5 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  f.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  f.object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const Copied copy = copy_of(f.finish("/Root 1 0 R"));
  const auto& lines = copy.report.lines();
  const size_t font = place_of(lines, "entry 9 0 R names no page");
  const size_t null = place_of(lines, "entry null names no page");
  const size_t junk = place_of(lines, "entry 7 is no reference");
  const size_t empty = place_of(lines, "page 5 0 R");
  ASSERT_LT(junk, lines.size());
  EXPECT_LT(empty, font);
  EXPECT_LT(font, null);
  EXPECT_LT(null, junk);
  // The empty page kept in place of the lost one, then the two pages.
  EXPECT_NE(copy.bytes.find("/Kids[3 0 R 4 0 R 5 0 R]"), std::string::npos) << copy.bytes;
  EXPECT_NE(copy.bytes.find("/Count 3"), std::string::npos);
}

TEST(PageEditsTest, AContentStreamThatNamesNothingIsLeftOutOfTheArray) {
  PdfFixture f;
  f.one_page("/Contents [5 0 R 8 0 R 5 0 R]");
  f.stream(5, "", "0 0 m 1 1 l S");
  const Copied copy = copy_of(f.finish("/Root 1 0 R"));
  const auto& lines = copy.report.lines();
  EXPECT_LT(place_of(lines, "object 3: content stream 8 0 R is missing, left out"), lines.size());
  EXPECT_NE(copy.bytes.find("/Contents[4 0 R 4 0 R]"), std::string::npos) << copy.bytes;
}

// What the copy leaves out is told, and summed up, in the run's one report.
TEST(PageEditsTest, WhatTheCopyLeavesOutIsToldAndSummedUp) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 40 0 R >>");
  f.object(9, "<< /Type /Font >>");
  const Report report = copy_of(f.finish("/Root 1 0 R")).report;
  EXPECT_LT(place_of(report.lines(), "entry 9 0 R names no page"), report.lines().size());
  EXPECT_LT(place_of(report.lines(), "40 0 R names no object"), report.lines().size());
  EXPECT_TRUE(report.lost_content());
  EXPECT_FALSE(report.summary().empty());
}

// What a page inherits in a file's page tree, none of whose nodes is
// written in place.
struct InheritanceOf {
  explicit InheritanceOf(std::string pdf) : file(std::move(pdf)), doc(file, report) { doc.open(); }
  std::string file;
  Report report;
  Document doc;
  PageTree tree;
  PageInheritance inheritance{doc, tree, [](uint32_t, uint32_t) -> const Object* { return nullptr; }};
};

// The inheritable entries in force at a node, nearest first, however the
// nodes above it are linked: by /Parent, only by the /Kids that list it, or
// in a loop, which must end rather than climb forever.
TEST(PageInheritanceTest, EntriesInForceAtANodeComeFromTheNearestNodeThatGivesThem) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> nodes;
    uint32_t asked;
    std::vector<std::string> expected;  // "/Key value" in the order the keys are inherited
  };
  const std::vector<Case> cases = {
      {"three levels, the nearest size wins",
       {{4, "<< /Type /Pages /Kids [5 0 R] /Resources 9 0 R /MediaBox [0 0 1 1] >>"},
        {5, "<< /Type /Pages /Parent 4 0 R /Kids [6 0 R] /MediaBox [0 0 5 5] >>"},
        {6, "<< /Type /Pages /Parent 5 0 R /Kids [] /Rotate 90 >>"}},
       6,
       {"/Resources 9 0 R", "/MediaBox [ 0 0 5 5 ]", "/Rotate 90"}},
      {"a /Parent naming no node: the node whose /Kids list it",
       {{4, "<< /Type /Pages /Kids [6 0 R] /CropBox [0 0 2 2] >>"},
        {6, "<< /Type /Pages /Parent 8 0 R /Kids [] >>"},
        {8, "<< /Type /Font >>"}},
       6,
       {"/CropBox [ 0 0 2 2 ]"}},
      {"a loop of /Parent ends where a node comes back",
       {{4, "<< /Type /Pages /Parent 5 0 R /Kids [5 0 R] /Rotate 180 >>"},
        {5, "<< /Type /Pages /Parent 4 0 R /Kids [4 0 R] /MediaBox [0 0 3 3] /Rotate 90 >>"}},
       4,
       {"/MediaBox [ 0 0 3 3 ]", "/Rotate 180"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 4 0 R >>");
    for (const auto& [num, body] : c.nodes) f.object(num, body);
    InheritanceOf of(f.finish("/Root 1 0 R"));
    const std::vector<Token>& pairs = of.inheritance.inherited_from(c.asked, 0);
    std::vector<std::string> found;
    for (size_t k = 0; k < pairs.size(); k = skip_value(pairs, k + 1)) {
      std::string entry(pairs[k].text);
      for (size_t i = k + 1; i < skip_value(pairs, k + 1); ++i) entry += " " + std::string(pairs[i].text);
      found.push_back(entry);
    }
    EXPECT_EQ(found, c.expected);
  }
}

// A page moved into a rebuilt tree is given each entry it lacks, short ones
// written on it, long ones returned to be shared; its own entries stay.
TEST(PageInheritanceTest, APageCarriesWhatItLacksAndSharesWhatIsLong) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 4 0 R >>");
  f.object(4, "<< /Type /Pages /Kids [6 0 R] /Resources << /Font << /F1 9 0 R >> /ProcSet [/PDF /Text] >> "
              "/MediaBox [0 0 5 5] /Rotate 90 >>");
  f.object(6, "<< /Type /Page /Parent 4 0 R /Rotate 0 >>");
  InheritanceOf of(f.finish("/Root 1 0 R"));
  PageInheritance& inheritance = of.inheritance;
  Object page;
  ASSERT_TRUE(of.doc.load(6, 0, page));
  const Token parent = inheritance.parent_of(page.value, 6);
  EXPECT_EQ(parent.num, 4);
  const std::vector<size_t> shared = inheritance.carry_inherited(page.value, parent);
  const std::vector<Token>& inherited = inheritance.inherited_from(4, 0);
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_TRUE(is_name(inherited[shared[0] - 1], "Resources"));
  EXPECT_EQ(dict_find(page.value, "Resources"), npos);
  const size_t box = dict_find(page.value, "MediaBox");
  ASSERT_NE(box, npos);
  EXPECT_EQ(page.value[box + 3].text, "5");
  const size_t rotate = dict_find(page.value, "Rotate");
  EXPECT_EQ(page.value[rotate].text, "0");
}

}  // namespace

// The plan's numbering and the page edits the copy makes, item by item.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "copy_fixture.h"
#include "copy_plan.h"
#include "numbering.h"
#include "pdf_fixture.h"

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

}  // namespace

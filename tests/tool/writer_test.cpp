#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "document.h"
#include "output.h"
#include "pdf_fixture.h"
#include "writer.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quorvel-writer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string rewrite(const std::string& input, Summary* summary = nullptr, Report* report = nullptr) {
    Document doc(input);
    doc.open();
    fs::path target = dir_ / "out.pdf";
    AtomicOutput out(target);
    Summary s = write_document(doc, out);
    out.commit();
    if (summary) *summary = s;
    if (report) *report = doc.report();
    std::ifstream in(target, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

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
  Document copy(out);
  copy.open();
  EXPECT_FALSE(copy.repaired());
  ASSERT_EQ(copy.trailer().root.num, 1);
  ASSERT_EQ(copy.trailer().info.kind, Tok::Ref);
  EXPECT_EQ(copy.table_size(), s.objects + 1);
  Object o;
  for (uint32_t n = 1; n <= s.objects; ++n) EXPECT_TRUE(copy.load(n, 0, o)) << n;
  ASSERT_TRUE(copy.load(1, 0, o));
  Token pages = o.value[dict_find(o.value, "Pages")];
  ASSERT_TRUE(copy.load(static_cast<uint32_t>(pages.num), 0, o));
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
  Document copy(out);
  copy.open();
  EXPECT_FALSE(copy.repaired());
}

TEST_F(WriterTest, CatalogMissingEverywhereIsDamage) {
  PdfFixture f;
  f.object(1, "<< /Type /Pages >>");
  std::string file = f.finish("/Root 1 0 R");
  Document doc(file);
  doc.open();
  AtomicOutput out(dir_ / "out.pdf");
  EXPECT_THROW(write_document(doc, out), Damage);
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
    out.write("first attempt");
    out.restart();
    out.write("new");
    EXPECT_EQ(out.offset(), 3u);
    out.commit();
  }
  EXPECT_EQ(read(), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file left";
  EXPECT_THROW(AtomicOutput(dir_ / "no such dir" / "x.pdf"), std::runtime_error);
}

}  // namespace

namespace {

// The value under key in the copy's object that ref names.
std::vector<Token> value_in(Document& doc, const Token& ref, const char* key, Object& holder) {
  if (ref.kind != Tok::Ref || !doc.load(static_cast<uint32_t>(ref.num), ref.gen, holder)) return {};
  size_t i = dict_find(holder.value, key);
  if (i == npos) return {};
  return std::vector<Token>(holder.value.begin() + long(i), holder.value.begin() + long(skip_value(holder.value, i)));
}

}  // namespace

TEST_F(WriterTest, MissingPagesAndContentsAreLeftOutWithAWarning) {
  struct Case {
    const char* what;
    const char* kids;
    const char* count;
    const char* contents;
    size_t kids_kept, contents_kept;
    int64_t count_written;
    const char* warning;
    bool lost;
  } cases[] = {
      {"kid missing", "[3 0 R 7 0 R]", "2", "9 0 R", 1, 0, 1, "object 2: page tree entry 7 0 R names no page, left out",
       true},
      {"null kid", "[null 3 0 R]", "2", "9 0 R", 1, 0, 1, "object 2: page tree entry null names no page, left out", true},
      {"content missing", "[3 0 R]", "1", "[9 0 R 8 0 R null]", 1, 1, 1,
       "object 3: content stream 8 0 R is missing, left out", false},
      {"count too high", "[3 0 R]", "3", "9 0 R", 1, 0, 1, "the copy has 1 pages where the input declares 3", true},
  };
  for (const auto& c : cases) {
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, std::string("<< /Type /Pages /Kids ") + c.kids + " /Count " + c.count + " >>");
    f.object(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ") + c.contents + " >>");
    f.stream(9, "", "BT ET");
    Report report;
    std::string out = rewrite(f.finish("/Root 1 0 R"), nullptr, &report);
    Document copy(out);
    copy.open();
    Object root, node, page;
    auto pages = value_in(copy, copy.trailer().root, "Pages", root);
    ASSERT_EQ(pages.size(), 1u) << c.what;
    auto kids = value_in(copy, pages[0], "Kids", node);
    auto count = value_in(copy, pages[0], "Count", node);
    ASSERT_EQ(count.size(), 1u) << c.what;
    EXPECT_EQ(count[0].num, c.count_written) << c.what;
    ASSERT_GE(kids.size(), 2u) << c.what;
    EXPECT_EQ(kids.size() - 2, c.kids_kept) << c.what;
    auto contents = value_in(copy, kids[1], "Contents", page);
    if (c.contents_kept) EXPECT_EQ(contents.size() - 2, c.contents_kept) << c.what;
    EXPECT_EQ(out.find("null"), std::string::npos) << c.what;
    ASSERT_EQ(report.lines().size(), c.what == std::string("content missing") ? 2u : 1u) << c.what;
    EXPECT_EQ(report.lines()[0], c.warning) << c.what;
    EXPECT_EQ(report.lost_content(), c.lost) << c.what;
  }
}

TEST_F(WriterTest, UnreadableObjectIsWrittenAsNullWithAWarning) {
  PdfFixture f;
  f.one_page("/Annots 4 0 R");
  f.object(4, "[5 0 R]");
  f.object(5, "<< /Subtype /Text >>");
  std::string file = f.finish("/Root 1 0 R");
  file.replace(f.offsets[5], 1, "6");  // object 5 is now defined nowhere
  Report report;
  rewrite(file, nullptr, &report);
  ASSERT_EQ(report.lines().size(), 1u);
  EXPECT_EQ(report.lines()[0], "object 5: unreadable, written as null");
  EXPECT_TRUE(report.lost_content());
}

TEST_F(WriterTest, StreamLengthRepairsAreTold) {
  struct Case {
    const char* stream;
    const char* warning;
    bool lost;
  } cases[] = {
      {"<< /Length 500 >>\nstream\nBT ET\nendstream", "object 4: stream /Length is wrong, data taken up to endstream",
       false},
      {"<< /Length 5 >>\nstream\nBT ET\nenxobj\n5 0 obj\n5",
       "object 4: stream data has no end of its own and would run into the next object, written empty", true},
  };
  for (const auto& c : cases) {
    PdfFixture f;
    f.one_page("/Contents 4 0 R").object(4, c.stream).object(5, "5");
    Report report;
    Summary summary;
    rewrite(f.finish("/Root 1 0 R"), &summary, &report);
    ASSERT_EQ(report.lines().size(), 1u) << c.stream;
    EXPECT_EQ(report.lines()[0], c.warning);
    EXPECT_EQ(report.lost_content(), c.lost) << c.stream;
    EXPECT_EQ(summary.repairs, 1u) << "--verbose still counts it";
  }
}

TEST_F(WriterTest, UnusablePageTreeIsRebuiltFromThePagesInFileOrder) {
  const char* catalogs[] = {"<< /Type /Catalog >>", "<< /Type /Catalog /Pages 9 0 R >>",
                            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Catalog /Pages 5 0 R >>"};
  for (const char* catalog : catalogs) {
    PdfFixture f;
    f.object(1, catalog);
    f.object(2, "<< /Type /Pages /Kids [8 0 R] /Count 1 >>");
    f.object(5, "(not a tree)");
    f.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>");
    Report report;
    std::string out = rewrite(f.finish("/Root 1 0 R"), nullptr, &report);
    Document copy(out);
    copy.open();
    Object root, node, page;
    auto pages = value_in(copy, copy.trailer().root, "Pages", root);
    ASSERT_EQ(pages.size(), 1u) << catalog;
    auto kids = value_in(copy, pages[0], "Kids", node);
    ASSERT_EQ(kids.size(), 4u) << catalog;
    EXPECT_EQ(value_in(copy, pages[0], "Count", node).at(0).num, 2) << catalog;
    auto box = value_in(copy, kids[1], "MediaBox", page);
    EXPECT_EQ(box.at(3).text, "100") << "file order, not number order: " << catalog;
    EXPECT_EQ(value_in(copy, kids[2], "Parent", page).at(0).num, pages[0].num) << catalog;
    EXPECT_EQ(report.lines().back(), "the page tree is unusable; rebuilt from the 2 page objects found in the file");
  }
}

TEST_F(WriterTest, PageTreeLoopIsCutWithAWarning) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>");
  f.object(4, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>");
  Report report;
  std::string out = rewrite(f.finish("/Root 1 0 R"), nullptr, &report);
  ASSERT_GE(report.lines().size(), 1u);
  EXPECT_EQ(report.lines()[0], "object 4: page tree entry 2 0 R leads back to itself, left out");
  Document copy(out);
  copy.open();
  Object root, node;
  auto pages = value_in(copy, copy.trailer().root, "Pages", root);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(value_in(copy, pages[0], "Count", node).at(0).num, 1);
  Object inner;
  auto kids = value_in(copy, pages[0], "Kids", node);
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_EQ(value_in(copy, kids[2], "Kids", inner).size(), 2u) << "the looping entry is gone";
}

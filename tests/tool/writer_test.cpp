#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "contents.h"
#include "document.h"
#include "encoders.h"
#include "filters.h"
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

  std::string rewrite(const std::string& input, Summary* summary = nullptr, Form form = Form::AsInput) {
    return rewrite(input, summary, nullptr, form);
  }

  std::string rewrite(const std::string& input, Summary* summary, Report* report, Form form = Form::AsInput) {
    Report doc_report;
    Document doc(input, doc_report);
    doc.open();
    fs::path target = dir_ / "out.pdf";
    AtomicOutput out(target);
    Summary s = write_document(doc, out, {}, form, checks_);
    out.commit();
    if (summary) *summary = s;
    if (report) *report = doc.report();
    std::ifstream in(target, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
  ContentChecks checks_ = ContentChecks::WhereDamaged;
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
  Report copy_report;
  Document copy(out, copy_report);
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
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  EXPECT_FALSE(copy.repaired());
}

TEST_F(WriterTest, CatalogMissingEverywhereIsDamage) {
  PdfFixture f;
  f.object(1, "<< /Type /Pages >>");
  std::string file = f.finish("/Root 1 0 R");
  Report doc_report;
  Document doc(file, doc_report);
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
    out.write("new");
    EXPECT_EQ(out.offset(), 3u);
    out.commit();
  }
  EXPECT_EQ(read(), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file left";
  EXPECT_THROW(AtomicOutput(dir_ / "no such dir" / "x.pdf"), std::runtime_error);
}

// The form of the input decides the form of the copy.

const char kContent[] = "BT /F1 9 Tf (kept byte for byte) Tj ET";

// An object stream holding {number, value} pairs, Flate-compressed.
std::string object_stream(const std::vector<std::pair<int, std::string>>& members) {
  std::string head, body;
  for (const auto& [num, value] : members) {
    head += std::to_string(num) + " " + std::to_string(body.size()) + " ";
    body += value + "\n";
  }
  std::string data = deflate(head + body);
  return "<< /Type /ObjStm /N " + std::to_string(members.size()) + " /First " + std::to_string(head.size()) +
         " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

const std::vector<std::pair<int, std::string>> kPackedObjects = {
    {1, "<< /Type /Catalog /Pages 2 0 R >>"},
    {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
    {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"},
    {5, "<< /Title (packed info) >>"}};

// Objects 1, 2, 3 and 5 in object stream 6, content stream 4, and xref
// stream 7 for all of them, with keys; returns where stream 7 starts.
size_t add_packed_objects(PdfFixture& f, const std::string& keys) {
  f.stream(4, "", kContent);
  f.object(6, object_stream(kPackedObjects));
  size_t xref = f.text.size();
  f.object(7, xref_stream_body({{0, 0, 0}, {2, 6, 0}, {2, 6, 1}, {2, 6, 2}, {1, unsigned(f.offsets[4]), 0},
                                {2, 6, 3}, {1, unsigned(f.offsets[6]), 0}, {1, unsigned(xref), 0}},
                               keys));
  return xref;
}

std::string compact_input() {
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  size_t xref = add_packed_objects(f, "/Size 8 /Root 1 0 R /Info 5 0 R");
  f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return f.text;
}

// The same objects, but the classic table lists the packed ones as free and
// its /XRefStm tells newer readers where they are.
std::string hybrid_input() {
  PdfFixture f;
  size_t stm = add_packed_objects(f, "/Size 8");
  return f.finish("/Root 1 0 R /Info 5 0 R /XRefStm " + std::to_string(stm));
}

std::string plain_input() {
  PdfFixture f;
  f.one_page("/Contents 4 0 R").stream(4, "", kContent).object(5, "<< /Title (plain info) >>");
  return f.finish("/Root 1 0 R /Info 5 0 R");
}

// A plain file whose update puts a new /Info into an object stream.
std::string update_adding_an_object_stream() {
  std::string base = plain_input();
  size_t prev = base.rfind("xref\n0");
  PdfFixture f;
  f.text = base;
  f.object(6, object_stream({{5, "<< /Title (updated info) >>"}}));
  size_t xref = f.text.size();
  f.object(7, xref_stream_body({{2, 6, 0}, {1, unsigned(f.offsets[6]), 0}, {1, unsigned(xref), 0}},
                               "/Index [5 3] /Size 8 /Root 1 0 R /Info 5 0 R /Prev " + std::to_string(prev)));
  f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return f.text;
}

std::string page_content(Document& doc) {
  Object o;
  auto follow = [&](const char* key) {
    size_t at = dict_find(o.value, key);
    return at != npos && o.value[at].kind == Tok::Ref && doc.load(uint32_t(o.value[at].num), 0, o);
  };
  if (!doc.load(uint32_t(doc.trailer().root.num), 0, o) || !follow("Pages")) return "<no pages>";
  size_t kids = dict_find(o.value, "Kids");
  if (kids == npos || !doc.load(uint32_t(o.value[kids + 1].num), 0, o) || !follow("Contents")) return "<no page>";
  return std::string(o.data);
}

std::string info_title(Document& doc) {
  Object o;
  if (!doc.load(uint32_t(doc.trailer().info.num), 0, o)) return "<no info>";
  size_t title = dict_find(o.value, "Title");
  return title == npos ? "<no title>" : std::string(o.value[title].text);
}

TEST_F(WriterTest, CopyKeepsTheCompactFormOfItsInputUnlessToldPlain) {
  struct Case {
    const char* what;
    std::string file;
    bool compact;
    const char* title;
  } cases[] = {
      {"object streams and an xref stream", compact_input(), true, "(packed info)"},
      {"hybrid reference file", hybrid_input(), true, "(packed info)"},
      {"update adding an object stream", update_adding_an_object_stream(), true, "(updated info)"},
      {"plain", plain_input(), false, "(plain info)"},
  };
  for (const auto& c : cases) {
    for (Form form : {Form::AsInput, Form::Plain}) {
      SCOPED_TRACE(std::string(c.what) + (form == Form::Plain ? ", --plain" : ""));
      bool compact = c.compact && form == Form::AsInput;
      Summary s;
      std::string out = rewrite(c.file, &s, form);
      EXPECT_EQ(out.find("/Type/XRef") != std::string::npos, compact);
      EXPECT_EQ(out.find("/Type/ObjStm") != std::string::npos, compact);
      EXPECT_EQ(out.find("\nxref\n0 ") != std::string::npos, !compact);
      EXPECT_EQ(out.find("/Catalog") == std::string::npos, compact) << "the catalog is packed";
      EXPECT_EQ(out.substr(0, 9), compact ? "%PDF-1.5\n" : c.file.substr(0, 9)) << "at least 1.5 when compact";
      EXPECT_EQ(s.objects, 5u);
      EXPECT_EQ(s.pages, 1u);

      Report copy_report;

      Document copy(out, copy_report);
      copy.open();
      EXPECT_FALSE(copy.repaired());
      EXPECT_EQ(copy.used_compact_form(), compact);
      EXPECT_EQ(copy.trailer().root.num, 1);
      EXPECT_EQ(page_content(copy), kContent);
      EXPECT_EQ(info_title(copy), c.title);
    }
  }
}

TEST_F(WriterTest, PackedPageWhoseEntryPointsPastTheEndIsFoundInItsObjectStream) {
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  f.stream(4, "", kContent);
  f.object(6, object_stream(kPackedObjects));
  size_t xref = f.text.size();
  f.object(7, xref_stream_body({{0, 0, 0}, {2, 6, 0}, {2, 6, 1}, {1, 60000, 0}, {1, unsigned(f.offsets[4]), 0},
                                {2, 6, 3}, {1, unsigned(f.offsets[6]), 0}, {1, unsigned(xref), 0}},
                               "/Size 8 /Root 1 0 R"));
  f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  ASSERT_LT(f.text.size(), 60000u);
  Summary s;
  Report report;
  std::string out = rewrite(f.text, &s, &report);
  EXPECT_EQ(s.pages, 1u);
  EXPECT_FALSE(report.lost_content());
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  EXPECT_EQ(page_content(copy), kContent);
}

TEST_F(WriterTest, ManyObjectsAreSpreadOverSeveralObjectStreams) {
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  std::vector<std::pair<int, std::string>> packed(kPackedObjects.begin(), kPackedObjects.end() - 1);
  std::string annots;
  for (int n = 10; n < 460; ++n) {
    packed.emplace_back(n, "<< /Subtype /Text /Contents (note " + std::to_string(n) + ") >>");
    annots += std::to_string(n) + " 0 R ";
  }
  packed[2].second = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
  f.object(6, object_stream(packed));
  size_t xref = f.text.size();
  std::vector<std::array<unsigned, 3>> rows(460, {0, 0, 0});
  for (unsigned k = 0; k < packed.size(); ++k) rows[unsigned(packed[k].first)] = {2, 6, k};
  rows[6] = {1, unsigned(f.offsets[6]), 0};
  rows[7] = {1, unsigned(xref), 0};
  f.object(7, xref_stream_body(rows, "/Size 460 /Root 1 0 R /ID [<01><02>]"));
  f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";

  Summary s;
  std::string out = rewrite(f.text, &s);
  size_t streams = 0;
  for (size_t at = out.find("/Type/ObjStm"); at != std::string::npos; at = out.find("/Type/ObjStm", at + 1)) ++streams;
  EXPECT_EQ(s.objects, 453u);
  EXPECT_EQ(streams, 3u) << "at most 200 objects a stream";
  EXPECT_NE(out.find("/ID [<01><02>]"), std::string::npos);
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  EXPECT_FALSE(copy.repaired());
  EXPECT_EQ(copy.table_size(), s.objects + streams + 2) << "objects, their streams, the xref stream, object 0";
  Object o;
  for (uint32_t n = 1; n <= s.objects + streams + 1; ++n) EXPECT_TRUE(copy.load(n, 0, o)) << n;
}

// Counts offsets from near 10^10 without writing gigabytes, and keeps the
// bytes so the test can read the table back.
class FarSink : public Sink {
 public:
  explicit FarSink(uint64_t start) : start_(start) {}
  void write(std::string_view s) override { bytes += s; }
  uint64_t offset() const override { return start_ + bytes.size(); }
  std::string bytes;

 private:
  uint64_t start_;
};

// The entries of the copy's xref stream, {type, field 2, field 3}.
std::vector<std::array<uint64_t, 3>> xref_stream_rows(const std::string& file, int w[3]) {
  size_t at = file.rfind("/Type/XRef");
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return {};
  EXPECT_EQ(std::sscanf(file.c_str() + file.find("/W[", at), "/W[%d %d %d]", &w[0], &w[1], &w[2]), 3);
  long size = std::strtol(file.c_str() + file.find("/Size ", at) + 6, nullptr, 10);
  long length = std::strtol(file.c_str() + file.find("/Length ", at) + 8, nullptr, 10);
  size_t data = file.find("stream\n", at) + 7;
  size_t row = size_t(w[0] + w[1] + w[2]);
  std::string raw(size_t(size) * (row + 1), '\0');
  uLongf raw_size = raw.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(&raw[0]), &raw_size,
                       reinterpret_cast<const Bytef*>(file.data() + data), uLong(length)), Z_OK);
  std::vector<std::array<uint64_t, 3>> rows;
  std::string prev(row, '\0');
  for (long r = 0; r < size; ++r) {
    EXPECT_EQ(raw[size_t(r) * (row + 1)], 2) << "up predictor";
    std::array<uint64_t, 3> e{0, 0, 0};
    for (size_t b = 0, field = 0, left = size_t(w[0]); b < row; ++b, --left) {
      while (left == 0) left = size_t(w[++field]);
      prev[b] = char(prev[b] + raw[size_t(r) * (row + 1) + 1 + b]);
      e[field] = e[field] << 8 | uint8_t(prev[b]);
    }
    rows.push_back(e);
  }
  return rows;
}

TEST_F(WriterTest, OffsetsPastTenDigitsGetAnXrefStreamEvenInPlainForm) {
  const uint64_t far = 10000000000ull - 200;
  const std::string input = plain_input();
  for (uint64_t start : {uint64_t(0), far}) {
    for (Form form : {Form::AsInput, Form::Plain}) {
      Report doc_report;
      Document doc(input, doc_report);
      doc.open();
      FarSink out(start);
      Summary s = write_document(doc, out, {}, form, checks_);
      SCOPED_TRACE(start);
      if (start == 0) {
        EXPECT_NE(out.bytes.find("\nxref\n0 6\n"), std::string::npos) << "a classic table while offsets fit";
        continue;
      }
      EXPECT_EQ(out.bytes.find("\nxref\n"), std::string::npos);
      int w[3] = {0, 0, 0};
      auto rows = xref_stream_rows(out.bytes, w);
      EXPECT_EQ(w[0], 1);
      EXPECT_EQ(w[1], 5) << "the narrowest width for offsets past 2^32";
      EXPECT_EQ(w[2], 0) << "every generation is 0";
      ASSERT_EQ(rows.size(), s.objects + 2);
      EXPECT_EQ(rows[0][0], 0u);
      for (size_t n = 1; n < rows.size(); ++n) {
        ASSERT_EQ(rows[n][0], 1u) << n;
        ASSERT_GE(rows[n][1], start);
        EXPECT_EQ(out.bytes.compare(size_t(rows[n][1] - start), std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0)
            << "entry " << n << " points at its object";
      }
      EXPECT_GT(rows.back()[1], 9999999999u) << "some offsets really need eleven digits";
      EXPECT_NE(out.bytes.find("startxref\n" + std::to_string(rows.back()[1]) + "\n%%EOF"), std::string::npos);
    }
  }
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
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    Object root, node, page;
    auto pages = value_in(copy, copy.trailer().root, "Pages", root);
    ASSERT_EQ(pages.size(), 1u) << c.what;
    auto kids = value_in(copy, pages[0], "Kids", node);
    auto count = value_in(copy, pages[0], "Count", node);
    ASSERT_EQ(count.size(), 1u) << c.what;
    EXPECT_EQ(count[0].num, c.count_written) << c.what;
    // The whole value is replaced, so a copy of the copy is the same.
    EXPECT_NE(out.find("/Count " + std::to_string(c.count_written) + ">>"), std::string::npos) << c.what;
    ASSERT_GE(kids.size(), 2u) << c.what;
    EXPECT_EQ(kids.size() - 2, c.kids_kept) << c.what;
    auto contents = value_in(copy, kids.at(kids.size() - 2), "Contents", page);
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
TEST_F(WriterTest, PagesPastTheEndOfAFileCutShortKeepTheirPlaces) {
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
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    Object root, node, page;
    auto pages = value_in(copy, copy.trailer().root, "Pages", root);
    auto kids = value_in(copy, pages.at(0), "Kids", node);
    ASSERT_EQ(kids.size(), c.pages + 2) << c.what;
    ASSERT_EQ(report.summary().size(), 1u) << c.what;
    EXPECT_EQ(report.summary()[0], std::string("2 of 3 pages are empty: ") + c.summary) << c.what;
    EXPECT_NE(report.lines().back().find(c.cut ? "page 5 0 R lies past the end of the file"
                                               : "page 5 0 R names no object in the file"),
              std::string::npos)
        << c.what;
    for (size_t k : {2, 3}) {
      EXPECT_EQ(value_in(copy, kids[k], "Type", page).at(0).text, "/Page") << c.what;
      EXPECT_EQ(value_in(copy, kids[k], "Parent", page).at(0).num, pages[0].num) << c.what;
      std::string box;
      for (const Token& t : value_in(copy, kids[k], "MediaBox", page)) box += std::string(t.text) + " ";
      EXPECT_EQ(box, c.empty_box[0] ? "[ 0 0 612 792 ] " : "") << c.what;
    }
    EXPECT_EQ(rewrite(out), out) << "a second copy is the same: " << c.what;
  }
}

// "2 1 R" under node 2 names no object, not the node itself as "2 0 R"
// does: in a file cut short it keeps its place as an empty page like any
// other lost kid, while "2 0 R" is left out as a loop.
TEST_F(WriterTest, KidNamingItsNodeUnderAnotherGenerationIsNoLoop) {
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

// A page whose object the table lists but whose bytes damage wiped keeps
// its place too, as does a kid that names no object at all.
TEST_F(WriterTest, PageWhoseObjectIsWipedOutKeepsItsPlace) {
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
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  Object root, node, page;
  auto kids = value_in(copy, value_in(copy, copy.trailer().root, "Pages", root).at(0), "Kids", node);
  ASSERT_EQ(kids.size(), 5u);
  EXPECT_EQ(value_in(copy, kids[2], "MediaBox", page).size(), 6u) << "the size of the page before";
}

// Kids as damaged files list them: a resource dictionary among the pages,
// one reference where an array belongs, a page that lost its /Type.
TEST_F(WriterTest, PageTreeKidsAreTakenForWhatTheyAre) {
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
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    Object root, node, page;
    auto pages = value_in(copy, copy.trailer().root, "Pages", root);
    ASSERT_EQ(pages.size(), 1u) << c.what;
    auto kids = value_in(copy, pages[0], "Kids", node);
    ASSERT_EQ(kids.size(), c.pages + 2) << c.what;
    EXPECT_EQ(kids.front().kind, Tok::ArrayOpen) << c.what;
    EXPECT_EQ(value_in(copy, pages[0], "Count", node).at(0).num, int64_t(c.pages)) << c.what;
    EXPECT_EQ(value_in(copy, kids[1], "Type", page).at(0).text, "/Page") << c.what;
    if (c.warning) {
      ASSERT_FALSE(report.lines().empty()) << c.what;
      EXPECT_EQ(report.lines()[0], c.warning) << c.what;
    }
    EXPECT_EQ(rewrite(out), out) << "a second copy is the same: " << c.what;
  }
}

// Only an array (or a reference to one) lists kids; a node whose /Kids is
// a dictionary keeps that dictionary whole, nulls and all.
TEST_F(WriterTest, KidsThatAreNoArrayAreWrittenAsTheyStand) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [4 0 R 3 0 R] /Count 1 >>")
      .object(3, "<< /Type /Page /Parent 2 0 R >>")
      .object(4, "<< /Type /Pages /Parent 2 0 R /Kids << /A null /B 3 0 R >> /Count 0 >>");
  std::string out = rewrite(f.finish("/Root 1 0 R"));
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  Object root, top, node;
  auto pages = value_in(copy, copy.trailer().root, "Pages", root);
  ASSERT_EQ(pages.size(), 1u);
  auto listed = value_in(copy, pages[0], "Kids", top);
  ASSERT_EQ(listed.size(), 4u);
  auto kids = value_in(copy, listed[1], "Kids", node);
  ASSERT_EQ(kids.size(), 6u);
  EXPECT_EQ(kids[4].num, listed[2].num) << "the page is written once";
  EXPECT_EQ(copy.table_size(), 5u);
  EXPECT_EQ(kids[2].kind, Tok::Null);
  EXPECT_EQ(kids[4].kind, Tok::Ref);
  EXPECT_EQ(rewrite(out), out) << "a second copy is the same";
}

TEST_F(WriterTest, PagesWithoutACatalogGetANewOne) {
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
      f.object(2, "<< /Type /Pages /Kids [4 0 R 3 0 R] /Count 2 /MediaBox [0 0 100 100] >>");
      f.object(6, "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>");  // held by no one: not the top
    }
    f.object(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
    f.object(4, "<< /Type /Page /Parent 2 0 R >>");
    f.stream(5, "", "BT ET");
    Report report;
    Summary summary;
    std::string out = rewrite(f.finish("/Root 9 0 R"), &summary, &report);
    EXPECT_EQ(summary.pages, 2u) << c.what;
    ASSERT_GE(report.lines().size(), 2u) << c.what;
    EXPECT_EQ(report.lines()[0].find("the cross-reference table leads to no document catalog with a page tree; "), 0u) << c.what;
    EXPECT_EQ(report.lines()[1], c.warning) << c.what;
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    Object root, node, page;
    EXPECT_EQ(value_in(copy, copy.trailer().root, "Type", root).at(0).text, "/Catalog") << c.what;
    auto pages = value_in(copy, copy.trailer().root, "Pages", root);
    ASSERT_EQ(pages.size(), 1u) << c.what;
    auto kids = value_in(copy, pages[0], "Kids", node);
    ASSERT_EQ(kids.size(), 4u) << c.what;
    // The tree found keeps its order and what its pages inherit from it.
    EXPECT_EQ(value_in(copy, kids[1], "Contents", page).empty(), c.with_tree) << c.what;
    EXPECT_EQ(value_in(copy, pages[0], "MediaBox", node).empty(), !c.with_tree) << c.what;
    EXPECT_EQ(rewrite(out), out) << "a second copy is the same: " << c.what;
  }
}

// Readers take only references for the catalog and for kids: what a
// damaged file writes in place becomes an object of its own.
TEST_F(WriterTest, CatalogAndPagesWrittenInPlaceBecomeObjects) {
  PdfFixture f;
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
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  Object root, node, page, content;
  EXPECT_EQ(value_in(copy, copy.trailer().root, "PageMode", root).at(0).text, "/UseNone");
  auto pages = value_in(copy, copy.trailer().root, "Pages", root);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(value_in(copy, pages[0], "Type", node).at(0).text, "/Pages");
  EXPECT_EQ(value_in(copy, pages[0], "Count", node).at(0).num, 2);
  auto kids = value_in(copy, pages[0], "Kids", node);
  ASSERT_EQ(kids.size(), 4u) << "the font dictionary is left out";
  ASSERT_EQ(kids[1].kind, Tok::Ref);
  EXPECT_EQ(value_in(copy, kids[1], "Type", page).at(0).text, "/Page");
  EXPECT_EQ(value_in(copy, kids[1], "Parent", page).at(0).num, pages[0].num);
  auto contents = value_in(copy, kids[1], "Contents", page);
  ASSERT_EQ(contents.size(), 3u);
  EXPECT_NE(out.find("(in place) Tj"), std::string::npos);
  EXPECT_EQ(rewrite(out), out) << "a second copy is the same";
}

namespace {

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
void show_pages(Document& doc, const Token& node, ShownPage inherited, std::vector<ShownPage>& out, int depth = 0) {
  Object obj, held;
  if (depth > 16 || node.kind != Tok::Ref || !doc.load(uint32_t(node.num), node.gen, obj)) return;
  const auto& v = obj.value;
  if (dict_find(v, "MediaBox") != npos) inherited.media_box = text_of(value_in(doc, node, "MediaBox", held));
  auto resources = value_in(doc, node, "Resources", held);
  Object shared;
  if (!resources.empty() && resources[0].kind == Tok::Ref && doc.load(uint32_t(resources[0].num), 0, shared))
    resources = shared.value;
  if (!resources.empty()) inherited.has_font = dict_find(resources, "Font") != npos;
  if (is_name(v[dict_find(v, "Type")], "Pages")) {
    for (const Token& kid : value_in(doc, node, "Kids", held))
      if (kid.kind == Tok::Ref) show_pages(doc, kid, inherited, out, depth + 1);
    return;
  }
  auto contents = value_in(doc, node, "Contents", held);
  Object stream;
  if (!contents.empty() && doc.load(uint32_t(contents[0].num), 0, stream)) inherited.content = std::string(stream.data);
  out.push_back(inherited);
}

}  // namespace

// A node of the page tree written in place, as the catalog's /Pages or as
// a kid, becomes an object of its own: its pages keep their order and what
// they inherit, and their /Parent names it.
TEST_F(WriterTest, PageTreeNodesWrittenInPlaceBecomeObjects) {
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
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    Object root;
    auto pages = value_in(copy, copy.trailer().root, "Pages", root);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].kind, Tok::Ref);
    Object top;
    EXPECT_TRUE(value_in(copy, pages[0], "Parent", top).empty()) << "the root of the tree has no parent";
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

// Each warning says what was wrong with the stream's end, and the data is
// what /Length says wherever that range is sound.
TEST_F(WriterTest, StreamLengthRepairsAreTold) {
  struct Case {
    const char* stream;
    const char* warning;
    bool lost;
    const char* data;
  } cases[] = {
      {"<< /Length 500 >>\nstream\nBT ET\nendstream", "object 4: stream /Length is wrong, data taken up to endstream",
       false, "BT ET"},
      {"<< /Length 20 >>\nstream\nBT ET\nenxobj\n5 0 obj\n5",
       "object 4: stream data has no end of its own and would run into the next object, written empty", true, ""},
      {"<< /Length 5 >>\nstream\nBT ET\nenxobj\n5 0 obj\n5",
       "object 4: stream data is not followed by endstream, taken as its /Length says", false, "BT ET"},
      {"<< /Length 5 >>\nstream\nBT ET", "object 4: stream data is not followed by endstream, taken as its /Length says",
       false, "BT ET"},
      {"<< /Length 5 >>\nstream\nBT ET\nendstrem",
       "object 4: stream data is followed by a misspelt endstream, taken as its /Length says", false, "BT ET"},
      {"<< /Length 5 >>\nstream\nBT ET\nEndStream",
       "object 4: stream data is followed by a misspelt endstream, taken as its /Length says", false, "BT ET"},
      {"<< /Length 5 >>\nstream\nBT ET\nendobj\n5 0 obj\n5 endstream",
       "object 4: stream data is not followed by endstream, taken as its /Length says", false, "BT ET"},
      {"<< >>\nstream\nBT ET\nendstream", "object 4: stream has no /Length that can be read, data taken up to endstream",
       false, "BT ET"},
      {"<< /Length 9 0 R >>\nstream\nBT ET\nendstream",
       "object 4: stream has no /Length that can be read, data taken up to endstream", false, "BT ET"},
      {"<< /Length 50 >>\nstream\nBT ET",
       "object 4: stream /Length is wrong and endstream missing, data taken up to endobj", false, "BT ET"},
  };
  for (const auto& c : cases) {
    PdfFixture f;
    f.one_page("/Contents 4 0 R").object(4, c.stream).object(5, "5");
    Report report;
    Summary summary;
    const std::string out = rewrite(f.finish("/Root 1 0 R"), &summary, &report);
    ASSERT_EQ(report.lines().size(), 1u) << c.stream;
    EXPECT_EQ(report.lines()[0], c.warning);
    EXPECT_EQ(report.lost_content(), c.lost) << c.stream;
    EXPECT_EQ(summary.repairs, 1u) << "--verbose still counts it";
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    EXPECT_EQ(page_content(copy), c.data) << c.stream;
  }
}

// A file cut inside the endstream after its last stream: the cut word is
// no data, and the warning says where the file ends.
TEST_F(WriterTest, FileCutInsideEndstreamKeepsTheDataItsLengthSays) {
  struct Case {
    const char* tail;
    const char* length;
    const char* warning;
  } cases[] = {
      {"\nendstr", "/Length 5", "object 4: the file ends inside the endstream after the stream data, which is taken as its /Length says"},
      {"\n", "/Length 5", "object 4: the file ends after the stream data, without endstream; data taken as its /Length says"},
      {"\nendstr", "/Length 9 0 R",
       "object 4: stream has no /Length that can be read and no endstream, data taken up to the end of the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    PdfFixture f;
    f.one_page("/Contents 4 0 R");
    f.text += "4 0 obj\n<< " + std::string(c.length) + " >>\nstream\nBT ET" + c.tail;
    Report report;
    const std::string out = rewrite(f.text, nullptr, &report);
    EXPECT_NE(std::find(report.lines().begin(), report.lines().end(), c.warning), report.lines().end())
        << report.lines().back();
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    EXPECT_EQ(page_content(copy), "BT ET");
  }
}

// An encryption dictionary followed by "stream": its /Length is the key's
// length in bits, so written as a stream it would become the data's length
// and the copy would no longer open. It is written as the dictionary it is.
TEST_F(WriterTest, EncryptionDictionaryWithStreamDataIsWrittenAsADictionary) {
  const std::string dict =
      "<< /Filter /Standard /Length 128 /O <566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5> /P -4 "
      "/R 3 /U <e21cc3d13b0faa9934db7d20f11e333e0122456a91bae5134273a6db134c87c4> /V 2 >>";
  struct Case {
    const char* name;
    std::string object;
    bool lost;
  } cases[] = {
      {"data before endstream", dict + "\nstream\nsome bytes\nendstream", true},
      {"no data before the next object", dict + "\nstream\n6 0 obj\n6", false},
  };
  for (const auto& c : cases) {
    PdfFixture f;
    f.one_page().object(5, c.object).object(6, "6");
    Report report;
    const std::string copy = rewrite(
        f.finish("/Root 1 0 R /Encrypt 5 0 R /ID [<31415926535897932384626433832795> <31415926535897932384626433832795>]"),
        nullptr, &report);
    Report reread_report;
    Document reread(copy, reread_report);
    ASSERT_NO_THROW(reread.open()) << c.name;
    ASSERT_NE(reread.security(), nullptr) << c.name;
    EXPECT_FALSE(reread.repaired()) << c.name;
    EXPECT_EQ(int_at(reread.encrypt_dict(), dict_find(reread.encrypt_dict(), "Length"), 0), 128) << c.name;
    EXPECT_EQ(copy.find("stream\n6"), std::string::npos) << c.name;
    EXPECT_EQ(copy.find("some bytes"), std::string::npos) << c.name;
    EXPECT_EQ(report.lost_content(), c.lost) << c.name;
  }
}

TEST_F(WriterTest, UnusablePageTreeIsRebuiltFromThePagesInFileOrder) {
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
    Report copy_report;
    Document copy(out, copy_report);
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
TEST_F(WriterTest, RebuiltOrHoistedPagesKeepWhatTheyInherited) {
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
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    Object root, node, page;
    auto pages = value_in(copy, copy.trailer().root, "Pages", root);
    ASSERT_EQ(pages.size(), 1u);
    Token leaf = pages[0];
    for (int depth = 0; depth < 80 && value_in(copy, leaf, "Type", node).at(0).text == "/Pages"; ++depth)
      leaf = value_in(copy, leaf, "Kids", node).at(1);
    auto text = [&](const char* key) {
      std::string t;
      for (const Token& token : value_in(copy, leaf, key, page)) t += std::string(token.text) + " ";
      return t;
    };
    EXPECT_EQ(text("MediaBox"), "[ 0 0 300 400 ] ");
    EXPECT_EQ(text("Rotate"), "90 ");
    EXPECT_EQ(text("CropBox"), c.crop) << "its own, else the nearest node's";
    auto resources = value_in(copy, leaf, "Resources", page);
    ASSERT_FALSE(resources.empty());
    Object shared;  // a long inherited value is an object the pages share
    if (resources[0].kind == Tok::Ref && copy.load(uint32_t(resources[0].num), 0, shared)) resources = shared.value;
    ASSERT_EQ(resources[0].kind, Tok::DictOpen);
    Object font;
    const size_t f1 = dict_find(resources, "F1", dict_find(resources, "Font"));
    ASSERT_NE(f1, npos);
    ASSERT_TRUE(copy.load(uint32_t(resources[f1].num), 0, font));
    EXPECT_TRUE(is_name(font.value[dict_find(font.value, "BaseFont")], "Helvetica"));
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
  Report copy_report;
  Document copy(out, copy_report);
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

// A node listed again, in the same /Kids or under another parent, would
// show its pages twice: the first listing stays, the others are left out
// and told, and the counts follow.
// A node whose /Type says something else still holds kids: the copy types
// it, so that its kids and /Count are put right like any node's, and a copy
// of the copy is the same.
TEST_F(WriterTest, NodeTypedAsSomethingElseIsTypedAsANode) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [4 0 R] /Count 5 >>");
  f.object(3, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 9 9] >>");
  f.object(4, "<< /Type /Catalog /Parent 2 0 R /Kids [3 0 R 9 0 R] /Count 7 >>");
  std::string out = rewrite(f.finish("/Root 1 0 R"));
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  Object root, tree, node;
  auto pages = value_in(copy, copy.trailer().root, "Pages", root);
  ASSERT_EQ(pages.size(), 1u);
  auto kids = value_in(copy, pages[0], "Kids", tree);
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_TRUE(is_name(value_in(copy, kids[1], "Type", node).at(0), "Pages"));
  EXPECT_EQ(value_in(copy, kids[1], "Count", node).at(0).num, 2) << "9 0 R kept as an empty page";
  EXPECT_EQ(rewrite(out), out);

  // Typed wrongly but otherwise sound: it is typed all the same.
  PdfFixture sound;
  sound.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  sound.object(2, "<< /Type /Pad /Kids [3 0 R] /Count 1 >>");
  sound.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>");
  out = rewrite(sound.finish("/Root 1 0 R"));
  Report second_report;
  Document second(out, second_report);
  second.open();
  pages = value_in(second, second.trailer().root, "Pages", root);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(is_name(value_in(second, pages[0], "Type", node).at(0), "Pages"));
}

// A node's lone /Kids reference is wrapped in an array and a kid that names
// nothing is left out; a /Pages dictionary that is no node of the tree
// (here values of a page, shared by the page's two listings) is written as
// it stands, so a copy of the copy is the same.
TEST_F(WriterTest, OnlyNodesOfTheTreeHaveTheirKidsPutRight) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids 5 0 R /Count 2 >>");
  f.object(3, "<< /Type /Page /Parent 5 0 R /MediaBox << /Type /Pages /Kids 2 0 R >> "
              "/Resources << /Type /Pages /Kids [null] >> >>");
  f.object(5, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 3 0 R] /Count 2 >>");
  std::string out = rewrite(f.finish("/Root 1 0 R"));
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  Object root, tree;
  auto pages = value_in(copy, copy.trailer().root, "Pages", root);
  ASSERT_EQ(pages.size(), 1u);
  auto kids = value_in(copy, pages[0], "Kids", tree);
  ASSERT_EQ(kids.size(), 3u) << "an array of one kid";
  EXPECT_EQ(kids[0].kind, Tok::ArrayOpen);
  EXPECT_NE(out.find("/Kids[null]"), std::string::npos);
  EXPECT_EQ(rewrite(out), out);
}

TEST_F(WriterTest, NodeListedAgainIsLeftOutAfterItsFirstListing) {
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
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    EXPECT_FALSE(copy.repaired());
    Object root, node;
    auto pages = value_in(copy, copy.trailer().root, "Pages", root);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(value_in(copy, pages[0], "Count", node).at(0).num, 1) << c.root_kids;
    EXPECT_EQ(rewrite(out), out) << "a second copy is the same: " << c.root_kids;
  }
}

TEST_F(WriterTest, BrokenPageTreeWithoutPagesBecomesAnEmptyOne) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<ng >>");
  Report report;
  std::string out = rewrite(f.finish("/Root 1 0 R"), nullptr, &report);
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  EXPECT_FALSE(copy.repaired()) << out;
  Object root, node;
  auto pages = value_in(copy, copy.trailer().root, "Pages", root);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(value_in(copy, pages[0], "Count", node).at(0).num, 0);
  EXPECT_EQ(report.lines().back(), "the page tree is unusable; rebuilt from the 0 page objects found in the file");
}

namespace {

const char kFileId[] = "/ID [<31415926535897932384626433832795> <31415926535897932384626433832795>]";
// Opens with the empty password: RC4 128 bits, and AES-128 with its crypt filter.
const char kRc4Dict[] =
    "/Filter /Standard /Length 128 /P -4 /R 3 /V 2 /O <566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5> "
    "/U <e21cc3d13b0faa9934db7d20f11e333e0122456a91bae5134273a6db134c87c4>";
const char kAesO[] = "<566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5>";
const char kAesU[] = "<b7ae61ae5fe831ccd7979c155d4f926c0122456a91bae5134273a6db134c87c4>";
const char kAesKey[] = "1108101ea597f1f35b9393c012b8e3fe";

std::string hex_of(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) s += {digits[c >> 4], digits[c & 15]};
  return s;
}

}  // namespace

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
    std::vector<std::string> told = report.lines(), expected = {c.warning, "object 3: 9 0 R names no object in the file, written as null"};
    std::sort(told.begin(), told.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(told, expected);
    EXPECT_TRUE(report.lost_content()) << "the input lacks the annotation; the user must hear of it";
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    EXPECT_EQ(page_content(copy), kContent);
  }
}

// A hybrid file whose /XRefStm points astray: its table lists what the
// stream lists as free, only to hide it from older readers. Those objects
// are found among the members of the object streams in the file, not
// called missing.
TEST_F(WriterTest, HybridFileWhoseStreamIsLostFindsItsPackedObjects) {
  struct Case {
    const char* what;
    long shift;               // of /XRefStm from the stream's offset; -1: 0
    bool stream_listed;       // whether the table lists object stream 6
  } cases[] = {
      {"/XRefStm two bytes off", 2, true},
      {"/XRefStm 0", -1, true},
      {"/XRefStm past the end", 100000, true},
      {"/XRefStm two bytes off, the object stream listed by it alone", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFixture f;
    f.one_page("/Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>");
    f.stream(4, "", kContent);
    f.object(6, object_stream({{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}));
    const size_t xref = f.text.size();
    f.object(7, xref_stream_body({{0, 0, 0}, {1, unsigned(f.offsets[1]), 0}, {1, unsigned(f.offsets[2]), 0},
                                  {1, unsigned(f.offsets[3]), 0}, {1, unsigned(f.offsets[4]), 0}, {2, 6, 0},
                                  {1, unsigned(f.offsets[6]), 0}, {1, unsigned(xref), 0}},
                                 "/Size 8"));
    if (!c.stream_listed) f.offsets.erase(6);
    const long stm = c.shift < 0 ? 0 : long(xref) + c.shift;
    Report report;
    const std::string out = rewrite(f.finish("/Root 1 0 R /XRefStm " + std::to_string(stm)), nullptr, &report);
    EXPECT_FALSE(report.lost_content()) << report.lines().back();
    ASSERT_FALSE(report.lines().empty());
    EXPECT_EQ(report.lines()[0], "the cross-reference stream that the trailer's /XRefStm names at offset " +
                                     std::to_string(stm) +
                                     " cannot be read; the objects the table lists as free are looked up in the file");
    for (const std::string& line : report.lines()) EXPECT_EQ(line.find("names no object"), std::string::npos) << line;
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    Object root, node, page, font;
    auto pages = value_in(copy, copy.trailer().root, "Pages", root);
    auto kids = value_in(copy, pages.at(0), "Kids", node);
    auto resources = value_in(copy, kids.at(1), "Resources", page);
    const size_t f1 = dict_find(resources, "F1", dict_find(resources, "Font"));
    ASSERT_NE(f1, npos);
    ASSERT_EQ(resources[f1].kind, Tok::Ref);
    ASSERT_TRUE(copy.load(uint32_t(resources[f1].num), 0, font));
    EXPECT_EQ(font.value[dict_find(font.value, "BaseFont")].text, "/Helvetica");
  }
}

// Copied as if clear, an encrypted file's ciphertext would become its content.
TEST_F(WriterTest, EncryptionDictionaryTheTableDoesNotListIsFoundOrTheFileRefused) {
  PdfFixture f;
  f.one_page().object(5, std::string("<< ") + kRc4Dict + " >>");
  f.offsets.erase(5);
  std::string out = rewrite(f.finish(std::string("/Root 1 0 R /Encrypt 5 0 R ") + kFileId));
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  EXPECT_NE(copy.security(), nullptr) << "the copy is encrypted as the input is";

  PdfFixture nowhere;
  nowhere.one_page();
  Report doc_report;
  Document doc(nowhere.finish(std::string("/Root 1 0 R /Encrypt 5 0 R ") + kFileId), doc_report);
  EXPECT_THROW(doc.open(), Refused);
}

// What /Encrypt names is needed to decrypt anything: packed into an
// encrypted object stream, or encrypted itself, it would lock the copy.
TEST_F(WriterTest, EncryptionDictionaryWithIndirectPartsIsWrittenWhole) {
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  f.one_page("/Contents 4 0 R /Extra 7 0 R");
  f.stream(4, "", kContent);
  f.object(5, "<< /Filter /Standard /V 4 /R 4 /Length 128 /P -4 /StmF /StdCF /StrF /StdCF /EncryptMetadata false "
              "/CF 6 0 R /O 7 0 R /U 8 0 R >>");
  f.object(6, "<< /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 /Back 5 0 R /Again 8 0 R >> >>");
  f.object(7, kAesO);
  f.object(8, kAesU);
  const size_t xref = f.text.size();
  std::vector<std::array<unsigned, 3>> rows{{0, 0, 0}};
  for (int n = 1; n <= 8; ++n) rows.push_back({1, unsigned(f.offsets[n]), 0});
  rows.push_back({1, unsigned(xref), 0});
  f.object(9, xref_stream_body(rows, std::string("/Size 10 /Root 1 0 R /Encrypt 5 0 R ") + kFileId));
  f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  for (Form form : {Form::AsInput, Form::Plain}) {
    SCOPED_TRACE(form == Form::Plain ? "plain" : "compact");
    std::string out = rewrite(f.text, nullptr, form);
    Report copy_report;
    Document copy(out, copy_report);
    ASSERT_NO_THROW(copy.open());
    ASSERT_NE(copy.security(), nullptr);
    EXPECT_EQ(hex_of(copy.security()->file_key()), kAesKey);
    EXPECT_FALSE(copy.repaired());
    // The value naming the dictionary itself stays a reference to it.
    const auto& dict = copy.encrypt_dict();
    EXPECT_EQ(std::count_if(dict.begin(), dict.end(), [](const Token& t) { return is_name(t, "Filter"); }), 1);
    const size_t back = dict_find(dict, "Back", dict_find(dict, "StdCF", dict_find(dict, "CF")));
    ASSERT_NE(back, npos);
    EXPECT_EQ(dict[back].kind, Tok::Ref);
    EXPECT_EQ(uint32_t(dict[back].num), copy.encrypt_object());
    // A value named twice is read in at both places.
    const size_t again = dict_find(dict, "Again", dict_find(dict, "StdCF", dict_find(dict, "CF")));
    ASSERT_NE(again, npos);
    EXPECT_NE(dict[again].kind, Tok::Ref);
    // A value also named from a page is, there, an object like any other:
    // it reads back as the input held it.
    Object root, page, extra;
    auto pages = value_in(copy, copy.trailer().root, "Pages", root);
    ASSERT_EQ(pages.size(), 1u);
    Object node;
    auto kids = value_in(copy, pages[0], "Kids", node);
    ASSERT_GE(kids.size(), 3u);
    auto ref = value_in(copy, kids[1], "Extra", page);
    ASSERT_EQ(ref.size(), 1u);
    ASSERT_TRUE(copy.load(uint32_t(ref[0].num), 0, extra));
    EXPECT_EQ(string_value(extra.value.at(0)), string_value(dict[dict_find(dict, "O")]));
    EXPECT_EQ(rewrite(out, nullptr, form).size(), out.size()) << "a copy of the copy packs alike";
  }
}

// Object streams are encrypted: one read for the encryption dictionary
// before the key is known would be decoded from ciphertext. A value of the
// dictionary that lies in one (here an update names the page tree's node)
// stays a reference, and the pages read as ever.
TEST_F(WriterTest, EncryptionDictionaryNamingAPackedObjectLeavesItPacked) {
  const std::string dict = std::string("/Filter /Standard /V 4 /R 4 /Length 128 /P -4 /StmF /StdCF /StrF /StdCF ") +
                           "/EncryptMetadata false /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> " +
                           "/O " + kAesO + " /U " + kAesU;
  auto compact_file = [&](const std::string& content) {
    PdfFixture f;
    f.text = "%PDF-1.5\n";
    f.one_page("/Contents 4 0 R");
    f.stream(4, "", content);
    f.object(5, "<< " + dict + " >>");
    const size_t xref = f.text.size();
    std::vector<std::array<unsigned, 3>> rows{{0, 0, 0}};
    for (int n = 1; n <= 5; ++n) rows.push_back({1, unsigned(f.offsets[n]), 0});
    rows.push_back({1, unsigned(xref), 0});
    f.object(6, xref_stream_body(rows, std::string("/Size 7 /Root 1 0 R /Encrypt 5 0 R ") + kFileId));
    f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return f.text;
  };
  const std::string unlocked = compact_file("");
  Report probe_report;
  Document probe(unlocked, probe_report);
  probe.open();
  std::string updated = rewrite(compact_file(probe.security()->encrypt(kContent, 4, 0, Method::AESV2)));
  Report packed_report;
  Document packed(updated, packed_report);
  packed.open();
  const Token tree = [&] {
    Object root;
    return value_in(packed, packed.trailer().root, "Pages", root).at(0);
  }();
  const int64_t encrypt = packed.trailer().encrypt.at(0).num;
  ASSERT_EQ(packed.position_of(uint32_t(tree.num)), packed.position_of(uint32_t(packed.trailer().root.num)))
      << "the node lies in an object stream";
  const std::string prev = updated.substr(updated.rfind("startxref\n") + 10);
  const size_t at = updated.size();
  updated += std::to_string(encrypt) + " 0 obj\n<< " + dict + " /Parent " + std::to_string(tree.num) +
             " 0 R >>\nendobj\n";
  const size_t table = updated.size();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
  updated += "xref\n" + std::to_string(encrypt) + " 1\n" + entry + "trailer\n<< /Size " +
             std::to_string(packed.table_size()) + " /Root " + std::to_string(packed.trailer().root.num) +
             " 0 R /Encrypt " + std::to_string(encrypt) + " 0 R " + kFileId + " /Prev " +
             prev.substr(0, prev.find('\n')) + " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  Summary s;
  Report report;
  std::string out = rewrite(updated, &s, &report);
  EXPECT_EQ(s.pages, 1u);
  EXPECT_TRUE(report.lines().empty()) << report.lines().at(0);
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  EXPECT_EQ(page_content(copy), kContent);
  EXPECT_EQ(rewrite(out).size(), out.size()) << "fresh IVs, the same objects";
}

// Only what decryption needs is read into the encryption dictionary: where
// it doubles as a page, its /Parent stays a reference to the tree, and a
// copy of the copy holds the same objects.
TEST_F(WriterTest, EncryptionDictionaryThatIsAlsoAPageKeepsItsParentAReference) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [5 0 R] /Count 1 >>");
  f.object(5, std::string("<< ") + kRc4Dict + " /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>");
  std::string out = rewrite(f.finish(std::string("/Root 1 0 R /Encrypt 5 0 R ") + kFileId));
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  ASSERT_NE(copy.security(), nullptr);
  const auto& dict = copy.encrypt_dict();
  const size_t parent = dict_find(dict, "Parent");
  ASSERT_NE(parent, npos);
  EXPECT_EQ(dict[parent].kind, Tok::Ref);
  EXPECT_EQ(rewrite(out), out) << "RC4 takes no IV: the same bytes";
}

// An encrypted one-page document as its writer makes it: strings and
// streams encrypted under their object's number. Its form is "classic" (a
// table), "compact" (object stream 6 and cross-reference stream 7) or
// "hybrid" (the same, and a table naming stream 7 by /XRefStm);
// stream_keys go into stream 7's dictionary. Returns the file and where
// its last table or cross-reference stream starts.
struct SealedFile {
  std::string text;
  size_t table_at;
};

const char kR6Dict[] =
    "/CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /Filter /Standard /Length 256 "
    "/O <a0faa7e8c54d50fcfd98d04156a1c6c54e40cc887e61b3166f88d9bc6fc5c8d07ce20ad769fdd340b34a9f9deeff52de> "
    "/OE <31e6d949a6101fd94fe12dc9440aa902bc3588a90cc8a6957ee4de876a4a6f27> /P -4 "
    "/Perms <6789de6bbb0538c55a9d491d448bc6a8> /R 6 /StmF /StdCF /StrF /StdCF "
    "/U <cee87fa7e1bc8d60dd43a588207be1addf3422c4345496ad9b9885386f3de4324a9ef6a9743a17a03250f202aef217f3> "
    "/UE <e84446167877aef5211e75d732d3a1dc85257c12710d0420c94b4f56c954ccd8> /V 5";
const char kFirstId[] = "\x31\x41\x59\x26\x53\x58\x97\x93\x23\x84\x62\x64\x33\x83\x27\x95";

std::string aes128_dict(const std::string& filters = "/StmF /StdCF /StrF /StdCF", const char* method = "AESV2") {
  return std::string("/Filter /Standard /V 4 /R 4 /Length 128 /P -4 /EncryptMetadata false /CF << /StdCF << "
                     "/AuthEvent /DocOpen /CFM /") +
         method + " /Length 16 >> >> " + filters + " /O " + kAesO + " /U " + kAesU;
}

// Tokens point into text, which must outlive them.
std::vector<Token> tokens_of(std::string_view text) {
  std::vector<Token> tokens;
  Lexer lexer(text);
  Parser(lexer).parse(tokens);
  return tokens;
}

Security security_of(const std::string& dict_entries) {
  const std::string dict = "<< " + dict_entries + " >>";
  return Security(tokens_of(dict), std::string(kFirstId, 16));
}

const char kNote[] = "Sealed note";

SealedFile sealed_file(const std::string& form, const std::string& dict, const std::string& stream_keys = "") {
  const Security s = security_of(dict);
  const bool packed = form != "classic";
  const std::string note = packed ? std::string("(") + kNote + ")"
                                  : hex_string(s.encrypt(kNote, 3, 0, s.string_method()));
  const std::vector<std::pair<int, std::string>> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [<< /Subtype /Text "
          "/Rect [0 0 9 9] /Contents " + note + " >>] >>"}};
  const std::string trailer = "/Root 1 0 R /Encrypt 5 0 R " + std::string(kFileId);
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  if (!packed) {
    for (const auto& [num, body] : objects) f.object(num, body);
  }
  f.stream(4, "", s.encrypt(kContent, 4, 0, s.default_stream_method()));
  f.object(5, "<< " + dict + " >>");
  if (!packed) {
    std::string file = f.finish(trailer);
    return {file, file.rfind("\nxref\n") + 1};
  }
  const std::string members = object_stream(objects);
  const size_t data = members.find("stream\n") + 7, data_end = members.rfind("\nendstream");
  const std::string sealed =
      s.encrypt(members.substr(data, data_end - data), 6, 0, s.default_stream_method());
  const std::string dict6 = members.substr(0, members.find("/Length"));
  f.object(6, dict6 + "/Length " + std::to_string(sealed.size()) + " >>\nstream\n" + sealed + "\nendstream");
  const size_t xref = f.text.size();
  f.object(7, xref_stream_body({{0, 0, 0}, {2, 6, 0}, {2, 6, 1}, {2, 6, 2}, {1, unsigned(f.offsets[4]), 0},
                                {1, unsigned(f.offsets[5]), 0}, {1, unsigned(f.offsets[6]), 0}, {1, unsigned(xref), 0}},
                               "/Size 8 " + (form == "compact" ? trailer : "") + " " + stream_keys));
  if (form == "compact") {
    f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return {f.text, xref};
  }
  std::string file = f.finish(trailer + " /XRefStm " + std::to_string(xref));
  return {file, file.rfind("\nxref\n") + 1};
}

// The text of the page's note, as the document reads it.
std::string page_note(Document& doc) {
  Object root, node, page;
  auto pages = value_in(doc, doc.trailer().root, "Pages", root);
  if (pages.empty()) return "<no pages>";
  auto kids = value_in(doc, pages[0], "Kids", node);
  if (kids.size() < 3) return "<no page>";
  auto annots = value_in(doc, kids[1], "Annots", page);
  const size_t note = dict_find(annots, "Contents", 1);
  return note == npos ? "<no note>" : string_value(annots[note]);
}

// A truncated download: the body holds the encryption dictionary and the
// encrypted objects, but no trailer names it. Where the key can be made
// again the copy is decrypted and encrypted alike; where it cannot (an
// RC4 or AES-128 key is made from the lost /ID) the file is refused.
TEST_F(WriterTest, EncryptedFileCutBeforeItsTrailerIsCopiedEncryptedOrRefused) {
  struct Case {
    const char* what;
    const char* form;
    std::string dict;
    std::string stream_keys;
    bool copied;
  } cases[] = {
      {"table, AES-256: its key needs no /ID", "classic", kR6Dict, "", true},
      {"table, RC4: /ID lost", "classic", kRc4Dict, "", false},
      {"cross-reference stream, AES-256", "compact", kR6Dict, "", true},
      {"cross-reference stream, AES-128: /ID lost", "compact", aes128_dict(), "", false},
      {"hybrid, AES-128: /ID kept by its cross-reference stream", "hybrid", aes128_dict(), kFileId, true},
      {"hybrid, AES-256", "hybrid", kR6Dict, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SealedFile whole = sealed_file(c.form, c.dict, c.stream_keys);
    const std::string cut = whole.text.substr(0, whole.table_at);
    Report doc_report;
    Document doc(cut, doc_report);
    if (!c.copied) {
      try {
        doc.open();
        ADD_FAILURE() << "opened";
      } catch (const Refused& r) {
        EXPECT_EQ(r.reason, Refusal::IdLost) << r.what();
      }
      continue;
    }
    Report report;
    std::string out;
    ASSERT_NO_THROW(out = rewrite(cut, nullptr, &report));
    EXPECT_NE(std::find(report.lines().begin(), report.lines().end(),
                        "object 5: the file's encryption dictionary, which no trailer names (the trailer is lost); its "
                        "objects are decrypted with it and the copy encrypted alike"),
              report.lines().end());
    EXPECT_FALSE(report.lost_content()) << report.lines().back();
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    ASSERT_NE(copy.security(), nullptr) << "the copy is encrypted as the file is";
    EXPECT_EQ(hex_of(copy.security()->file_key()), hex_of(security_of(c.dict).file_key()));
    EXPECT_EQ(page_content(copy), kContent);
    EXPECT_EQ(page_note(copy), kNote);
    EXPECT_EQ(out.find(kContent), std::string::npos) << "nothing in the clear";
  }
}

// What decrypted a file may leave its encryption dictionary behind: a file
// cut short whose streams are stored in clear is copied as it is.
TEST_F(WriterTest, EncryptionDictionaryLeftInAClearFileCutShortIsLeftOut) {
  struct Case {
    const char* what;
    std::string page_keys, stream_keys, data;
  } cases[] = {
      {"a Flate stream", "", "/Filter /FlateDecode", deflate(kContent)},
      {"strings", "/Annots [<< /Subtype /Text /Contents (plain words) /NM <FEFF00410042> >>]", "", kContent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFixture f;
    f.one_page("/Contents 4 0 R " + c.page_keys);
    f.stream(4, c.stream_keys, c.data);
    f.object(5, std::string("<< ") + kRc4Dict + " >>");
    const std::string out = rewrite(f.text);
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    EXPECT_EQ(copy.security(), nullptr);
    EXPECT_EQ(page_content(copy), c.data);
  }
}

// A trailer after the last object, naming the catalog and no encryption,
// is the file's own and whole: the file is clear, whatever dictionary a
// decryption left in it and however its strings look.
TEST_F(WriterTest, WholeTrailerNamingNoEncryptionDecidesTheFileIsClear) {
  PdfFixture f;
  f.one_page("/Contents 4 0 R /Annots [<< /Subtype /Text /Contents <9A0B17F3C2E4> >>]");
  f.stream(4, "", kContent);
  f.object(5, std::string("<< ") + kRc4Dict + " >>");
  std::string text = f.finish("/Root 1 0 R " + std::string(kFileId));
  // The startxref a few bytes off, so the table is rebuilt from a scan.
  const size_t sx = text.rfind("startxref\n") + 10;
  text.replace(sx, text.find('\n', sx) - sx, std::to_string(std::stoul(text.substr(sx)) + 3));
  const std::string out = rewrite(text);
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  EXPECT_EQ(copy.security(), nullptr);
  EXPECT_EQ(page_content(copy), kContent);
}

// A linearized file's full trailer stands first; the last one may hold
// /Size alone. Rebuilt from a scan, in file order, the table keeps every
// key that any trailer gives.
TEST_F(WriterTest, TrailerKeysAreKeptWhateverTrailerFollows) {
  const Security rc4 = security_of(kRc4Dict);
  auto file = [&](const std::string& later_trailer) {
    PdfFixture f;
    f.one_page("/Contents 4 0 R");
    f.stream(4, "", rc4.encrypt(kContent, 4, 0, Method::RC4));
    f.object(5, std::string("<< ") + kRc4Dict + " >>");
    f.object(6, std::string("<< ") + kRc4Dict + " >>");
    // The first trailer names everything, as a linearized file's does.
    std::string text = f.finish("/Root 1 0 R /Encrypt 5 0 R " + std::string(kFileId));
    f.text = text;
    text = f.finish(later_trailer);
    // The startxref is a few bytes off.
    const size_t sx = text.rfind("startxref\n") + 10;
    text.replace(sx, text.find('\n', sx) - sx, std::to_string(std::stoul(text.substr(sx)) + 3));
    return text;
  };
  struct Case {
    const char* later;
    const char* told;
  } cases[] = {
      {"", nullptr},
      {"/Encrypt null", nullptr},
      {"/Encrypt 6 0 R", "the file's trailers name different encryption dictionaries; the last one in the file taken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.later);
    Report report;
    const std::string out = rewrite(file(c.later), nullptr, &report);
    const bool told = std::find(report.lines().begin(), report.lines().end(),
                                c.told ? c.told : "") != report.lines().end();
    EXPECT_EQ(told, c.told != nullptr);
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    ASSERT_NE(copy.security(), nullptr);
    EXPECT_EQ(page_content(copy), kContent);
    EXPECT_EQ(copy.trailer().id.size(), 4u) << "the /ID is kept";
  }
}

// Embedded files may have a crypt filter of their own (/EFF): each stream
// is decrypted with the one that applies to it and encrypted again the same
// way under its new number, which RC4 and AES-128 keys depend on.
TEST_F(WriterTest, EmbeddedFilesAreDecryptedAndSealedWithTheirOwnCryptFilter) {
  const std::string attachment = "attached bytes, seventeen and more";
  struct Case {
    const char* filters;
    const char* method;
    Method eff;  // how the attachment is encrypted
  } cases[] = {
      {"/StmF /Identity /StrF /StdCF /EFF /StdCF", "AESV2", Method::AESV2},
      {"/StmF /Identity /StrF /StdCF /EFF /StdCF", "V2", Method::RC4},
      {"/StmF /StdCF /StrF /StdCF /EFF /Identity", "AESV2", Method::Identity},
      {"/StmF /StdCF /StrF /StdCF /EFF /Identity", "V2", Method::Identity},
      {"/StmF /StdCF /StrF /StdCF", "V2", Method::RC4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filters) + " " + c.method);
    const std::string dict = aes128_dict(c.filters, c.method);
    const Security s = security_of(dict);
    const std::string name = hex_string(s.encrypt("a.txt", 1, 0, s.string_method()));
    const Method eff = c.eff;
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [" + name +
                    " << /Type /Filespec /F " + name + " /EF << /F 9 0 R >> >>] >> >> >>");
    f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    f.object(5, "<< " + dict + " >>");
    f.stream(9, "/Type /EmbeddedFile", s.encrypt(attachment, 9, 0, eff));
    const std::string out = rewrite(f.finish("/Root 1 0 R /Encrypt 5 0 R " + std::string(kFileId)));
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    Object root, names, file;
    auto files = value_in(copy, copy.trailer().root, "Names", root);
    const size_t named_file = dict_find(files, "Names", dict_find(files, "EmbeddedFiles")) + 2;
    const size_t ref = dict_find(files, "F", dict_find(files, "EF", named_file));
    ASSERT_NE(ref, npos);
    ASSERT_EQ(files[ref].kind, Tok::Ref);
    const uint32_t num = uint32_t(files[ref].num);
    EXPECT_NE(num, 9u) << "numbered anew";
    ASSERT_TRUE(copy.load(num, 0, file));
    const std::string_view stored = file.stored.empty() ? file.data : file.stored;
    EXPECT_EQ(s.decrypt(stored, num, 0, eff), attachment);
  }
}

// A trailer string holding "endobj" and then an object's start is kept as a
// string; written into the copy's cross-reference stream, an object, it
// must still read back as that string rather than as one that swallowed
// its object's end.
TEST_F(WriterTest, StringHoldingEndobjReadsBackAsWritten) {
  PdfFixture f;
  const size_t stm = add_packed_objects(f, "/Size 8");
  std::string out = rewrite(f.finish("/Root 1 0 R /XRefStm " + std::to_string(stm) + " /Note (one endobj\n9 0 obj two)"));
  EXPECT_NE(out.find("(one end\\157bj\n9 0 obj two)"), std::string::npos) << out.substr(out.rfind("/Size"), 120);
  Report again;
  Summary s;
  EXPECT_EQ(rewrite(out, &s, &again), out);
  EXPECT_EQ(again.total(), 0u) << again.lines().at(0);
}

TEST_F(WriterTest, TrailerEntriesWrittenInPlaceAreKept) {
  PdfFixture f;
  f.one_page().object(4, "(checksum object)");
  Report report;
  std::string out = rewrite(
      f.finish("/Root 1 0 R /Info << /Title (in the trailer) >> /DocChecksum /0123ABCD /Extra [4 0 R]"), nullptr,
      &report);
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  EXPECT_EQ(info_title(copy), "(in the trailer)");
  EXPECT_NE(out.find("/DocChecksum/0123ABCD"), std::string::npos) << out.substr(out.rfind("trailer"));
  EXPECT_NE(out.find("(checksum object)"), std::string::npos) << "what the kept keys name is kept";
  ASSERT_EQ(report.lines().size(), 1u);
  EXPECT_EQ(report.lines()[0], "the trailer's /Info is a dictionary rather than a reference; written as an object of its own");
}

// A document whose content is all in form data: copied whole, with the empty
// page tree readers require, and told.
TEST_F(WriterTest, CatalogWithoutPagesIsCopiedAndSaysSo) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /AcroForm 2 0 R >>");
  f.object(2, "<< /Fields [3 0 R] >>");
  f.object(3, "<< /FT /Tx /T (name) /V (form data) >>");
  Report report;
  Summary s;
  std::string out = rewrite(f.finish("/Root 1 0 R"), &s, &report);
  EXPECT_NE(out.find("(form data)"), std::string::npos);
  EXPECT_EQ(s.pages, 0u);
  ASSERT_EQ(report.lines().size(), 2u);
  EXPECT_EQ(report.lines()[0].find("the cross-reference table leads to no document catalog with a page tree; "), 0u);
  EXPECT_EQ(report.lines()[1],
            "the document has no pages: its catalog names no page tree and the file holds no page; an empty page tree "
            "is written");
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  Object root, node;
  auto pages = value_in(copy, copy.trailer().root, "Pages", root);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(value_in(copy, pages[0], "Count", node).at(0).num, 0);
  EXPECT_EQ(rewrite(out), out) << "a second copy is the same";
}

// The dictionary the trailer names is the catalog, typed or not, written in
// place or not, with pages or without: a copy is written, and says when the
// document has no pages.
TEST_F(WriterTest, CatalogTheTrailerNamesIsKeptWhateverItsShape) {
  const char* no_pages =
      "the document has no pages: its catalog names no page tree and the file holds no page; an empty page tree is "
      "written";
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> objects;
    const char* trailer;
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
    ASSERT_NO_THROW(out = rewrite(f.finish(c.trailer), &s, &report));
    EXPECT_EQ(s.pages, c.pages);
    std::string warnings;
    for (const auto& line : report.lines()) warnings += line + "\n";
    EXPECT_NE(warnings.find(std::string(c.warning) + "\n"), std::string::npos) << warnings;
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    Object root, node;
    EXPECT_FALSE(value_in(copy, copy.trailer().root, c.kept, root).empty());
    auto pages = value_in(copy, copy.trailer().root, "Pages", root);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(value_in(copy, pages[0], "Count", node).at(0).num, int64_t(c.pages));
    EXPECT_EQ(rewrite(out), out) << "a second copy is the same";
  }
}

// The parser's own repairs are told with the object they were made in, and
// a string with an unbalanced "(" keeps the keys after it.
TEST_F(WriterTest, SyntaxRepairsAreToldAndWhatFollowsAnUnbalancedStringIsKept) {
  PdfFixture f;
  f.one_page("/Annots [4 0 R]");
  f.object(4, "<< /Subtype /Text /Contents (one ( two) /NM (kept) >>");
  Report report;
  std::string out = rewrite(f.finish("/Root 1 0 R"), nullptr, &report);
  ASSERT_EQ(report.lines().size(), 1u);
  EXPECT_EQ(report.lines()[0],
            "object 4: damaged syntax read with a string whose \"(\" never closes ended at its first \")\"");
  EXPECT_NE(out.find("/Contents(one \\( two)/NM(kept)"), std::string::npos) << out;
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  EXPECT_FALSE(copy.repaired());
  Report again;
  rewrite(out, nullptr, &again);
  EXPECT_EQ(again.total(), 0u) << "the copy's string is balanced";
}

// What reading an object found damaged travels with the object: told once
// the copy holds it, and not at all when nothing uses it, since damage the
// copy does not hold is no loss of the copy.
TEST_F(WriterTest, DamageToAnObjectNothingUsesIsNoLossOfTheCopy) {
  auto file = [](const std::string& catalog_extra, const std::string& object) {
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
    // A kid that names nothing: the tree is rebuilt from every object read.
    f.object(2, "<< /Type /Pages /Kids [9 0 R] /Count 1 >>");
    f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    f.object(4, object);
    return f.finish("/Root 1 0 R");
  };
  const std::string damaged = "<< /Unused 1 /Bad } /Also 2 >>", sound = "<< /Unused 1 /Also 2 >>";
  Report with_damage, without;
  EXPECT_EQ(rewrite(file("", damaged), nullptr, &with_damage), rewrite(file("", sound), nullptr, &without));
  EXPECT_EQ(with_damage.lines(), without.lines());
  EXPECT_EQ(with_damage.summary(), without.summary());
  EXPECT_FALSE(with_damage.lost_content());
  Report used;
  rewrite(file("/Extra 4 0 R", damaged), nullptr, &used);
  EXPECT_TRUE(used.lost_content());
  const auto& lines = used.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "object 4: damaged syntax read with a bad token read as null"),
            lines.end());
  // A cross-reference stream's dictionary is the trailer that the copy's
  // trailer takes its entries from: what reading it found is told.
  PdfFixture x;
  x.text = "%PDF-1.5\n";
  x.one_page();
  const size_t xref = x.text.size();
  x.object(4, xref_stream_body({{0, 0, 0}, {1, unsigned(x.offsets[1]), 0}, {1, unsigned(x.offsets[2]), 0},
                                {1, unsigned(x.offsets[3]), 0}, {1, unsigned(xref), 0}},
                               "/Size 5 /Root 1 0 R /Extra [}]"));
  x.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  Report trailer;
  rewrite(x.text, nullptr, &trailer);
  EXPECT_EQ(trailer.lines(), std::vector<std::string>{"object 4: damaged syntax read with a bad token read as null"});
}

// A content stream whose filters break off keeps the part that decodes, up
// to its last whole operator, compressed again; other streams, images among
// them, stay as stored.
TEST_F(WriterTest, DamagedContentStreamsKeepTheirReadablePart) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "BT /F1 12 Tf 72 " + std::to_string(700 - 10 * i) + " Td (Line) Tj ET\n";
  const std::string z = deflate(text), image = deflate(std::string(4096, '\x80'));
  std::string a85 = ascii85(text);
  a85.replace(a85.size() / 2, 2, "vx");
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [8 0 R 4 0 R 5 0 R] "
              "/Resources << /XObject << /X1 6 0 R /Im 7 0 R >> >> >>");
  f.stream(4, "/Filter /FlateDecode", z);
  f.stream(5, "/Filter /ASCII85Decode", a85);
  f.stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Filter [/A85 /Fl] /DecodeParms [null null]",
           ascii85(z).substr(0, ascii85(z).size() * 2 / 3));
  f.stream(7, "/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8 "
              "/Filter /FlateDecode",
           image.substr(0, image.size() / 2));
  f.stream(8, "/Filter /FlateDecode", z.substr(0, z.size() / 2));
  const std::string file = f.finish("/Root 1 0 R");
  std::string broken = file;
  broken.replace(broken.rfind("startxref\n") + 10, 1, "9");
  // Plain Flate data, costly to inflate, is checked only once the file has
  // shown damage elsewhere, unless every content stream is to be checked:
  // object 8 is copied first, before any damage shows.
  const struct {
    const std::string& input;
    ContentChecks checks;
    std::vector<uint32_t> told;
  } cases[] = {{file, ContentChecks::Always, {8, 5, 6}},
               {broken, ContentChecks::WhereDamaged, {8, 5, 6}},
               {file, ContentChecks::WhereDamaged, {5, 6}}};
  for (const auto& c : cases) {
    checks_ = c.checks;
    Report report;
    const std::string out = rewrite(c.input, nullptr, &report);
    std::vector<std::string> told, expected;
    for (const std::string& line : report.lines())
      if (line.find("content stream damaged") != std::string::npos) told.push_back(line.substr(0, 43));
    for (uint32_t n : c.told) expected.push_back("object " + std::to_string(n) + ": content stream damaged after byte");
    EXPECT_EQ(told, expected);
    EXPECT_TRUE(report.lost_content());
    EXPECT_EQ(report.summary(), std::vector<std::string>{std::to_string(c.told.size()) +
                                                         " content streams are damaged: only their readable first "
                                                         "parts are kept, what the rest drew is lost"});
    EXPECT_NE(out.find(z), std::string::npos) << "a whole content stream stays as stored";
    EXPECT_NE(out.find(image.substr(0, image.size() / 2)), std::string::npos) << "so does an image";
    EXPECT_EQ(out.find("DecodeParms"), std::string::npos);
    // Each content stream checked decodes whole in the copy, and starts as the input's.
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    Object obj;
    size_t whole = 0;
    for (uint32_t n = 1; n < copy.table_size(); ++n) {
      if (!copy.load(n, 0, obj) || !obj.is_stream || dict_find(obj.value, "Width") != npos) continue;
      std::string decoded;
      if (decode_readable(obj, decoded, 1 << 20) != Readable::Whole) continue;
      ASSERT_TRUE(decode_stream(obj, decoded, 1 << 20)) << n;
      EXPECT_EQ(text.substr(0, decoded.size()), decoded) << n;
      EXPECT_GE(end_of_whole_operators(decoded + "\n") + 1, decoded.size()) << n << ": ends after an operator";
      ++whole;
    }
    EXPECT_EQ(whole, 1 + c.told.size());
    checks_ = ContentChecks::Always;
    if (c.told.size() == 3) EXPECT_EQ(rewrite(out), out) << "a copy of the copy is the same";
  }
}

// A stray "<<" in the only page's dictionary: the page and what follows the
// "<<" are kept.
TEST_F(WriterTest, PageWithAStrayDictionaryOpenerIsKept) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  f.stream(4, "", kContent);
  Summary s;
  Report report;
  std::string out = rewrite(f.finish("/Root 1 0 R"), &s, &report);
  EXPECT_EQ(s.pages, 1u);
  ASSERT_GE(report.lines().size(), 1u);
  EXPECT_EQ(report.lines()[0],
            "object 3: damaged syntax read with a stray \"<<\" whose keys were taken as the dictionary's own");
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  EXPECT_EQ(page_content(copy), kContent);
}

// An offset past 4 GB must not wrap on a 32-bit build into another member's
// text, and must not cost the stream's other members.
TEST_F(WriterTest, ObjectStreamMemberWithAnUnsoundOffsetIsLeftOutAlone) {
  const std::string body = "(ten)\n(eleven)\n(twelve)\n";
  for (const char* offset : {"4294967311", "-6", "x"}) {
    SCOPED_TRACE(offset);
    const std::string head = std::string("10 0 11 ") + offset + " 12 15 ";
    const std::string data = deflate(head + body);
    PdfFixture f;
    f.text = "%PDF-1.5\n";
    f.one_page("/Annots [10 0 R 11 0 R 12 0 R]");
    f.object(6, "<< /Type /ObjStm /N 3 /First " + std::to_string(head.size()) + " /Filter /FlateDecode /Length " +
                    std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    const size_t xref = f.text.size();
    std::vector<std::array<unsigned, 3>> rows(13, {0, 0, 0});
    for (unsigned n : {1u, 2u, 3u, 6u}) rows[n] = {1, unsigned(f.offsets[int(n)]), 0};
    rows[7] = {1, unsigned(xref), 0};
    for (unsigned k = 0; k < 3; ++k) rows[10 + k] = {2, 6, k};
    f.object(7, xref_stream_body(rows, "/Size 13 /Root 1 0 R"));
    f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    Report doc_report;
    Document doc(f.text, doc_report);
    doc.open();
    Object o;
    ASSERT_TRUE(doc.load(10, 0, o));
    EXPECT_EQ(o.value[0].text, "(ten)");
    ASSERT_TRUE(doc.load(12, 0, o));
    EXPECT_EQ(o.value[0].text, "(twelve)");
    EXPECT_FALSE(doc.load(11, 0, o));
    ASSERT_EQ(doc.report().lines().size(), 1u);
    EXPECT_EQ(doc.report().lines()[0], "object stream 6: object 11 has an offset outside the stream; left out");
  }
}

// Shapes of the page tree and catalog that held-out files showed, each kept
// as readers take it.
TEST_F(WriterTest, OddlyShapedCatalogsAndPageTreesKeepEveryPageOnce) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> objects;
    size_t pages;
    const char* warning;
  } cases[] = {
      {"/Kids as a reference to an array object",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids 6 0 R /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>"},
        {6, "[3 0 R 4 0 R]"}},
       2,
       "object 2: /Kids is a reference to the array object 6; written in place"},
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
    for (const auto& [num, body] : c.objects) f.object(num, body);
    Summary s;
    Report report;
    std::string out = rewrite(f.finish("/Root 1 0 R"), &s, &report);
    EXPECT_EQ(s.pages, c.pages);
    ASSERT_GE(report.lines().size(), 1u);
    EXPECT_EQ(report.lines()[0], c.warning);
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    Object root, node;
    ASSERT_TRUE(copy.load(uint32_t(copy.trailer().root.num), 0, root));
    EXPECT_FALSE(root.is_stream);
    auto pages = value_in(copy, copy.trailer().root, "Pages", root);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(value_in(copy, pages[0], "Count", node).at(0).num, int64_t(c.pages));
    Report again;
    Summary second;
    rewrite(out, &second, &again);
    EXPECT_EQ(second.pages, c.pages);
    EXPECT_EQ(again.total(), 0u) << "the copy needs no repair";
  }
}

// Some writers leave strings of an AES-encrypted file in clear: such a
// string, or one whose last block is damaged, is kept as stored and told.
TEST_F(WriterTest, AesStringsWithoutValidPaddingKeepTheirBytes) {
  const std::string dict = std::string("<< /Filter /Standard /V 4 /R 4 /Length 128 /P -4 /StmF /StdCF /StrF /StdCF /EncryptMetadata false ") +
                           "/EncryptMetadata false /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> /O " + kAesO + " /U " +
                           kAesU + " >>";
  std::vector<Token> tokens;
  Lexer lexer(dict);
  Parser(lexer).parse(tokens);
  const Security security(tokens, "\x31\x41\x59\x26\x53\x58\x97\x93\x23\x84\x62\x64\x33\x83\x27\x95");
  const std::string sound = hex_string(security.encrypt("sound", 4, 0, Method::AESV2));
  PdfFixture f;
  f.one_page("/Annots [4 0 R]").object(4, "<< /A " + sound + " /B (left in clear) >>").object(5, dict);
  Report report;
  std::string out = rewrite(f.finish(std::string("/Root 1 0 R /Encrypt 5 0 R ") + kFileId), nullptr, &report);
  ASSERT_EQ(report.lines().size(), 1u);
  EXPECT_EQ(report.lines()[0], "object 4: a string does not decrypt to valid AES padding; kept as stored");
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  Object root, node, page, annot;
  auto pages = value_in(copy, copy.trailer().root, "Pages", root);
  ASSERT_EQ(pages.size(), 1u);
  auto kids = value_in(copy, pages[0], "Kids", node);
  ASSERT_EQ(kids.size(), 3u);
  auto annots = value_in(copy, kids[1], "Annots", page);
  ASSERT_EQ(annots.size(), 3u);
  ASSERT_TRUE(copy.load(uint32_t(annots[1].num), 0, annot));
  EXPECT_EQ(string_value(annot.value[dict_find(annot.value, "A")]), "sound");
  EXPECT_EQ(string_value(annot.value[dict_find(annot.value, "B")]), "left in clear");
}

namespace {

// The copy's pages in order, each as the width of its /MediaBox, its own
// or else inherited ("?" for none), walking the tree without recursion.
std::vector<std::string> page_widths(const std::string& out) {
  Report copy_report;
  Document copy(out, copy_report);
  copy.open();
  Object root;
  std::vector<std::string> widths;
  std::vector<std::pair<Token, std::string>> todo;  // node or page, the box width above it
  for (const Token& t : value_in(copy, copy.trailer().root, "Pages", root)) todo.emplace_back(t, "?");
  while (!todo.empty() && widths.size() < 200000) {
    auto [ref, above] = todo.back();
    todo.pop_back();
    Object obj;
    if (ref.kind != Tok::Ref || !copy.load(uint32_t(ref.num), ref.gen, obj)) {
      widths.push_back("missing");
      continue;
    }
    const size_t box = dict_find(obj.value, "MediaBox");
    const std::string width = box != npos && skip_value(obj.value, box) == box + 6 ? std::string(obj.value[box + 3].text) : above;
    const size_t kids = dict_find(obj.value, "Kids");
    if (kids == npos) {
      widths.push_back(width);
      continue;
    }
    for (size_t i = skip_value(obj.value, kids) - 2; i > kids; --i) todo.emplace_back(obj.value[i], width);
  }
  return widths;
}

}  // namespace

// A page object that damage took from the middle of the file, the table
// rebuilt or never there, keeps its place as an empty page of the size its
// tree or its neighbours give it.
TEST_F(WriterTest, PageObjectGoneFromTheMiddleOfTheFileKeepsItsPlace) {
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
TEST_F(WriterTest, PageWhoseKidReferenceIsDamagedGoesBackUnderItsParent) {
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
      {"the reference wiped whole", std::string("[3 0 R \0\0\0\0\0 5 0 R]", 21), {"100", "300", "200"}},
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
TEST_F(WriterTest, BadTokenOutsideTheEntryAPageTookStaysALoss) {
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
TEST_F(WriterTest, PageThatASoundNodeNoLongerListsStaysOut) {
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

// Node and leaf typed the wrong way round: the shape decides, /Kids making
// a node, and a kid without them a page; each is retyped and told.
TEST_F(WriterTest, NodeAndPageAreTakenByTheirShapeWhateverTheirType) {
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
    Report copy_report;
    Document copy(out, copy_report);
    copy.open();
    Object root, node;
    auto pages = value_in(copy, copy.trailer().root, "Pages", root);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(value_in(copy, pages[0], "Count", node).at(0).num, 2) << "the root's count stays";
    Report again;
    EXPECT_EQ(rewrite(out, nullptr, &again), out);
    EXPECT_EQ(again.total(), 0u);
  }
}

// However deep a sound tree, every page is kept; a hostile chain of nodes
// costs one visit each, without recursion. An empty page kept at the
// bottom of a deep chain still inherits its size from the top.
TEST_F(WriterTest, DeepTreesKeepEveryPage) {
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
TEST_F(WriterTest, RepeatedListingsSayWhatTheyLeaveOut) {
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

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

  std::string rewrite(const std::string& input, Summary* summary = nullptr, Form form = Form::AsInput) {
    return rewrite(input, summary, nullptr, form);
  }

  std::string rewrite(const std::string& input, Summary* summary, Report* report, Form form = Form::AsInput) {
    Document doc(input);
    doc.open();
    fs::path target = dir_ / "out.pdf";
    AtomicOutput out(target);
    Summary s = write_document(doc, out, {}, form);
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

      Document copy(out);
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
  Document copy(out);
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
  Document copy(out);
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
      Document doc(input);
      doc.open();
      FarSink out(start);
      Summary s = write_document(doc, out, {}, form);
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
      {"kid missing", "[3 0 R 7 0 R]", "2", "9 0 R", 1, 0, 1, "object 2: page tree entry 7 0 R names no page, left out",
       true},
      {"null kid", "[null 3 0 R]", "2", "9 0 R", 1, 0, 1, "object 2: page tree entry null names no page, left out", true},
      {"kid of another generation", "[3 1 R 3 0 R]", "2", "9 0 R", 1, 0, 1,
       "object 2: page tree entry 3 1 R names no page, left out", true},
      {"content missing", "[3 0 R]", "1", "[9 0 R 8 0 R null]", 1, 1, 1,
       "object 3: content stream 8 0 R is missing, left out", false},
      {"count too high", "[3 0 R]", "3", "9 0 R", 1, 0, 1, "the copy has 1 pages where the input declares 3", true},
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
    Document copy(out);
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
    auto contents = value_in(copy, kids[1], "Contents", page);
    if (c.contents_kept) EXPECT_EQ(contents.size() - 2, c.contents_kept) << c.what;
    EXPECT_EQ(out.find("null"), std::string::npos) << c.what;
    const size_t lines = !c.warning ? 0 : c.what == std::string("content missing") ? 2 : 1;
    ASSERT_EQ(report.lines().size(), lines) << c.what;
    if (c.warning) EXPECT_EQ(report.lines()[0], c.warning) << c.what;
    EXPECT_EQ(report.lost_content(), c.lost) << c.what;
  }
}

// A file cut short lost the pages past the cut; the copy keeps their places
// as empty pages of the size they inherit, so that page numbers, outlines
// and links still point at the right pages. The same kids in a file that
// ends as a file ends are damage of another kind, and left out.
TEST_F(WriterTest, PagesPastTheEndOfAFileCutShortKeepTheirPlaces) {
  struct Case {
    const char* what;
    const char* node_box;  // on the page tree node
    bool cut;
    size_t pages;
    const char* empty_box;  // on the empty pages; "" for none
  } cases[] = {
      {"size inherited from the node", "/MediaBox [0 0 200 300]", true, 3, ""},
      {"size of the page before", "", true, 3, "[0 0 612 792]"},
      {"file not cut short", "", false, 1, nullptr},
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
    Document copy(out);
    copy.open();
    Object root, node, page;
    auto pages = value_in(copy, copy.trailer().root, "Pages", root);
    auto kids = value_in(copy, pages.at(0), "Kids", node);
    ASSERT_EQ(kids.size(), c.pages + 2) << c.what;
    if (!c.empty_box) {
      EXPECT_TRUE(report.summary().empty() || report.summary()[0].find("empty") == std::string::npos) << c.what;
      continue;
    }
    ASSERT_EQ(report.summary().size(), 1u) << c.what;
    EXPECT_EQ(report.summary()[0], "2 of 3 pages are empty: the file is cut short") << c.what;
    EXPECT_NE(report.lines().back().find("page 5 0 R lies past the end of the file"), std::string::npos) << c.what;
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
// its place too; a kid that names no object at all is still left out.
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
  EXPECT_EQ(summary.pages, 2u);
  ASSERT_EQ(report.summary().size(), 2u);
  EXPECT_EQ(report.summary()[0], "1 of 2 pages is empty: damage left nothing of its page object");
  EXPECT_EQ(report.summary()[1], "1 page listed in the page tree is left out: the object it names is missing or is no page");
  Document copy(out);
  copy.open();
  Object root, node, page;
  auto kids = value_in(copy, value_in(copy, copy.trailer().root, "Pages", root).at(0), "Kids", node);
  ASSERT_EQ(kids.size(), 4u);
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
    Document copy(out);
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
  Document copy(out);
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
    Document copy(out);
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
  Document copy(out);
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
    Document copy(out);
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

TEST_F(WriterTest, StreamLengthRepairsAreTold) {
  struct Case {
    const char* stream;
    const char* warning;
    bool lost;
  } cases[] = {
      {"<< /Length 500 >>\nstream\nBT ET\nendstream", "object 4: stream /Length is wrong, data taken up to endstream",
       false},
      {"<< /Length 20 >>\nstream\nBT ET\nenxobj\n5 0 obj\n5",
       "object 4: stream data has no end of its own and would run into the next object, written empty", true},
      {"<< /Length 5 >>\nstream\nBT ET\nenxobj\n5 0 obj\n5",
       "object 4: stream data is not followed by endstream, taken as its /Length says", false},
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
    Document reread(copy);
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
      {"tree 65 levels deep", "/Pages 2 0 R", "/Kids [10 0 R]", "<< /Type /Page /Parent 73 0 R >>", ""},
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
    for (int n = 10; n < 74 && c.node == "/Kids [10 0 R]"; ++n)  // nodes 10 to 73 under node 2, page 3 at the bottom
      f.object(n, "<< /Type /Pages /Parent " + std::to_string(n == 10 ? 2 : n - 1) + " 0 R /Kids [" +
                      std::to_string(n == 73 ? 3 : n + 1) + " 0 R] /Count 1 >>");
    std::string out = rewrite(f.finish("/Root 1 0 R"), nullptr, Form::Plain);
    Document copy(out);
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
  Document copy(out);
  copy.open();
  Object root, tree, node;
  auto pages = value_in(copy, copy.trailer().root, "Pages", root);
  ASSERT_EQ(pages.size(), 1u);
  auto kids = value_in(copy, pages[0], "Kids", tree);
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_TRUE(is_name(value_in(copy, kids[1], "Type", node).at(0), "Pages"));
  EXPECT_EQ(value_in(copy, kids[1], "Count", node).at(0).num, 1);
  EXPECT_EQ(rewrite(out), out);

  // Typed wrongly but otherwise sound: it is typed all the same.
  PdfFixture sound;
  sound.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  sound.object(2, "<< /Type /Pad /Kids [3 0 R] /Count 1 >>");
  sound.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>");
  out = rewrite(sound.finish("/Root 1 0 R"));
  Document second(out);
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
  Document copy(out);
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
    Document copy(out);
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
  Document copy(out);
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
    ASSERT_EQ(report.lines().size(), 2u);
    EXPECT_EQ(report.lines()[0], c.warning);
    EXPECT_EQ(report.lines()[1], "object 3: 9 0 R names no object in the file, written as null");
    EXPECT_TRUE(report.lost_content()) << "the input lacks the annotation; the user must hear of it";
    Document copy(out);
    copy.open();
    EXPECT_EQ(page_content(copy), kContent);
  }
}

// Copied as if clear, an encrypted file's ciphertext would become its content.
TEST_F(WriterTest, EncryptionDictionaryTheTableDoesNotListIsFoundOrTheFileRefused) {
  PdfFixture f;
  f.one_page().object(5, std::string("<< ") + kRc4Dict + " >>");
  f.offsets.erase(5);
  std::string out = rewrite(f.finish(std::string("/Root 1 0 R /Encrypt 5 0 R ") + kFileId));
  Document copy(out);
  copy.open();
  EXPECT_NE(copy.security(), nullptr) << "the copy is encrypted as the input is";

  PdfFixture nowhere;
  nowhere.one_page();
  Document doc(nowhere.finish(std::string("/Root 1 0 R /Encrypt 5 0 R ") + kFileId));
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
    Document copy(out);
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
  Document probe(unlocked);
  probe.open();
  std::string updated = rewrite(compact_file(probe.security()->encrypt(kContent, 4, 0, Method::AESV2)));
  Document packed(updated);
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
  Document copy(out);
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
  Document copy(out);
  copy.open();
  ASSERT_NE(copy.security(), nullptr);
  const auto& dict = copy.encrypt_dict();
  const size_t parent = dict_find(dict, "Parent");
  ASSERT_NE(parent, npos);
  EXPECT_EQ(dict[parent].kind, Tok::Ref);
  EXPECT_EQ(rewrite(out), out) << "RC4 takes no IV: the same bytes";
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
  Document copy(out);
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
  Document copy(out);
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
    Document copy(out);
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
  Document copy(out);
  copy.open();
  EXPECT_FALSE(copy.repaired());
  Report again;
  rewrite(out, nullptr, &again);
  EXPECT_EQ(again.total(), 0u) << "the copy's string is balanced";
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
  Document copy(out);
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
    Document doc(f.text);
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
       "object 6: page tree entry 7 0 R lists a node already listed elsewhere in the tree, left out"},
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
    Document copy(out);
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
  Document copy(out);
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

// The form of the copy: object streams and cross-reference streams kept
// where the input has them or offsets need them, plain where asked; and the
// objects of damaged object streams and hybrid files found all the same.
#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "copy_fixture.h"
#include "pdf_fixture.h"

using namespace quorvel;

namespace {

using PackedCopyTest = CopyTest;

// The place in this list is the index that cross-reference rows use: object 3 is third, so its row
// reads {2, 6, 2}, and object 5 gets {2, 6, 3}. Reordering the list breaks those hand-written
// rows. Object 4 is absent because a stream cannot sit inside an object stream.
const std::vector<std::pair<int, std::string>> kPackedObjects = {
    {1, "<< /Type /Catalog /Pages 2 0 R >>"},
    {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
    {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"},
    {5, "<< /Title (packed info) >>"}};

// Objects 1, 2, 3 and 5 in object stream 6, content stream 4, and xref
// stream 7 for all of them, with keys; returns where stream 7 starts.
size_t add_packed_objects(PdfFixture& f, const std::string& keys) {
  // Objects 4 and 6 must be written before the rows are built, as the rows read their offsets from
  // f.offsets.
  f.stream(4, "", kContent);
  f.object(6, object_stream(kPackedObjects));
  // Taken before object 7 is appended: the stream holds a row for itself, so its own start must be
  // known while its body is being built.
  size_t xref = f.text.size();
  f.object(7, xref_stream_body({{0, 0, 0}, {2, 6, 0}, {2, 6, 1}, {2, 6, 2}, {1, unsigned(f.offsets[4]), 0},
                                {2, 6, 3}, {1, unsigned(f.offsets[6]), 0}, {1, unsigned(xref), 0}},
                               keys));
  return xref;
}

// Has no classic table or trailer; /Root and /Info stand in the dictionary of stream 7, and
// startxref points straight at it.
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
  // The stream gets /Size alone, since in a hybrid file the classic trailer written by finish
  // carries /Root and /Info.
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
  // The 0 that opens the table's subsection keeps rfind from stopping at the later "startxref",
  // which also ends in "xref" and a newline but is followed by the table's offset.
  size_t prev = base.rfind("xref\n0");
  PdfFixture f;
  // The fixture goes on from the finished base text, so the offsets of objects 6 and 7 count from
  // the start of the whole file.
  f.text = base;
  f.object(6, object_stream({{5, "<< /Title (updated info) >>"}}));
  size_t xref = f.text.size();
  // /Index [5 3] makes the three rows stand for objects 5, 6 and 7. Objects 1 to 4 are reached
  // through /Prev, and object 5 here overrides the one in the base, which the differing titles
  // make visible.
  f.object(7, xref_stream_body({{2, 6, 0}, {1, unsigned(f.offsets[6]), 0}, {1, unsigned(xref), 0}},
                               "/Index [5 3] /Size 8 /Root 1 0 R /Info 5 0 R /Prev " + std::to_string(prev)));
  f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return f.text;
}

// Counts offsets from near 10^10 without writing gigabytes, and keeps the
// bytes so the test can read the table back.
class FarSink : public Sink {
 public:
  // Only the reported offset is shifted by start; bytes begins at index 0. An absolute offset from
  // the table must therefore have start taken off before it indexes bytes.
  explicit FarSink(uint64_t start) : start_(start) {}
  void write(std::string_view s) override { bytes += s; }
  uint64_t offset() const override { return start_ + bytes.size(); }
  std::string bytes;

 private:
  uint64_t start_;
};

// The entries of the copy's xref stream, {type, field 2, field 3}.
std::vector<std::array<uint64_t, 3>> xref_stream_rows(const std::string& file, int w[3]) {
  // Searches from the last /Type/XRef, and finds /W, /Size and /Length only if they are written
  // after it in the dictionary. The column widths go back to the caller through w.
  size_t at = file.rfind("/Type/XRef");
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return {};
  EXPECT_EQ(std::sscanf(file.c_str() + file.find("/W[", at), "/W[%d %d %d]", &w[0], &w[1], &w[2]), 3);
  long size = std::strtol(file.c_str() + file.find("/Size ", at) + 6, nullptr, 10);
  long length = std::strtol(file.c_str() + file.find("/Length ", at) + 8, nullptr, 10);
  size_t data = file.find("stream\n", at) + 7;
  size_t row = size_t(w[0] + w[1] + w[2]);
  // Each row is stored with one predictor byte in front, so widths 1, 5 and 0 take 7 bytes a row,
  // not 6.
  std::string raw(size_t(size) * (row + 1), '\0');
  uLongf raw_size = raw.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(&raw[0]), &raw_size,
                       reinterpret_cast<const Bytef*>(file.data() + data), uLong(length)), Z_OK);
  std::vector<std::array<uint64_t, 3>> rows;
  // The up predictor stores differences from the row above, and the row above the first counts as
  // all zeros.
  std::string prev(row, '\0');
  for (long r = 0; r < size; ++r) {
    EXPECT_EQ(raw[size_t(r) * (row + 1)], 2) << "up predictor";
    std::array<uint64_t, 3> e{0, 0, 0};
    // left counts the bytes still to come in the current field. With widths 1, 5, 0 the first byte
    // is the type and the next five the offset; the row then ends, and field 3 keeps its 0.
    for (size_t b = 0, field = 0, left = size_t(w[0]); b < row; ++b, --left) {
      while (left == 0) left = size_t(w[++field]);
      // The sum is cut back to one byte, as the predictor works modulo 256.
      prev[b] = char(prev[b] + raw[size_t(r) * (row + 1) + 1 + b]);
      // Fields are big-endian: bytes 02 54 0B E4 00 give 10000000000. The cast to uint8_t keeps a
      // byte of 0x80 or more from being sign-extended where char is signed.
      e[field] = e[field] << 8 | uint8_t(prev[b]);
    }
    rows.push_back(e);
  }
  return rows;
}

}  // namespace

// Each input is copied in both forms, then the copy is opened again, so the markers in its bytes
// and what the reader finds through them are both checked.
TEST_F(PackedCopyTest, CopyKeepsTheCompactFormOfItsInputUnlessToldPlain) {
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
      // --plain wins over a compact input, while a plain input stays plain in either form.
      bool compact = c.compact && form == Form::AsInput;
      Summary s;
      std::string out = rewrite(c.file, &s, form);
      EXPECT_EQ(out.find("/Type/XRef") != std::string::npos, compact);
      EXPECT_EQ(out.find("/Type/ObjStm") != std::string::npos, compact);
      EXPECT_EQ(out.find("\nxref\n0 ") != std::string::npos, !compact);
      // A packed catalog is inside compressed data, so its name cannot be found in the raw bytes;
      // in a plain copy it can.
      EXPECT_EQ(out.find("/Catalog") == std::string::npos, compact) << "the catalog is packed";
      EXPECT_EQ(out.substr(0, 9), compact ? "%PDF-1.5\n" : c.file.substr(0, 9)) << "at least 1.5 when compact";
      // Counts objects 1 to 5 alone; the input's object stream and cross-reference stream are
      // containers and are not counted.
      EXPECT_EQ(s.objects, 5u);
      EXPECT_EQ(s.pages, 1u);

      Opened copy(out);
      // A repair would mean the copy's own table was not good enough to read it by.
      EXPECT_FALSE(copy->repaired());
      EXPECT_EQ(copy->used_compact_form(), compact);
      EXPECT_EQ(copy->trailer().root.num, 1);
      EXPECT_EQ(page_content(copy), kContent);
      EXPECT_EQ(info_title(copy), c.title);
    }
  }
}

TEST_F(PackedCopyTest, PackedPageWhoseEntryPointsPastTheEndIsFoundInItsObjectStream) {
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  f.stream(4, "", kContent);
  f.object(6, object_stream(kPackedObjects));
  size_t xref = f.text.size();
  // The row for object 3 claims an offset of 60000 in the file, though the object is really the
  // member at index 2 of stream 6.
  f.object(7, xref_stream_body({{0, 0, 0}, {2, 6, 0}, {2, 6, 1}, {1, 60000, 0}, {1, unsigned(f.offsets[4]), 0},
                                {2, 6, 3}, {1, unsigned(f.offsets[6]), 0}, {1, unsigned(xref), 0}},
                               "/Size 8 /Root 1 0 R"));
  f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  // Guards the premise: should the fixture ever outgrow 60000 bytes, the bad offset would fall
  // inside the file and test something else.
  ASSERT_LT(f.text.size(), 60000u);
  Summary s;
  Report report;
  std::string out = rewrite(f.text, &s, &report);
  EXPECT_EQ(s.pages, 1u);
  EXPECT_FALSE(report.lost_content());
  Opened copy(out);
  EXPECT_EQ(page_content(copy), kContent);
}

TEST_F(PackedCopyTest, ManyObjectsAreSpreadOverSeveralObjectStreams) {
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  // Drops the last entry, the info dictionary, and leaves the page at index 2, where its body is
  // replaced below once the annotation list is complete.
  std::vector<std::pair<int, std::string>> packed(kPackedObjects.begin(), kPackedObjects.end() - 1);
  std::string annots;
  for (int n = 10; n < 460; ++n) {
    packed.emplace_back(n, "<< /Subtype /Text /Contents (note " + std::to_string(n) + ") >>");
    annots += std::to_string(n) + " 0 R ";
  }
  packed[2].second = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
  f.object(6, object_stream(packed));
  size_t xref = f.text.size();
  // The row index is the object number. Numbers that are not filled in, such as 4, 5, 8 and 9,
  // stay {0, 0, 0}, which marks them free.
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
  // The catalog, the page tree node, the page and 450 notes, numbered 10 to 459 in the input.
  EXPECT_EQ(s.objects, 453u);
  EXPECT_EQ(streams, 3u) << "at most 200 objects a stream";
  EXPECT_NE(out.find("/ID [<01><02>]"), std::string::npos);
  Opened copy(out);
  EXPECT_FALSE(copy->repaired());
  // Here 453 + 3 + 2 = 458 entries.
  EXPECT_EQ(copy->table_size(), s.objects + streams + 2) << "objects, their streams, the xref stream, object 0";
  Object o;
  // Every number from 1 to 457 must load, so the copy's numbering has no gaps although the input's
  // had.
  for (uint32_t n = 1; n <= s.objects + streams + 1; ++n) EXPECT_TRUE(copy->load(n, 0, o)) << n;
}

TEST_F(PackedCopyTest, OffsetsPastTenDigitsGetAnXrefStreamEvenInPlainForm) {
  // Starting 200 bytes short of 10^10 makes the copy straddle the limit: a classic table entry has
  // ten digits for an offset, enough for the early objects but not for those written later.
  const uint64_t far = 10000000000ull - 200;
  const std::string input = plain_input();
  for (uint64_t start : {uint64_t(0), far}) {
    for (Form form : {Form::AsInput, Form::Plain}) {
      Opened doc(input);
      FarSink out(start);
      Summary s = write(doc, out, form);
      SCOPED_TRACE(start);
      if (start == 0) {
        EXPECT_NE(out.bytes.find("\nxref\n0 6\n"), std::string::npos) << "a classic table while offsets fit";
        continue;
      }
      EXPECT_EQ(out.bytes.find("\nxref\n"), std::string::npos);
      int w[3] = {0, 0, 0};
      auto rows = xref_stream_rows(out.bytes, w);
      EXPECT_EQ(w[0], 1);
      // 10^10 lies between 2^32 and 2^40, so four bytes are too few and five are enough.
      EXPECT_EQ(w[1], 5) << "the narrowest width for offsets past 2^32";
      EXPECT_EQ(w[2], 0) << "every generation is 0";
      // The two extra rows are object 0 and the cross-reference stream itself.
      ASSERT_EQ(rows.size(), s.objects + 2);
      EXPECT_EQ(rows[0][0], 0u);
      for (size_t n = 1; n < rows.size(); ++n) {
        ASSERT_EQ(rows[n][0], 1u) << n;
        // Checked before the subtraction below, which would wrap round for an offset smaller than
        // start.
        ASSERT_GE(rows[n][1], start);
        // The 6 is the length of " 0 obj", added to the digits of the number.
        EXPECT_EQ(out.bytes.compare(size_t(rows[n][1] - start), std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0)
            << "entry " << n << " points at its object";
      }
      EXPECT_GT(rows.back()[1], 9999999999u) << "some offsets really need eleven digits";
      // The stream has the highest number, so the last row is its own, and startxref must name
      // that same offset.
      EXPECT_NE(out.bytes.find("startxref\n" + std::to_string(rows.back()[1]) + "\n%%EOF"), std::string::npos);
    }
  }
}

// A hybrid file whose /XRefStm points astray: its table lists what the
// stream lists as free, only to hide it from older readers. Those objects
// are found among the members of the object streams in the file, not
// called missing.
TEST_F(PackedCopyTest, HybridFileWhoseStreamIsLostFindsItsPackedObjects) {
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
    // The page's font exists only as a member of this stream, so it can be reached only if the
    // packed objects are found without /XRefStm.
    f.object(6, object_stream({{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}));
    const size_t xref = f.text.size();
    f.object(7, xref_stream_body({{0, 0, 0}, {1, unsigned(f.offsets[1]), 0}, {1, unsigned(f.offsets[2]), 0},
                                  {1, unsigned(f.offsets[3]), 0}, {1, unsigned(f.offsets[4]), 0}, {2, 6, 0},
                                  {1, unsigned(f.offsets[6]), 0}, {1, unsigned(xref), 0}},
                                 "/Size 8"));
    // Must come after the rows above, which read offsets[6], and before finish, which builds the
    // classic table from what is left in offsets.
    if (!c.stream_listed) f.offsets.erase(6);
    const long stm = c.shift < 0 ? 0 : long(xref) + c.shift;
    Report report;
    const std::string out = rewrite(f.finish("/Root 1 0 R /XRefStm " + std::to_string(stm)), nullptr, &report);
    EXPECT_FALSE(report.lost_content()) << report.lines().back();
    ASSERT_FALSE(report.lines().empty());
    EXPECT_EQ(report.lines()[0], "the cross-reference stream that the trailer's /XRefStm names at offset " +
                                     std::to_string(stm) +
                                     " cannot be read; the objects the table lists as free are looked up in the file");
    // The font must not be called missing on the way to being found.
    for (const std::string& line : report.lines()) EXPECT_EQ(line.find("names no object"), std::string::npos) << line;
    Opened copy(out);
    auto pages = copy.pages();
    auto kids = copy.value(pages.at(0), "Kids");
    // Token 0 is the opening bracket of /Kids, so token 1 is the reference to the only page.
    auto resources = copy.value(kids.at(1), "Resources");
    // The inner search gives the place of the /Font dictionary, and the outer one looks for /F1
    // from there.
    const size_t f1 = dict_find(resources, "F1", dict_find(resources, "Font"));
    ASSERT_NE(f1, npos);
    ASSERT_EQ(resources[f1].kind, Tok::Ref);
    const Object* font = copy.object(resources[f1]);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->value[dict_find(font->value, "BaseFont")].text, "/Helvetica");
  }
}

// A trailer string holding "endobj" and then an object's start is kept as a
// string; written into the copy's cross-reference stream, an object, it
// must still read back as that string rather than as one that swallowed
// its object's end.
TEST_F(PackedCopyTest, StringHoldingEndobjReadsBackAsWritten) {
  PdfFixture f;
  const size_t stm = add_packed_objects(f, "/Size 8");
  std::string out = rewrite(f.finish("/Root 1 0 R /XRefStm " + std::to_string(stm) + " /Note (one endobj\n9 0 obj two)"));
  // \157 is the octal escape for the letter o, so the string keeps its value while the bytes no
  // longer spell "endobj".
  EXPECT_NE(out.find("(one end\\157bj\n9 0 obj two)"), std::string::npos) << out.substr(out.rfind("/Size"), 120);
  Report again;
  Summary s;
  // Reading the copy and writing it again gives the same bytes only if the escaped string was read
  // back whole.
  EXPECT_EQ(rewrite(out, &s, &again), out);
  EXPECT_EQ(again.total(), 0u) << again.lines().at(0);
}

// An offset past 4 GB must not wrap on a 32-bit build into another member's
// text, and must not cost the stream's other members.
TEST_F(PackedCopyTest, ObjectStreamMemberWithAnUnsoundOffsetIsLeftOutAlone) {
  // The members start at bytes 0, 6 and 15, so 6 would be the right offset for object 11.
  const std::string body = "(ten)\n(eleven)\n(twelve)\n";
  // 4294967311 is 2^32 + 15, which cut to 32 bits would land on "(twelve)"; -6 without its sign
  // would land on "(eleven)"; x is no number at all.
  for (const char* offset : {"4294967311", "-6", "x"}) {
    SCOPED_TRACE(offset);
    const std::string head = std::string("10 0 11 ") + offset + " 12 15 ";
    const std::string data = deflate(head + body);
    PdfFixture f;
    f.text = "%PDF-1.5\n";
    f.one_page("/Annots [10 0 R 11 0 R 12 0 R]");
    // Member offsets count from /First, which is the length of the header and so changes with the
    // offset under test: 25 bytes for 4294967311, 16 for x.
    f.object(6, "<< /Type /ObjStm /N 3 /First " + std::to_string(head.size()) + " /Filter /FlateDecode /Length " +
                    std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    const size_t xref = f.text.size();
    std::vector<std::array<unsigned, 3>> rows(13, {0, 0, 0});
    for (unsigned n : {1u, 2u, 3u, 6u}) rows[n] = {1, unsigned(f.offsets[int(n)]), 0};
    rows[7] = {1, unsigned(xref), 0};
    // Gives object 11 a proper row, index 1 of stream 6, so that only the offset in the stream's
    // header is at fault.
    for (unsigned k = 0; k < 3; ++k) rows[10 + k] = {2, 6, k};
    f.object(7, xref_stream_body(rows, "/Size 13 /Root 1 0 R"));
    f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    Opened doc(f.text);
    Object o;
    ASSERT_TRUE(doc->load(10, 0, o));
    EXPECT_EQ(o.value[0].text, "(ten)");
    ASSERT_TRUE(doc->load(12, 0, o));
    EXPECT_EQ(o.value[0].text, "(twelve)");
    EXPECT_FALSE(doc->load(11, 0, o));
    EXPECT_TRUE(doc.report().lines().empty()) << "told only where the copy has object 11's place";
    // The failed load only noted the finding; asking for what is known of object 11 puts it in the
    // report, once.
    doc->tell_findings(11);
    ASSERT_EQ(doc.report().lines().size(), 1u);
    EXPECT_EQ(doc.report().lines()[0], "object stream 6: object 11 has an offset outside the stream; left out");
  }
}

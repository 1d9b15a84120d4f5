/*
 * Writes small PDF files in memory, opens each as a Document and compares the objects, trailer and
 * stream bytes it gives back with what was written. Many files are then damaged by editing their
 * text at a known place, and repaired() tells whether the table in the file was used or one
 * rebuilt from a scan. A test makes the Report first, then the Document over the file's text and
 * that report, sets read_through if it wants windows, calls open() and only then loads objects.
 * Objects can point into the file's text, so that text has to stay alive and unchanged while they
 * are used.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "crypt.h"
#include "document.h"
#include "filters.h"
#include "encoders.h"
#include "pdf_fixture.h"

using namespace quorvel;

namespace {

// Gives the text of the object's first token, whatever its kind: a number's digits, a string with
// its brackets, or just "<<" for a dictionary or stream. A failed load gives "<missing>", so one
// comparison covers both outcomes.
std::string int_value(Document& doc, uint32_t num, uint32_t gen = 0) {
  Object o;
  if (!doc.load(num, gen, o)) return "<missing>";
  return std::string(o.value[0].text);
}

// A positioned read of file, as the tool's input gives one.
size_t read_from(const std::string& file, uint64_t at, char* to, size_t n) {
  // A read that reaches past the end is cut to what is left, and the count returned tells so. The
  // offset itself must not lie past the end, since the unsigned subtraction would wrap.
  n = std::min<size_t>(n, file.size() - at);
  std::copy_n(file.data() + at, n, to);
  return n;
}

// Bytes the heap has handed out, large blocks included.
size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Returns the bytes as stored, with no filter applied. An object that cannot be loaded and one
// that is no stream give the same answer.
std::string stream_data(Document& doc, uint32_t num) {
  Object o;
  if (!doc.load(num, 0, o) || !o.is_stream) return "<no stream>";
  return std::string(o.data);
}

TEST(CrossReference, NewestUpdateWinsAndFreeEntriesHideOlderDefinitions) {
  PdfFixture f;
  f.one_page().object(4, "(old)").object(5, "(gone)");
  f.finish("/Root 1 0 R /M#61rk (old)");
  // Searching from the end for "xref" followed by "0" finds the table and not the "startxref"
  // line, where an offset follows that does not begin with 0.
  size_t first_xref = f.text.rfind("xref\n0");
  // The update redefines 4 and frees 5.
  size_t redefined = f.text.size();
  f.text += "4 0 obj\n(new)\nendobj\n";
  size_t xref = f.text.size();
  char entry[64];
  // A classic entry takes exactly 20 bytes: ten digits, a space, five digits, a space, the letter,
  // a space and the line feed.
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", redefined);
  // The section "4 2" covers objects 4 and 5 only. Objects 1 to 3 must be reached through /Prev,
  // and the free entry for 5 must stop the lookup before it gets to the older definition.
  f.text += "xref\n4 2\n" + std::string(entry) + "0000000000 00001 f \ntrailer\n<< /Size 6 /Root 1 0 R /Mark (new) /Prev " +
            std::to_string(first_xref) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  Report doc_report;
  Document doc(f.text, doc_report);
  doc.open();
  EXPECT_FALSE(doc.repaired());
  EXPECT_EQ(int_value(doc, 4), "(new)");
  EXPECT_EQ(int_value(doc, 5), "<missing>");
  EXPECT_EQ(int_value(doc, 4, 1), "<missing>");  // wrong generation
  // The same key however its name is spelt, kept once, with the newer value.
  const std::vector<Token> other = doc.trailer().other();
  // The two tokens are one key and its value. "/M#61rk" spells /Mark, so keeping both would leave
  // four tokens, and keeping the older would give "(old)".
  ASSERT_EQ(other.size(), 2u);
  EXPECT_EQ(other[1].text, "(new)");
}

TEST(CrossReference, ReadsXrefStreamsAndObjectStreams) {
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  // The stream begins with pairs of object number and offset, the offsets counted from /First:
  // object 1 at 0 and object 2 at 40.
  std::string members = "1 0 2 40 ";
  std::string objects = "<< /Type /Catalog /Pages 2 0 R /Extra 7 >>";
  objects.resize(40, ' ');
  objects += "<< /Type /Pages /Kids [] /Count 0 >>";
  std::string data = deflate(members + objects);
  f.object(3, "<< /Type /ObjStm /N 2 /First " + std::to_string(members.size()) +
                  " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                  "\nendstream");
  size_t xref = f.text.size();
  // Each row is type, second field, third field, and its position is the object number. {2, 3, 1}
  // puts object 2 in object stream 3 at index 1; {1, offset, 0} puts an object at a byte offset
  // with generation 0.
  f.object(4, xref_stream_body({{0, 0, 255}, {2, 3, 0}, {2, 3, 1}, {1, unsigned(f.offsets[3]), 0},
                                {1, unsigned(xref), 0}},
                               "/Size 5 /Root 1 0 R"));
  f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  Report doc_report;
  Document doc(f.text, doc_report);
  doc.open();
  EXPECT_FALSE(doc.repaired());
  Object catalog;
  ASSERT_TRUE(doc.load(1, 0, catalog));
  EXPECT_EQ(catalog.value[dict_find(catalog.value, "Extra")].num, 7);
  ASSERT_TRUE(doc.load(2, 0, catalog));
  EXPECT_TRUE(is_name(catalog.value[dict_find(catalog.value, "Type")], "Pages"));
}

TEST(CrossReference, ObjectStreamWhoseLengthLivesInsideItselfStillOpens) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 9 0 R >>");
  // Reading stream 3 needs object 2 for its length, and object 2 lies inside stream 3. The circle
  // has to be broken by finding "endstream" instead. The pair "2 0 " takes four bytes, hence
  // /First 4, and the object itself is the "5".
  f.object(3, "<< /Type /ObjStm /N 1 /First 4 /Length 2 0 R >>\nstream\n2 0 5\nendstream");
  size_t xref = f.text.size();
  f.object(4, xref_stream_body({{0, 0, 0}, {1, unsigned(f.offsets[1]), 0}, {2, 3, 0}, {1, unsigned(f.offsets[3]), 0}},
                               "/Size 4 /Root 1 0 R"));
  f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  Report doc_report;
  Document doc(f.text, doc_report);
  doc.open();
  EXPECT_EQ(int_value(doc, 2), "5");
}

TEST(CrossReference, ObjectStreamListedInsideAnObjectStreamHoldsNothing) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 5 0 R >>").object(5, "<< /Type /Pages /Kids [] /Count 0 >>");
  f.stream(3, "/Type /ObjStm /N 1 /First 4", "2 0 5");
  size_t xref = f.text.size();
  // Object 3 stands plainly in the file, but its row says it is a member of object stream 3, that
  // is, of itself. Following the row would never end, so object 3 counts as absent and object 2,
  // said to be inside it, is absent too.
  f.object(4, xref_stream_body({{0, 0, 0}, {1, unsigned(f.offsets[1]), 0}, {2, 3, 0}, {2, 3, 0}, {1, unsigned(xref), 0},
                                {1, unsigned(f.offsets[5]), 0}},
                               "/Size 6 /Root 1 0 R"));
  f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  Report doc_report;
  Document doc(f.text, doc_report);
  doc.open();
  EXPECT_EQ(int_value(doc, 3), "<missing>");
  EXPECT_EQ(int_value(doc, 2), "<missing>");
}

TEST(Repair, RebuildsTheTableWhenItCannotBeTrusted) {
  PdfFixture f;
  f.one_page().object(4, "(four)");
  std::string good = f.finish("/Root 1 0 R /Info 4 0 R");
  // The cases are cut from one good file. The junk put after the header makes every offset 15
  // bytes too small, so the table is useless; junk before the header moves everything alike, and
  // offsets counted from the header still hold, so no rebuild is wanted.
  struct Case {
    const char* what;
    std::string file;
    bool repaired_on_open;
  } cases[] = {
      {"no startxref", good.substr(0, good.rfind("startxref")), true},
      {"startxref past the end", good.substr(0, good.rfind("startxref")) + "startxref\n999999\n%%EOF\n", true},
      {"no table at all", good.substr(0, good.rfind("xref\n0")) + "trailer << /Root 1 0 R >>\n", true},
      {"offsets shifted by junk", "%PDF-1.4\n% twelve bytes\n" + good.substr(9), true},
      {"leading junk, offsets from the header", "garbage\n" + good, false},
  };
  for (const auto& c : cases) {
    Report doc_report;
    Document doc(c.file, doc_report);
    doc.open();
    EXPECT_EQ(doc.repaired(), c.repaired_on_open) << c.what;
    EXPECT_EQ(int_value(doc, 4), "(four)") << c.what;
    EXPECT_EQ(doc.trailer().root.num, 1) << c.what;
  }
}

TEST(Repair, XrefStreamLengthPointingAtWrongBytesIsNoFailure) {
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  size_t xref_stream = f.text.size();
  std::string body = xref_stream_body({{0, 0, 0}, {1, unsigned(f.offsets[1]), 0}, {1, unsigned(f.offsets[2]), 0}},
                                      "/Size 3 /Root 1 0 R");
  // The old length stays behind as the value of /Junk: "/Length 57", say, becomes "/Length 9 0 R
  // /Junk 57". Object 9 is thus needed to read a table before all the tables are known.
  body.replace(body.find("/Length "), 8, "/Length 9 0 R /Junk ");
  f.object(3, body);
  size_t xref = f.text.size();
  // The newest table lists object 9 alone, at offset 2, which is inside the "%PDF-1.5" header and
  // starts no object. Everything else has to come through /Prev, which names the stream with the
  // odd /Length.
  f.text += "xref\n9 1\n0000000002 00000 n \ntrailer\n<< /Size 10 /Root 1 0 R /Prev " + std::to_string(xref_stream) +
            " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  Report doc_report;
  Document doc(f.text, doc_report);
  ASSERT_NO_THROW(doc.open());
  // Object 2 is not in the newest table, so loading it shows that open() got past the unusable
  // length.
  EXPECT_EQ(int_value(doc, 2).substr(0, 2), "<<");
}

TEST(Repair, FindsTheCatalogWithoutAnyTrailer) {
  std::string file = "%PDF-1.3\n7 0 obj\n<< /Type /Catalog /Pages 8 0 R >>\nendobj\n"
                     "5000000 0 obj\n(more objects than a small file can hold)\nendobj\n";
  // Taken before the Document exists, so that the difference checked below covers opening and the
  // rebuilt table.
  const size_t before = heap_in_use();
  Report doc_report;
  Document doc(file, doc_report);
  doc.open();
  EXPECT_TRUE(doc.repaired());
  EXPECT_EQ(doc.trailer().root.num, 7);
  EXPECT_LT(doc.table_size(), 5000000u);
  // Nor anything else sized by that number, such as where the scan found
  // each object.
  EXPECT_LT(heap_in_use() - before, size_t(4) << 20);
  // Nothing names the object numbered past what the file can hold: the
  // copy lacks nothing that the input shows, and is told nothing of it.
  ASSERT_EQ(doc_report.lines().size(), 1u);
  EXPECT_EQ(doc_report.lines()[0],
            "the file has no startxref; cross-reference table rebuilt from the whole file, the newest definition of "
            "each object kept");
  EXPECT_FALSE(doc_report.lost_content());
}

TEST(Repair, LoopInThePrevChainIsDamage) {
  PdfFixture f;
  f.one_page();
  // "SELF" holds the place of the /Prev offset, which is not known until the table has been
  // written.
  f.finish("/Root 1 0 R", "SELF");
  size_t xref = f.text.rfind("xref\n0");
  size_t self = f.text.find("SELF");
  std::string off = std::to_string(xref);
  // The offset may have another number of digits than the four letters. That moves only what
  // follows the trailer's /Prev; the table stands before it, so startxref still points at the
  // table.
  f.text.replace(self, 4, off);
  Report doc_report;
  Document doc(f.text, doc_report);
  doc.open();
  EXPECT_TRUE(doc.repaired());
  EXPECT_EQ(int_value(doc, 2).substr(0, 2), "<<");
}

TEST(Streams, LengthIsCheckedAgainstEndstream) {
  // /Length is believed only when the bytes around its end bear it out. In the last case "hello",
  // "enxobj" and "6 0 obj" with two line feeds make 20 bytes, so the length would take in the
  // start of another object and the data is left empty. With /Length 5 in the same bytes the five
  // are kept. In the "too short" case the CR LF before "endstream" is not part of the data.
  struct Case {
    const char* what;
    std::string object;
    std::string expected;
  } cases[] = {
      {"right", "<< /Length 5 >>\nstream\nhello\nendstream", "hello"},
      {"too long", "<< /Length 500 >>\nstream\nhello\nendstream", "hello"},
      {"too short", "<< /Length 2 >>\nstream\nhello\r\nendstream", "hello"},
      {"missing", "<< >>\nstream\nhello\nendstream", "hello"},
      {"indirect", "<< /Length 6 0 R >>\nstream\nhello\nendstream", "hello"},
      {"indirect to itself", "<< /Length 5 0 R >>\nstream\nhello\nendstream", "hello"},
      {"CR after keyword", "<< /Length 5 >>\nstream\rhello\nendstream", "hello"},
      {"no endstream, endobj", "<< /Length 5 >>\nstream\nhello\n", "hello"},
      {"no endstream, /Length reaches no object", "<< /Length 5 >>\nstream\nhello\nenxobj\n6 0 obj\n5", "hello"},
      {"no endstream, would swallow object 6", "<< /Length 20 >>\nstream\nhello\nenxobj\n6 0 obj\n5", ""},
  };
  for (const auto& c : cases) {
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 9 0 R >>").object(5, c.object).object(6, "5");
    std::string file = f.finish("/Root 1 0 R");
    Report doc_report;
    Document doc(file, doc_report);
    doc.open();
    Object o;
    ASSERT_TRUE(doc.load(5, 0, o)) << c.what;
    EXPECT_TRUE(o.is_stream) << c.what;
    EXPECT_EQ(std::string(o.data), c.expected) << c.what;
  }
}

TEST(Streams, DecodesFlateWithPngPredictor) {
  Object s;
  // Each row is a filter byte and three columns. Sub adds the byte to the left, so 1 1 1 becomes 1
  // 2 3; Up then adds the row above, so the second 1 1 1 becomes 2 3 4.
  std::string rows = std::string("\1") + "\1\1\1" + std::string("\2") + "\1\1\1";  // Sub, then Up
  std::string encoded = deflate(rows);
  Lexer lexer("<< /Filter [/FlateDecode] /DecodeParms << /Predictor 12 /Columns 3 >> >>");
  Parser parser(lexer);
  ASSERT_TRUE(parser.parse(s.value));
  s.data = encoded;
  std::string out;
  ASSERT_TRUE(decode_stream(s, out, 1 << 20));
  EXPECT_EQ(out, std::string("\1\2\3\2\3\4"));
  // The decoded rows have six bytes, so a limit of two must make the call fail rather than return
  // a shortened result.
  EXPECT_FALSE(decode_stream(s, out, 2)) << "output beyond the limit";
}

using Encoder = std::string (*)(const std::string&);

// A PDF 1.5 file whose objects all lie in object stream 90, its data
// encoded by encode and described by filter, and an xref stream 91 over
// them, encoded by xref_encode and described by xref_filter (its rows
// stored with the PNG Up predictor).
std::string packed_file(const std::vector<std::pair<int, std::string>>& members, const std::string& filter,
                        Encoder encode, const std::string& xref_filter = "/Filter /FlateDecode",
                        Encoder xref_encode = deflate) {
  // head collects the pairs of number and offset, and each offset is the size of body before its
  // text is added. The length of head is therefore /First.
  std::string head, body;
  for (const auto& [num, text] : members) {
    head += std::to_string(num) + " " + std::to_string(body.size()) + " ";
    body += text + "\n";
  }
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  f.stream(90, "/Type /ObjStm /N " + std::to_string(members.size()) + " /First " + std::to_string(head.size()) + " " +
                   filter,
           encode(head + body));
  std::vector<std::array<unsigned, 3>> rows(92, {0, 0, 0});
  // The row index is the object number, so members must be numbered below 90: 90 and 91 are set
  // for the two streams afterwards and 92 rows is all there are. k, the place in the object
  // stream, must match the order in which head was written.
  for (unsigned k = 0; k < members.size(); ++k) rows[unsigned(members[k].first)] = {2, 90, k};
  rows[90] = {1, unsigned(f.offsets[90]), 0};
  rows[91] = {1, unsigned(f.text.size()), 0};
  // Nothing is written between this and the row for 91 above, so both hold the same offset. /W
  // gives the offset field two bytes, so both streams must start below 65,536.
  size_t xref = f.text.size();
  f.stream(91, "/Type /XRef /W [1 2 1] /Size 92 /Root 1 0 R " + xref_filter, xref_encode(png_up_rows(rows)));
  f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return f.text;
}

// The encoder applied last comes first in /Filter, because decoding undoes it first:
// ascii85(deflate(data)) is described as [/ASCII85Decode /FlateDecode].
std::string ascii85_of_flate(const std::string& data) { return ascii85(deflate(data)); }
std::string hex_of_lzw(const std::string& data) { return ascii_hex(lzw(data)); }
std::string run_length_of_flate(const std::string& data) { return run_length(deflate(data)); }

// A whole small document as object stream members, numbered as packed_file needs them. Tests that
// want more objects copy it and add from 5 on.
const std::vector<std::pair<int, std::string>> kCatalogAndPages = {
    {1, "<< /Type /Catalog /Pages 2 0 R >>"},
    {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
    {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 4 0 R >> >> >>"},
    {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};

TEST(Streams, ObjectAndXrefStreamsAreDecodedThroughTheirFilterChains) {
  // The object stream and the xref stream get different chains, with full and abbreviated filter
  // names. In /DecodeParms the null keeps the first filter's place, so that the predictor goes to
  // the second. /Columns 4 is the row width that /W [1 2 1] adds up to.
  struct Case {
    const char* filter;
    Encoder encode;
    const char* xref_filter;
    Encoder xref_encode;
  } cases[] = {
      {"/Filter [/ASCII85Decode /FlateDecode]", ascii85_of_flate,
       "/Filter [/A85 /Fl] /DecodeParms [null << /Predictor 12 /Columns 4 >>]", ascii85_of_flate},
      {"/Filter /ASCIIHexDecode", ascii_hex,
       "/Filter [/AHx /LZW] /DecodeParms [null << /Predictor 12 /Columns 4 >>]", hex_of_lzw},
      {"/Filter /LZWDecode", lzw, "/Filter /LZW /DecodeParms << /Predictor 12 /Columns 4 >>", lzw},
      {"/Filter [/AHx /LZW] /DecodeParms [null null]", hex_of_lzw,
       "/Filter [/RunLengthDecode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 4 >>]",
       run_length_of_flate},
      {"/Filter /RL", run_length, "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >>", deflate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    const std::string file = packed_file(kCatalogAndPages, c.filter, c.encode, c.xref_filter, c.xref_encode);
    Report doc_report;
    Document doc(file, doc_report);
    doc.open();
    // Without this a rebuild from the whole file could find the objects even if the xref stream
    // had not been decoded.
    EXPECT_FALSE(doc.repaired());
    EXPECT_EQ(int_value(doc, 3), "<<");
    Object font;
    ASSERT_TRUE(doc.load(4, 0, font));
    EXPECT_TRUE(is_name(font.value[dict_find(font.value, "BaseFont")], "Helvetica"));
  }
}

TEST(Streams, FiltersDecodeWhatTheirEncodersWrote) {
  // Long enough for LZW to pass every code width and fill its table.
  std::string data;
  // i * i stays below 1.6 thousand million and so fits an int. The slowly growing term keeps the
  // pattern from simply repeating, which gives LZW new sequences to store.
  for (int i = 0; i < 40000; ++i) data += static_cast<char>(i * i % 251 + (i % 7 == 0 ? 0 : i / 1000));
  // A run of 300 equal bytes is longer than the 128 that one run-length code can hold, and zeros
  // have a short form of their own in ASCII85.
  data += std::string(300, '\0') + "end";
  struct Case {
    const char* dict;
    Encoder encode;
  } cases[] = {{"<< /Filter /ASCIIHexDecode >>", ascii_hex},
               {"<< /Filter /ASCII85Decode >>", ascii85},
               {"<< /Filter /RunLengthDecode >>", run_length},
               {"<< /Filter /LZWDecode >>", lzw},
               {"<< /Filter [/AHx /A85 /RL] >>",
                [](const std::string& d) { return ascii_hex(ascii85(run_length(d))); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    Object s;
    Lexer lexer(c.dict);
    Parser parser(lexer);
    ASSERT_TRUE(parser.parse(s.value));
    std::string encoded = c.encode(data);
    s.data = encoded;
    std::string out, why;
    ASSERT_TRUE(decode_stream(s, out, 1 << 20, &why)) << why;
    EXPECT_EQ(out, data);
    // One byte below the real size is the tightest limit that must still fail.
    EXPECT_FALSE(decode_stream(s, out, data.size() - 1)) << "output beyond the limit";
  }
  // Dictionary and data are parted by "|". The data fails for different reasons: "x" is no hex
  // digit, "{" lies outside the ASCII85 alphabet, the group s8W-" is one more than 32 bits hold,
  // and the LZW bits begin with code 511, which nothing has defined yet. The last two fail by
  // their dictionaries: a filter that is not decoded here, and a 5 where a name belongs.
  for (const char* damaged : {"<< /Filter /ASCIIHexDecode >>|12x4>", "<< /Filter /ASCII85Decode >>|ab{cd~>",
                              "<< /Filter /ASCII85Decode >>|s8W-\"~>", "<< /Filter /LZWDecode >>|\xff\xff\xff\xff",
                              "<< /Filter /JBIG2Decode >>|abc", "<< /Filter [/AHx 5] >>|00>"}) {
    std::string text = damaged;
    Object s;
    std::string dict = text.substr(0, text.find('|'));
    Lexer lexer(dict);
    Parser parser(lexer);
    ASSERT_TRUE(parser.parse(s.value));
    std::string data_part = text.substr(text.find('|') + 1);
    s.data = data_part;
    std::string out, why;
    EXPECT_FALSE(decode_stream(s, out, 1 << 20, &why)) << dict;
    EXPECT_FALSE(why.empty()) << dict;
  }
}

TEST(Strings, LongStringPackedAsAWholeObjectIsKept) {
  for (size_t size : {size_t(127) << 10, size_t(128) << 10, size_t(1) << 20}) {
    for (bool hex : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (hex ? " hex digits" : " bytes"));
      // The token's text includes its brackets, so the comparison below is of size + 2 characters
      // and a string cut short anywhere shows.
      const std::string text = hex ? "<" + std::string(size, 'a') + ">" : "(" + std::string(size, 'j') + ")";
      auto members = kCatalogAndPages;
      members.emplace_back(5, text);
      const std::string file = packed_file(members, "/Filter /FlateDecode", deflate);
      Report doc_report;
      Document doc(file, doc_report);
      doc.open();
      EXPECT_EQ(int_value(doc, 5), text);
    }
  }
}

// Objects parsed from read windows must come out exactly as parsed from the
// whole file, whatever the window's size and wherever its edges fall.
TEST(Document, ObjectsReadThroughWindowsAreTheSameAsFromTheWholeFile) {
  // The objects are chosen to be awkward at a window's edge: a comment holding "]", nested and
  // escaped brackets, a token of 40,000 digits, lengths that are indirect or wrong, a stream
  // without "endstream", broken syntax, and a string that stays open past 300 bytes.
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 % a comment ]\n>>")
      .object(3, "<< /Type /Page /Parent 2 0 R /Contents [5 0 R 6 0 R] /S (a (nested) \\) string) >>")
      .object(4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Big [" + std::string(40000, '1') + " 2] >>")
      .stream(5, "/Filter /FlateDecode", deflate("0 0 m 10 10 l S"))
      .object(6, "<< /Length 8 0 R >>\nstream \t\r\nhello\nendstream")
      .object(7, "<< /Length 500 >>\nstream\r\nrepaired length\r\nendstream")
      .object(8, "5")
      .object(9, "<< /Length 5 >>\nstream\nhello\nenxobj\n10 0 obj\n5")
      .object(10, "[1 2 R (unclosed ] >>")
      .object(11, "12 0")
      .object(12, "<< /S (a (pair) /T 1 >> inside a string that closes past a small window" +
                      std::string(300, '.') + ") >>");
  const std::string file = f.finish("/Root 1 0 R");
  // Stream data must be the very same bytes of file, so its pointers are compared. Token text is
  // compared by content instead, since a token read through a window need not point into file.
  auto same = [](const Object& a, const Object& b) {
    if (a.value.size() != b.value.size() || a.is_stream != b.is_stream || a.unended != b.unended ||
        a.emptied != b.emptied || a.data.data() != b.data.data() || a.data.size() != b.data.size())
      return false;
    for (size_t i = 0; i < a.value.size(); ++i)
      if (a.value[i].kind != b.value[i].kind || a.value[i].text != b.value[i].text || a.value[i].num != b.value[i].num ||
          a.value[i].gen != b.value[i].gen)
        return false;
    return true;
  };
  Report whole_report;
  Document whole(file, whole_report);
  whole.open();
  for (size_t window : {2, 3, 5, 7, 11, 16, 23, 40, 64, 97, 128, 255, 1000, 4096, 4097, int(Document::kWindowSize)}) {
    Report through_report;
    Document through(file, through_report);
    size_t reads = 0;
    // Set before open(), so that finding the table and the trailer goes through the windows as
    // well. The counter is there to show that the callback was really used; without it the test
    // could compare two plain reads.
    through.read_through(
        [&](uint64_t at, char* to, size_t n) {
          ++reads;
          return read_from(file, at, to, n);
        },
        window);
    through.open();
    // All loaded before any is compared, so that a token left pointing
    // into a window that was refilled since shows.
    std::array<Object, 13> a, b;
    std::array<bool, 13> loaded{}, loaded_through{};
    for (uint32_t num = 1; num <= 12; ++num) {
      loaded[num] = whole.load(num, 0, a[num]);
      loaded_through[num] = through.load(num, 0, b[num]);
    }
    for (uint32_t num = 1; num <= 12; ++num) {
      ASSERT_EQ(loaded_through[num], loaded[num]) << "object " << num << ", window " << window;
      // An object that neither document could load counts as equal, because its tokens have no
      // meaning to compare.
      EXPECT_TRUE(!loaded[num] || same(a[num], b[num])) << "object " << num << ", window " << window;
    }
    EXPECT_GT(reads, 0u) << "window " << window;
  }
}

// The point of the windows: small objects come from them, not from the
// mapped bytes, whose page faults cost more than the copy.
TEST(Document, SmallObjectsAreNotReadFromTheWholeFileWhenReadingThroughWindows) {
  PdfFixture f;
  f.one_page("/Contents 4 0 R").stream(4, "", std::string(100000, 'x'));
  const std::string file = f.finish("/Root 1 0 R");
  Report doc_report;
  Document doc(file, doc_report);
  doc.read_through([&](uint64_t at, char* to, size_t n) { return read_from(file, at, to, n); });
  doc.open();
  size_t told = 0;
  // Registered after open(), so that only what the loads below read is counted.
  doc.on_read([&](size_t, size_t) { ++told; });
  Object o;
  for (uint32_t num = 1; num <= 4; ++num) ASSERT_TRUE(doc.load(num, 0, o)) << num;
  // o still holds object 4, the last one loaded. Its size shows that the large stream was located
  // in full although no read was told.
  EXPECT_EQ(o.data.size(), 100000u);
  EXPECT_EQ(told, 0u);
}

TEST(Document, RefusesWhatIsNoPdf) {
  Report doc_report;
  Document doc("just some text\n", doc_report);
  EXPECT_THROW(doc.open(), Damage);
}

}  // namespace

TEST(Strings, LongStringInASmallCompressedObjectStreamIsKeptWithTheOnesAfterIt) {
  const std::string big = "(" + std::string(3 << 20, 'a') + ")";
  // Object 5 starts after the big string and the space that parts the two, hence size + 1. If the
  // lexer gave up on the long string, the next check would lose object 4 and might lose object 5
  // with it.
  const std::string members = "4 0 5 " + std::to_string(big.size() + 1) + " ";
  const std::string objects = big + " (after)";
  const std::string data = deflate(members + objects);
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(3, "<< /Type /ObjStm /N 2 /First " + std::to_string(members.size()) + " /Filter /FlateDecode /Length " +
                  std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  size_t xref = f.text.size();
  f.object(6, xref_stream_body({{0, 0, 0}, {1, unsigned(f.offsets[1]), 0}, {0, 0, 0}, {1, unsigned(f.offsets[3]), 0},
                                {2, 3, 0}, {2, 3, 1}, {1, unsigned(xref), 0}},
                               "/Size 7 /Root 1 0 R"));
  f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  // Keeps the case what it is meant to be: more than 3 MB of string out of a file below 64 KB, so
  // no limit drawn from the file's size alone can be enough for it.
  ASSERT_LT(f.text.size(), 64u << 10);
  Report doc_report;
  Document doc(f.text, doc_report);
  doc.open();
  EXPECT_EQ(int_value(doc, 4).size(), big.size());
  EXPECT_EQ(int_value(doc, 5), "(after)");
}

TEST(Repair, TextInsideStringsCommentsAndStreamsIsNoObject) {
  PdfFixture f;
  f.one_page();
  // The inner brackets are balanced, so the string ends only at the last ")". A scan that ignored
  // strings would see a definition of object 3 in the middle of the title.
  f.object(4, "<< /Title (a note: 3 0 obj (not a page) endobj) >>");
  f.stream(5, "", "3 0 obj (nor this) endobj");
  f.text += "% 3 0 obj (nor this)\n";
  std::string file = f.finish("/Root 1 0 R /Info 4 0 R");
  file.replace(file.rfind("startxref\n") + 10, 1, "9");  // off by far
  Report doc_report;
  Document doc(file, doc_report);
  doc.open();
  ASSERT_TRUE(doc.repaired());
  // The page is a dictionary, while every false definition above would make object 3 a string
  // beginning with "(".
  EXPECT_EQ(int_value(doc, 3), "<<");
  EXPECT_EQ(stream_data(doc, 5), "3 0 obj (nor this) endobj");
}

// An attached PDF stored unfiltered holds objects, an "endstream" and a
// trailer of its own. Read into when the table is rebuilt, they would
// replace the document's: its catalog, its pages and its trailer.
TEST(Repair, AttachedPdfIsDataWhateverItsLengthIsWrittenAs) {
  // The inner file uses the numbers 1 to 5, which the outer one uses too, so an inner object taken
  // for a definition would replace an outer one instead of merely adding to the table.
  PdfFixture inner;
  inner.one_page("/Contents 4 0 R").stream(4, "", "BT ET").object(5, "(inner)");
  const std::string attached = inner.finish("/Root 1 0 R /Info 5 0 R");
  enum Tail { Kept, Astray, CutOff };
  struct Case {
    const char* what;
    std::string length;
    Tail tail;
  } cases[] = {
      {"reference /Length, table rebuilt", "9 0 R", Astray},
      {"reference /Length, file cut before its table and trailer", "9 0 R", CutOff},
      {"direct /Length, table rebuilt", std::to_string(attached.size()), Astray},
      {"reference /Length, table kept", "9 0 R", Kept},
  };
  for (const auto& c : cases) {
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(a.pdf) 6 0 R] >> >> >>");
    f.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    f.object(3, "<< /Type /Page /Parent 2 0 R >>").object(4, "<< /Type /Page /Parent 2 0 R >>");
    f.object(5, "<< /Type /EmbeddedFile /Length " + c.length + " >>\nstream\n" + attached + "\nendstream");
    f.object(6, "<< /Type /Filespec /F (a.pdf) /EF << /F 5 0 R >> >>");
    f.object(8, "<< /Title (outer) >>").object(9, std::to_string(attached.size()));
    std::string file = f.finish("/Root 1 0 R /Info 8 0 R");
    if (c.tail == Astray) file.insert(file.rfind("startxref\n") + 10, "9");  // off by far
    // The last table in the text is the outer one, since the attached file comes earlier. Cutting
    // there leaves the attachment's trailer as the only one in the file.
    if (c.tail == CutOff) file.resize(file.rfind("xref\n0 "));
    Report doc_report;
    Document doc(file, doc_report);
    doc.open();
    EXPECT_EQ(doc.repaired(), c.tail != Kept) << c.what;
    // With its own trailer gone the document has no /Info, so 0 is right; 5 would mean that the
    // attachment's trailer had been used.
    EXPECT_EQ(doc.trailer().info.num, c.tail == CutOff ? 0 : 8) << c.what;
    Object pages;
    ASSERT_TRUE(doc.load(2, 0, pages)) << c.what;
    // The outer page tree counts two pages. This tells it from the attachment's object 2, which
    // belongs to a file with one page.
    EXPECT_EQ(int_at(pages.value, dict_find(pages.value, "Count"), -1), 2) << c.what;
    EXPECT_EQ(stream_data(doc, 5), attached) << c.what;
    EXPECT_EQ(int_value(doc, 4), "<<") << c.what;
  }
}

// A stream's data may hold "5 0 obj 3 endobj" as text, where 5 is the
// stream's own /Length object: that is data, however late it stands, and
// the definition outside, which ends the data at "endstream", gives the
// length, wherever it stands. Nor is any other object "defined" there.
TEST(Repair, ALengthObjectDefinedInsideTheDataItMeasuresIsData) {
  // The real length is 56 bytes. Taking the "3" inside the data for object 5 would cut the stream
  // to "BT ", and object 7 would become "(fake)".
  const std::string data = "BT (Real2) Tj ET\n7 0 obj\n(fake)\nendobj\n5 0 obj\n3\nendobj\n";
  // The real length object is put before the stream and then after it, so that neither "first
  // found" nor "last found" alone gives the right answer in both.
  for (bool length_first : {true, false}) {
    PdfFixture f;
    f.one_page("/Contents 11 0 R").object(7, "(real)");
    if (length_first) f.object(5, std::to_string(data.size()));
    f.object(11, "<< /Length 5 0 R >>\nstream\n" + data + "endstream");
    if (!length_first) f.object(5, std::to_string(data.size()));
    Report doc_report;
    Document doc(f.text, doc_report);  // no table, trailer or startxref
    doc.open();
    EXPECT_TRUE(doc.repaired());
    EXPECT_EQ(int_value(doc, 5), std::to_string(data.size())) << length_first;
    EXPECT_EQ(stream_data(doc, 11), data) << length_first;
    EXPECT_EQ(int_value(doc, 7), "(real)") << length_first;
  }
}

TEST(Repair, UnclosedStringHidesNoLaterObject) {
  // Read strictly, the string opened in object 1 runs on through object 2, and the thousand
  // brackets at the end keep it from closing. The scan must still see object 2 start.
  std::string file = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R /A (open >>\nendobj\n"
                     "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n" + std::string(1000, '(');
  Report doc_report;
  Document doc(file, doc_report);
  doc.open();
  EXPECT_EQ(doc.trailer().root.num, 1);
  EXPECT_EQ(int_value(doc, 2), "<<");

  // Nor does a "(" in damaged bytes between objects that a ")" objects later matches.
  file = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n\x85(\x01\n"
         "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n3 0 obj\n(closes it) )\nendobj\n";
  Report damaged_report;
  Document damaged(file, damaged_report);
  damaged.open();
  EXPECT_EQ(int_value(damaged, 2), "<<");
  // The ")" after this string would match the "(" in the damaged bytes, which would turn objects 2
  // and 3 into the text of one long string.
  EXPECT_EQ(int_value(damaged, 3), "(closes it)");
}

TEST(CrossReference, EntryPointingAstrayIsLookedUpAndTheRestOfTheTableKept) {
  PdfFixture f;
  f.one_page().object(4, "(kept)");
  f.object(5, "(dangling)");  // listed as free by the table below
  std::string file = f.finish("/Root 1 0 R");
  char wrong[16], right[16];
  std::snprintf(right, sizeof right, "%010zu", f.offsets[3]);
  std::snprintf(wrong, sizeof wrong, "%010zu", f.offsets[3] + 2);
  // Object 3's offset is looked up by its ten digits as the table writes them, and moved two bytes
  // on, past the "3 " that begins the object.
  file.replace(file.find(right), 10, wrong);
  // The last entry in use is object 5's. It is made free while its text stays in the file, so a
  // lookup that scans for object 3 also comes across object 5.
  file.replace(file.rfind(" 00000 n \n"), 10, " 65535 f \n");
  Report doc_report;
  Document doc(file, doc_report);
  doc.open();
  EXPECT_FALSE(doc.repaired());
  EXPECT_EQ(int_value(doc, 3), "<<");
  EXPECT_EQ(int_value(doc, 4), "(kept)");
  EXPECT_EQ(int_value(doc, 5), "<missing>");
  // Only object 3 was put right. Object 5 stays free although its definition was there to be
  // found, because a free entry is an answer and not an error.
  EXPECT_EQ(doc.corrected_entries(), 1u);
}

// A file cut short inside its last update keeps that update's objects but
// not its table: the startxref left names the revision before it.
TEST(CrossReference, ObjectsAfterTheLastStartxrefAreAnUpdateWhoseTableWasLost) {
  struct Case {
    const char* what;
    const char* tail;  // after the first revision's %%EOF
    bool rebuilt;
    const char* object_4;
  } cases[] = {
      {"an update without its table", "4 0 obj\n(updated)\nendobj\n5 0 obj\n(added)\nendobj\nxref\n0 1\n", true,
       "(updated)"},
      {"no objects after it", "% a comment 4 0 obj\n", false, "(first)"},
  };
  for (const auto& c : cases) {
    PdfFixture f;
    f.one_page().object(4, "(first)");
    // The tail goes after a complete file, so startxref and the first table still work. Trusting
    // them would give the old object 4 and no object 5.
    std::string file = f.finish("/Root 1 0 R") + c.tail;
    Report doc_report;
    Document doc(file, doc_report);
    doc.open();
    EXPECT_EQ(doc.repaired(), c.rebuilt) << c.what;
    EXPECT_EQ(int_value(doc, 4), c.object_4) << c.what;
    // Object 5 and the message exist only where a rebuild took place.
    if (!c.rebuilt) continue;
    EXPECT_EQ(int_value(doc, 5), "(added)") << c.what;
    ASSERT_FALSE(doc_report.lines().empty()) << c.what;
    EXPECT_EQ(doc_report.lines()[0].find("the file holds objects after its last startxref"), 0u) << c.what;
  }
}

TEST(CrossReference, InUseEntryAtOffsetZeroIsFree) {
  PdfFixture f;
  f.one_page().object(4, "(four)");
  std::string file = f.finish("/Root 1 0 R");
  file.replace(file.find("0000000000 65535 f"), 18, "0000000000 00000 n");  // object 0
  // rfind gives the place after the last entry's offset, so ten characters back is where that
  // offset begins. Offset 0 is the file's header, where no object can start.
  file.replace(file.rfind(" 00000 n \n") - 10, 10, "0000000000");          // object 4
  Report doc_report;
  Document doc(file, doc_report);
  doc.open();
  EXPECT_FALSE(doc.repaired());
  EXPECT_EQ(int_value(doc, 4), "<missing>");
  EXPECT_EQ(doc.corrected_entries(), 0u) << "no scan for it";
}

// A table whose one section says "1 N" over object 0's entry: the image
// that is object 1 would be taken for free and lost from its page.
TEST(CrossReference, SectionNumberedFromOneOverObjectZerosEntryIsReadFromZero) {
  struct Case {
    const char* what;
    bool holds_object_zero;  // the section's first entry is object 0's
    const char* object_one;
  } cases[] = {
      {"misnumbered", true, "(image)"},
      {"truly from 1, object 1 free", false, "<missing>"},
  };
  for (const auto& c : cases) {
    PdfFixture f;
    f.object(1, "(image)");
    f.object(2, "<< /Type /Catalog /Pages 3 0 R >>");
    f.object(3, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    f.object(4, "<< /Type /Page /Parent 3 0 R /Resources << /XObject << /Im1 1 0 R >> >> >>");
    std::string file = f.finish("/Root 2 0 R");
    if (c.holds_object_zero) {
      // The five entries are for objects 0 to 4. Numbered from 1, each would be taken for the next
      // object, and object 0's free entry would hide object 1.
      file.replace(file.find("xref\n0 5"), 8, "xref\n1 5");
    } else {
      // Object 1's entry made free and object 0's dropped: "1 4" from object 1 on.
      size_t zero = file.find("0000000000 65535 f");
      // Removes object 0's whole entry of 20 bytes, after which the same position is the start of
      // object 1's entry. The header edit that follows changes no length, so the position still
      // holds when that entry is made free.
      file.erase(zero, 20);
      file.replace(file.find("xref\n0 5"), 8, "xref\n1 4");
      file.replace(zero, 18, "0000000000 65535 f");
      file.replace(file.rfind("startxref\n") + 10, std::string::npos,
                   std::to_string(file.find("xref\n1 4")) + "\n%%EOF\n");
    }
    Report doc_report;
    Document doc(file, doc_report);
    doc.open();
    EXPECT_FALSE(doc.repaired()) << c.what;
    EXPECT_EQ(int_value(doc, 1), c.object_one) << c.what;
    EXPECT_EQ(int_value(doc, 4), "<<") << c.what;
    // Reading the section from 0 is told in one line. A section that truly starts at 1 must
    // neither be shifted nor mentioned.
    EXPECT_EQ(doc_report.lines().size(), c.holds_object_zero ? 1u : 0u) << c.what;
  }
}

TEST(Document, MisspeltOrMissingHeaderIsAcceptedWhenTheBodyHoldsACatalog) {
  PdfFixture f;
  f.one_page();
  // The fixture's own header, "%PDF-1.4" and a line feed, takes the nine bytes dropped here.
  const std::string body = f.finish("/Root 1 0 R").substr(9);
  struct Case {
    std::string header;
    int minor;
  } cases[] = {{"%PDF1.6\n", 6}, {"%PDF.1.5\n", 5}, {"%1.3\n", 3}, {"", 4}, {"%%\n", 4}};
  // The minor version is taken from a misspelt header as long as its digits are there. With no
  // version to read, 4 is the default.
  for (const auto& c : cases) {
    std::string file = c.header + body;
    Report doc_report;
    Document doc(file, doc_report);
    ASSERT_NO_THROW(doc.open()) << c.header;
    EXPECT_EQ(doc.trailer().root.num, 1) << c.header;
    EXPECT_EQ(int_value(doc, 3), "<<") << c.header;
    EXPECT_EQ(doc.header_minor(), c.minor) << c.header;
  }
  Report objects_without_catalog_report;
  Document objects_without_catalog("1 0 obj\n<< /Type /Font >>\nendobj\n", objects_without_catalog_report);
  // An object alone does not make the text a PDF: without a header there must be a catalog too.
  EXPECT_THROW(objects_without_catalog.open(), Damage);
}

TEST(Document, OnlyTheTrailerInForceSaysWhetherTheFileIsEncrypted) {
  struct Case {
    const char* newest;
    const char* older;
    bool encrypted;
  } cases[] = {
      {"/Encrypt 4 0 R", "", true},
      {"/Encrypt << /Filter /Standard >>", "", true},
      {"", "/Encrypt 4 0 R", false},
      {"/Encrypt null", "/Encrypt 4 0 R", false},
      // Named but found nowhere: refused, never copied as if clear.
      {"/Encrypt 9 0 R", "", true},
  };
  for (const auto& c : cases) {
    PdfFixture f;
    f.one_page().object(4, "<< /Filter /Standard /V 1 >>");
    std::string first = f.finish(std::string("/Root 1 0 R ") + c.older);
    std::string prev = std::to_string(first.rfind("xref\n0"));
    // Written after the first finish(), so this belongs to an update whose trailer is the newest
    // and reaches the older one through /Prev.
    f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string file = f.finish(std::string("/Root 1 0 R ") + c.newest, prev);
    Report doc_report;
    Document doc(file, doc_report);
    // The fixture's /Encrypt is no real one: a file taken as encrypted is
    // refused when its keys are worked out.
    bool encrypted = true;
    // If open() throws Refused, encrypted keeps its starting value of true, because a refusal here
    // means that the file was taken as encrypted. If it returns, the trailer gives the answer.
    try {
      doc.open();
      encrypted = doc.trailer().encrypted;
    } catch (const Refused&) {
    }
    EXPECT_FALSE(doc.repaired()) << c.newest;
    EXPECT_EQ(encrypted, c.encrypted) << c.newest << " over " << c.older;
  }
}

TEST(CrossReference, MalformedEntryReadAsAHugeSectionLeadsToRepair) {
  PdfFixture f;
  f.one_page();
  std::string file = f.finish("/Root 1 0 R");
  // As in a fuzzed file: the table claims two entries, the third line reads
  // as the start of a section for object 4294967296.
  size_t third = file.find(" n \n", file.find("xref\n0 ")) + 4;
  // third was found first and is still right, as this edit keeps the length. It is the place after
  // object 1's entry, where the table now claims to end and a new section header may stand.
  file.replace(file.find("xref\n0 4"), 8, "xref\n0 2");
  // 4294967296 is 2^32, one more than a 32-bit object number can hold. Cut to 32 bits it would
  // read as 0 and the two entries that follow would be given to objects 0 and 1.
  file.replace(third, 0, "00000004294967296 2\n");
  Report doc_report;
  Document doc(file, doc_report);
  doc.open();
  EXPECT_TRUE(doc.repaired());
  EXPECT_EQ(int_value(doc, 2), "<<");
  EXPECT_EQ(int_value(doc, 3), "<<");
}

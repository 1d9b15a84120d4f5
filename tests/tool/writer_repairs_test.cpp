// Repairs to the syntax of objects and to the extent and data of streams:
// each told with the object it was made in, and what can be read kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "contents.h"
#include "copy_fixture.h"
#include "encoders.h"
#include "filters.h"
#include "pdf_fixture.h"

using namespace quorvel;

using ObjectRepairTest = CopyTest;

TEST_F(ObjectRepairTest, UnreadableObjectIsWrittenAsNullWithAWarning) {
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
TEST_F(ObjectRepairTest, StreamLengthRepairsAreTold) {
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
    Opened copy(out);
    EXPECT_EQ(page_content(copy), c.data) << c.stream;
  }
}

// A file cut inside the endstream after its last stream: the cut word is
// no data, and the warning says where the file ends.
TEST_F(ObjectRepairTest, FileCutInsideEndstreamKeepsTheDataItsLengthSays) {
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
    Opened copy(out);
    EXPECT_EQ(page_content(copy), "BT ET");
  }
}

// The parser's own repairs are told with the object they were made in, and
// a string with an unbalanced "(" keeps the keys after it.
TEST_F(ObjectRepairTest, SyntaxRepairsAreToldAndWhatFollowsAnUnbalancedStringIsKept) {
  PdfFixture f;
  f.one_page("/Annots [4 0 R]");
  f.object(4, "<< /Subtype /Text /Contents (one ( two) /NM (kept) >>");
  Report report;
  std::string out = rewrite(f.finish("/Root 1 0 R"), nullptr, &report);
  ASSERT_EQ(report.lines().size(), 1u);
  EXPECT_EQ(report.lines()[0],
            "object 4: damaged syntax read with a string whose \"(\" never closes ended at its first \")\"");
  EXPECT_NE(out.find("/Contents(one \\( two)/NM(kept)"), std::string::npos) << out;
  Opened copy(out);
  EXPECT_FALSE(copy->repaired());
  Report again;
  rewrite(out, nullptr, &again);
  EXPECT_EQ(again.total(), 0u) << "the copy's string is balanced";
}

// With the table sound, a string that closes only inside the next object
// the table lists has run past its own end, and is still cut there; one
// holding "endobj 9 0 obj" where the table places nothing is text (see the
// look-alike tests).
TEST_F(ObjectRepairTest, AStringClosingInsideTheNextListedObjectIsCut) {
  PdfFixture f;
  f.one_page().object(4, "<< /Title (one (two) /Author (kept) >>").object(5, "(x))");
  Report report;
  std::string out = rewrite(f.finish("/Root 1 0 R /Info 4 0 R"), nullptr, &report);
  ASSERT_EQ(report.lines().size(), 1u);
  EXPECT_EQ(report.lines()[0],
            "object 4: damaged syntax read with a string whose \"(\" never closes ended at its first \")\"");
  EXPECT_NE(out.find("/Title(one \\(two)/Author(kept)"), std::string::npos) << out;
}

// A string that never closes in the object just before the table runs into
// the table: the "endobj" before the section the reader read, or before the
// startxref naming it, still ends the object (see the look-alike tests for
// the same words written in a string).
TEST_F(ObjectRepairTest, AStringRunningIntoTheTableIsCutAtItsObjectsEnd) {
  // Read on past that "endobj", the string would never close.
  const std::string warning =
      "object 4: damaged syntax read with a string whose \"(\" never closes ended at its first \")\"";
  PdfFixture t;
  t.one_page().object(4, "<< /Title (open /Author (kept) >>");
  PdfFixture x;
  x.text = "%PDF-1.5\n";
  x.one_page();
  const size_t xref = x.text.size();
  x.object(5, xref_stream_body({{0, 0, 0}, {1, unsigned(x.offsets[1]), 0}, {1, unsigned(x.offsets[2]), 0},
                                {1, unsigned(x.offsets[3]), 0}, {1, unsigned(xref + 400), 0}, {1, unsigned(xref), 0}},
                               "/Size 6 /Root 1 0 R /Info 4 0 R"));
  // Object 4 follows the stream, at the offset its row gives.
  ASSERT_LT(x.text.size(), xref + 400);
  x.text.resize(xref + 400, ' ');
  x.object(4, "<< /Title (open /Author (kept) >>");
  x.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  for (const std::string& file : {t.finish("/Root 1 0 R /Info 4 0 R"), x.text}) {
    Report report;
    const std::string out = rewrite(file, nullptr, &report);
    EXPECT_EQ(report.lines(), std::vector<std::string>{warning});
    EXPECT_EQ(page_widths(out), std::vector<std::string>{"612"});
  }
}

// What reading an object found damaged travels with the object: told once
// the copy holds it, and not at all when nothing uses it, since damage the
// copy does not hold is no loss of the copy.
TEST_F(ObjectRepairTest, DamageToAnObjectNothingUsesIsNoLossOfTheCopy) {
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
TEST_F(ObjectRepairTest, DamagedContentStreamsKeepTheirReadablePart) {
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
    Opened copy(out);
    Object obj;
    size_t whole = 0;
    for (uint32_t n = 1; n < copy->table_size(); ++n) {
      if (!copy->load(n, 0, obj) || !obj.is_stream || dict_find(obj.value, "Width") != npos) continue;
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
TEST_F(ObjectRepairTest, PageWithAStrayDictionaryOpenerIsKept) {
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
  Opened copy(out);
  EXPECT_EQ(page_content(copy), kContent);
}

// What a page names as content but is none is not copied as content: a
// stream of the file's structure (its cross-reference stream, here damaged
// and running to the end of the file, or an object stream) is written
// empty; the catalog, a node of the tree or the page itself is left out of
// /Contents. Content whose predictor rows cannot decode is damaged, as
// other content. Each copy is read as readers read it: every item of
// /Contents a stream, each stream decoding whole.
TEST_F(ObjectRepairTest, WhatAPageNamesAsContentButIsNoneIsNotCopiedAsContent) {
  const std::string text = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET\n";
  std::string rows;
  for (int i = 0; i < 8; ++i) rows += std::string(1, '\0') + text.substr(i * 4, 4) + "    ";
  const std::string xref_data = deflate(png_up_rows({{0, 0, 255}, {1, 9, 0}, {1, 60, 0}, {1, 200, 0}}));
  const std::string xref_dict = "/Type /XRef /Size 7 /Root 1 0 R /W [1 2 1] /Filter /FlateDecode "
                                "/DecodeParms << /Predictor 12 /Columns 4 >>";
  const struct {
    const char* what;
    std::string contents;  // what the page's /Contents names
    std::string told;      // the one warning, "" for none
    bool content_kept;     // object 4, the page's content, is in the copy as stored
  } cases[] = {
      {"a damaged cross-reference stream", "6 0 R",
       "object 6: a cross-reference stream named as content, which it cannot be; written as an empty content stream",
       false},
      {"an object stream", "5 0 R",
       "object 5: an object stream named as content, which it cannot be; written as an empty content stream", false},
      {"the catalog", "[4 0 R 1 0 R]", "object 3: content stream 1 0 R is the catalog, no content stream; left out",
       true},
      {"a node of the page tree", "[2 0 R 4 0 R]",
       "object 3: content stream 2 0 R is a node of the page tree, no content stream; left out", true},
      {"the page itself", "[4 0 R 3 0 R]", "object 3: content stream 3 0 R is the page itself, no content stream; left out",
       true},
      {"content whose predictor rows cannot decode", "7 0 R",
       "object 7: content stream damaged from its start; nothing of it is readable, written empty", false},
      // Look-alikes, left alone.
      {"content with a predictor that decodes", "8 0 R", "", false},
      {"content with a /Type, beside an unnamed cross-reference stream", "4 0 R", "", true},
      {"content typed as a cross-reference stream, without the keys one is read by", "10 0 R", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFixture f;
    f.one_page("/Contents " + c.contents);
    f.stream(4, "/Type /Content", text);
    f.object(5, object_stream({{9, "<< /Kind /Member >>"}}));
    f.stream(7, "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 500 >>", deflate(rows));
    f.stream(8, "/Filter /FlateDecode /DecodeParms << /Predictor 10 /Columns 8 >>", deflate(rows));
    f.stream(10, "/Type /XRef /N 2", text);
    std::string file = f.finish("/Root 1 0 R");
    // The cross-reference stream after the table, cut by the end of the file.
    file += "6 0 obj\n<< " + xref_dict + " /Length " + std::to_string(xref_data.size()) + " >>\nstream\n" +
            xref_data.substr(0, xref_data.size() / 2);
    Report report;
    const std::string out = rewrite(file, nullptr, &report);
    std::vector<std::string> told;
    for (const std::string& line : report.lines())
      if (line.find("content") != std::string::npos) told.push_back(line);
    EXPECT_EQ(told, c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
    EXPECT_EQ(out.find(xref_data.substr(0, xref_data.size() / 2)), std::string::npos);
    EXPECT_EQ(out.find(text) != std::string::npos, c.content_kept);
    Opened copy(out);
    const auto pages = copy.pages();
    ASSERT_EQ(pages.size(), 1u);
    const auto kids = copy.value(pages[0], "Kids");
    ASSERT_GE(kids.size(), 2u);
    size_t streams = 0;
    for (const Token& t : copy.value(kids[1], "Contents")) {
      if (t.kind != Tok::Ref) continue;
      const Object* stream = copy.object(t);
      ASSERT_TRUE(stream && stream->is_stream) << t.text;
      std::string decoded;
      EXPECT_EQ(decode_readable(*stream, decoded, 1 << 20), Readable::Whole) << t.text;
      ++streams;
    }
    EXPECT_GE(streams, 1u);
  }
}

// An object whose text ends inside its value, at the end of the file or of
// its object stream, keeps what was read and is told as cut short; one that
// ends whole just there, with or without endobj, is not.
TEST_F(ObjectRepairTest, ObjectCutShortByTheEndOfItsTextIsTold) {
  const std::string cut = "object 4: cut short by the end of the file; its remaining entries are lost";
  struct Case {
    const char* tail;
    bool told;
  } cases[] = {
      {"4 0 obj\n<< /Type /Font /Subtype /Type1 /BaseF", true},
      {"4 0 obj\n<< /Type /Font /Subtype /Type1 /Widths [1 2", true},
      {"4 0 obj\n", true},
      {"4 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj", false},
      {"4 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    PdfFixture f;
    f.one_page("/Resources << /Font << /F1 4 0 R >> >>");
    f.text += c.tail;
    Report report;
    Summary summary;
    rewrite(f.text, &summary, &report);
    const auto& lines = report.lines();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), cut) != lines.end(), c.told);
    EXPECT_EQ(report.lost_content(), c.told);
    EXPECT_EQ(summary.repairs, c.told ? 2u : 1u) << "the rebuilt table, and the cut";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("syntax") != l.npos; }),
              0) << "the key the cut left without a value is part of the cut";
  }
  // The last member of an object stream, and one whose member ends exactly
  // at its end.
  for (const bool whole : {false, true}) {
    PdfFixture f;
    f.text = "%PDF-1.5\n";
    f.one_page("/Resources << /Font << /F1 4 0 R >> >>");
    std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    if (!whole) font.resize(font.find(" /BaseFont"));
    std::string head = "4 0 ", data = deflate(head + font);
    f.object(5, "<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " + std::to_string(data.size()) +
                    " >>\nstream\n" + data + "\nendstream");
    const size_t xref = f.text.size();
    f.object(6, xref_stream_body({{0, 0, 0}, {1, unsigned(f.offsets[1]), 0}, {1, unsigned(f.offsets[2]), 0},
                                  {1, unsigned(f.offsets[3]), 0}, {2, 5, 0}, {1, unsigned(f.offsets[5]), 0},
                                  {1, unsigned(xref), 0}},
                                 "/Size 7 /Root 1 0 R"));
    f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    Report report;
    rewrite(f.text, nullptr, &report);
    EXPECT_EQ(report.lines(), whole ? std::vector<std::string>{}
                                    : std::vector<std::string>{"object 4: cut short by the end of its object stream; "
                                                               "its remaining entries are lost"});
  }
}

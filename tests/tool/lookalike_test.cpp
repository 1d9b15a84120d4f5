// Valid files that look most like the damage a repair rule mends, one for
// each rule whose look-alike no other test copies: each is copied with no
// warning, nothing summed up, its pages in order and what it holds kept.
// docs/repairs.md names the rule each stands beside.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "copy_fixture.h"
#include "encoders.h"
#include "pdf_fixture.h"

using namespace quorvel;

namespace {

struct Input {
  std::string file;
  std::string content;  // the first page's content stream as the copy must hold it
  bool has_content = false;
};

struct Lookalike {
  const char* rule;  // the repair it must not set off
  std::function<Input()> make;
  std::vector<std::string> widths;  // the copy's pages in order, each by its /MediaBox width
  std::vector<std::string> kept;    // text the copy must hold
  ContentChecks checks = ContentChecks::WhereDamaged;
};

std::string page(int parent, int width, const std::string& extra = "") {
  return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 " + std::to_string(width) +
         " 792] " + extra + " >>";
}

// One page whose content is stream 4, stored under filters as data, which
// the copy must hold byte for byte.
Input one_page_with_content(const std::string& filters, const std::string& data) {
  PdfFixture f;
  f.one_page("/Contents 4 0 R").stream(4, filters, data);
  return {f.finish("/Root 1 0 R"), data, true};
}

// A table of the sections given ({first, count}), each entry in use where
// the fixture defines the object and free elsewhere.
std::string finish_with_sections(PdfFixture& f, const std::vector<std::pair<int, int>>& sections,
                                 const std::string& trailer_entries) {
  const size_t xref = f.text.size();
  f.text += "xref\n";
  int size = 0;
  for (auto [first, count] : sections) {
    f.text += std::to_string(first) + " " + std::to_string(count) + "\n";
    for (int n = first; n < first + count; ++n) {
      char line[32];
      auto it = f.offsets.find(n);
      if (it == f.offsets.end() || n == 0) std::snprintf(line, sizeof line, "%010d 65535 f \n", 0);
      else std::snprintf(line, sizeof line, "%010zu 00000 n \n", it->second);
      f.text += line;
    }
    size = std::max(size, first + count);
  }
  f.text += "trailer\n<< /Size " + std::to_string(size) + " " + trailer_entries + " >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
  return f.text;
}

// Objects 1 to 3 and 8 (a bare number, stream 4's /Length) packed in object
// stream 6, whose header lists them out of the order of their offsets, on
// lines of their own, with blanks before /First; stream 4's data holds the
// words that end streams and objects.
Input packed_with_an_unordered_header() {
  const std::string data = "q\n(endstream\nendobj) Tj\nQ";
  const std::vector<std::pair<int, std::string>> members = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, page(2, 612, "/Contents 4 0 R")},
      {8, std::to_string(data.size())}};
  std::string body;
  std::vector<size_t> at;
  for (const auto& m : members) {
    at.push_back(body.size());
    body += m.second + "\n";
  }
  // Listed 8, 3, 1, 2: each member's index in the header is its place here.
  const std::string header = "8 " + std::to_string(at[3]) + "\n3 " + std::to_string(at[2]) + "\n1 " +
                             std::to_string(at[0]) + "\n2 " + std::to_string(at[1]) + "\n   ";
  const std::string packed = deflate(header + body);
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  f.object(4, "<< /Length 8 0 R >>\nstream\n" + data + "\nendstream");
  f.object(6, "<< /Type /ObjStm /N 4 /First " + std::to_string(header.size()) + " /Filter /FlateDecode /Length " +
                  std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream");
  const size_t xref = f.text.size();
  f.object(7, xref_stream_body({{0, 0, 0}, {2, 6, 2}, {2, 6, 3}, {2, 6, 1}, {1, unsigned(f.offsets[4]), 0},
                                {0, 0, 0}, {1, unsigned(f.offsets[6]), 0}, {1, unsigned(xref), 0}, {2, 6, 0}},
                               "/Size 9 /Root 1 0 R"));
  f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return {f.text, data, true};
}

// Three levels: the root lists a node of two pages, an empty node and a
// page; the counts are the leaves below each node.
Input three_levels_with_an_empty_node() {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R 6 0 R 7 0 R] /Count 3 >>");
  f.object(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>");
  f.object(4, page(3, 100));
  f.object(5, page(3, 200));
  f.object(6, "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>");
  f.object(7, page(2, 300));
  return {f.finish("/Root 1 0 R"), ""};
}

// Two pages in the tree and a page template outside it, named in the
// catalog's /Names, as forms that spawn pages have.
Input template_outside_the_tree(bool tree_empty) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /Names << /Templates << /Names [(t) 5 0 R] >> >> >>");
  f.object(2, tree_empty ? "<< /Type /Pages /Kids [] /Count 0 >>" : "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  if (!tree_empty) {
    f.object(3, page(2, 100));
    f.object(4, page(2, 200));
  }
  f.object(5, "<< /Type /Page /MediaBox [0 0 999 792] >>");
  return {f.finish("/Root 1 0 R"), ""};
}

// An annotation that a later update deletes (its entry made free) while
// the page still names it: a reference to a free object is null.
Input reference_to_a_deleted_object(const std::string& trailer_entries = "") {
  PdfFixture f;
  f.one_page("/Annots [4 0 R]").object(4, "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] >>");
  const std::string first = f.finish("/Root 1 0 R " + trailer_entries);
  const size_t prev = first.rfind("xref\n0");
  const size_t xref = f.text.size();
  f.text += "xref\n0 1\n0000000004 65535 f \n4 1\n0000000000 00001 f \ntrailer\n<< /Size 5 /Root 1 0 R " +
            trailer_entries + " /Prev " + std::to_string(prev) + " >>\nstartxref\n" + std::to_string(xref) +
            "\n%%EOF\n";
  return {f.text, ""};
}

// An AES-256 dictionary that the empty password opens; its key needs no /ID.
const char kAes256Dict[] =
    "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /Filter /Standard /Length 256 "
    "/O <a0faa7e8c54d50fcfd98d04156a1c6c54e40cc887e61b3166f88d9bc6fc5c8d07ce20ad769fdd340b34a9f9deeff52de> "
    "/OE <31e6d949a6101fd94fe12dc9440aa902bc3588a90cc8a6957ee4de876a4a6f27> /P -4 "
    "/Perms <6789de6bbb0538c55a9d491d448bc6a8> /R 6 /StmF /StdCF /StrF /StdCF "
    "/U <cee87fa7e1bc8d60dd43a588207be1addf3422c4345496ad9b9885386f3de4324a9ef6a9743a17a03250f202aef217f3> "
    "/UE <e84446167877aef5211e75d732d3a1dc85257c12710d0420c94b4f56c954ccd8> /V 5 >>";

const Lookalike kLookalikes[] = {
    {"table rebuilt: a table of sections with a gap, the number between them never used",
     [] {
       PdfFixture f;
       f.one_page().object(5, "<< /Title (five) >>");
       return Input{finish_with_sections(f, {{0, 4}, {5, 1}}, "/Root 1 0 R /Info 5 0 R"), ""};
     },
     {"612"}, {"(five)"}},
    {"objects after the last startxref: blank lines, a comment and padding after %%EOF",
     [] {
       PdfFixture f;
       f.one_page();
       return Input{f.finish("/Root 1 0 R") + "\r\n\r\n% 4 0 obj in a comment\n" + std::string(4, '\0'), ""};
     },
     {"612"}},
    {"file cut short: a file that ends at %%EOF without an end of line",
     [] {
       PdfFixture f;
       f.one_page();
       std::string file = f.finish("/Root 1 0 R");
       file.pop_back();
       return Input{file, ""};
     },
     {"612"}},
    {"header: %PDF-1.7 and a comment of high bytes; the copy keeps the version",
     [] {
       PdfFixture f;
       f.text = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
       f.one_page();
       return Input{f.finish("/Root 1 0 R"), ""};
     },
     {"612"}, {"%PDF-1.7"}},
    {"entry pointing astray: object headers spread over lines, with a comment between their words",
     [] {
       PdfFixture f;
       f.one_page();
       std::string file = f.finish("/Root 1 0 R");
       // The same number of bytes, so the table's offsets still hold.
       file.replace(f.offsets[2], 8, "2\n0%\nobj");
       file.replace(f.offsets[3], 8, "3\r\n0\tobj");
       return Input{file, ""};
     },
     {"612"}},
    {"other generation in the table: a page whose number was reused, generation 1 everywhere",
     [] {
       PdfFixture f;
       f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
       f.object(2, "<< /Type /Pages /Kids [3 1 R] /Count 1 >>");
       f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 792] >>", 1);
       std::string file = f.finish("/Root 1 0 R");
       char entry[32];
       std::snprintf(entry, sizeof entry, "%010zu 00000 n", f.offsets[3]);
       file.replace(file.find(entry) + 11, 5, "00001");
       return Input{file, ""};
     },
     {"500"}},
    {"stream /Length wrong: data holding endstream and endobj, its direct /Length right",
     [] { return one_page_with_content("", "q\n(endstream\nendobj\n9 0 obj) Tj\nQ"); },
     {"612"}},
    {"stream /Length wrong: data ending in a CR that its /Length counts",
     [] { return one_page_with_content("", "q Q\r"); }, {"612"}},
    {"object stream damaged, /Length unreadable: a packed header out of order, a packed /Length",
     packed_with_an_unordered_header, {"612"}},
    {"damaged syntax: keys alike but for case, an empty name, an empty hex string, nested and escaped parentheses",
     [] {
       PdfFixture f;
       f.one_page().object(4, "<< /Author (a) /author (b) / (empty name) /Id <>/Note (one (two) \\) three) "
                              "/Pct (100%) % a comment holding ( and <<\n/Odd <4> /Rect [-.5 +3 4. 0.0] >>");
       return Input{f.finish("/Root 1 0 R /Info 4 0 R"), ""};
     },
     {"612"}, {"/Author(a)", "/author(b)", "/(empty name)", "/Id<>", "(one (two) \\) three)", "(100%)", "/Odd<4>"}},
    {"content stream damaged: ASCIIHex content in lower case, spread over lines, an odd last digit",
     [] { return one_page_with_content("/Filter /ASCIIHexDecode", "0a 71 20\n51 2>"); },
     {"612"}},
    {"content stream damaged: ASCII85 content with a zero group and a short last group",
     [] {
       const std::string data = ascii85(std::string("BT") + std::string(4, '\0') + " ET\n");
       return one_page_with_content("/Filter /ASCII85Decode", data);
     },
     {"612"}},
    {"content stream damaged: RunLength content",
     [] {
       const std::string data = run_length(std::string(kContent) + "           ");
       return one_page_with_content("/Filter /RunLengthDecode", data);
     },
     {"612"}},
    {"content stream damaged: LZW content",
     [] {
       const std::string data = lzw(std::string(kContent) + " " + kContent);
       return one_page_with_content("/Filter /LZWDecode", data);
     },
     {"612"}},
    {"content stream damaged: ASCIIHex over Flate",
     [] {
       const std::string data = ascii_hex(deflate(kContent));
       return one_page_with_content("/Filter [/ASCIIHexDecode /FlateDecode]", data);
     },
     {"612"}},
    {"content stream damaged, every stream checked: Flate content whose /Length takes in an end of line",
     [] {
       const std::string data = deflate(kContent) + "\r\n";
       return one_page_with_content("/Filter /FlateDecode", data);
     },
     {"612"}, {}, ContentChecks::Always},
    {"/Count corrected, kid without /Kids taken for a page: three levels and an empty node",
     three_levels_with_an_empty_node, {"100", "200", "300"}},
    {"/Count corrected: a /Count given as a reference to a number",
     [] {
       PdfFixture f;
       f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
       f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 4 0 R >>");
       f.object(3, page(2, 300));
       f.object(4, "1");
       return Input{f.finish("/Root 1 0 R"), ""};
     },
     {"300"}},
    {"table rebuilt: table rows ending in CR LF, and in CR after a blank",
     [] {
       PdfFixture f;
       f.one_page();
       std::string file = f.finish("/Root 1 0 R");
       const size_t rows = file.rfind("xref\n0");
       for (size_t at = file.find(" n \n", rows); at != std::string::npos; at = file.find(" n \n", at))
         file.replace(at, 4, " n\r\n");
       file.replace(file.find(" f \n", rows), 4, " f \r");
       return Input{file, ""};
     },
     {"612"}},
    {"encrypted file without /ID: an AES-256 file with its /ID",
     [] {
       PdfFixture f;
       f.one_page().object(5, kAes256Dict);
       return Input{f.finish("/Root 1 0 R /Encrypt 5 0 R /ID [<31415926535897932384626433832795> "
                             "<31415926535897932384626433832795>]"),
                    ""};
     },
     {"612"}, {"/ID [<31415926535897932384626433832795>"}},
    {"page typed anew, node with /Kids: types spelt with #xx, /Kids inside a page's values",
     [] {
       PdfFixture f;
       f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
       f.object(2, "<< /Typ#65 /P#61ges /Kids [3 0 R] /Count 1 >>");
       f.object(3, "<< /T#79pe /Pag#65 /Parent 2 0 R /MediaBox [0 0 400 792] /PieceInfo << /Kids [] >> >>");
       return Input{f.finish("/Root 1 0 R"), ""};
     },
     {"400"}},
    {"content stream missing: /Contents naming a stream of generation 1, and an empty /Contents",
     [] {
       PdfFixture f;
       f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
       f.object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
       f.object(3, page(2, 100, "/Contents [4 1 R]"));
       f.object(4, "<< /Length 3 >>\nstream\nq Q\nendstream", 1);
       f.object(5, page(2, 200, "/Contents []"));
       std::string file = f.finish("/Root 1 0 R");
       char entry[32];
       std::snprintf(entry, sizeof entry, "%010zu 00000 n", f.offsets[4]);
       file.replace(file.find(entry) + 11, 5, "00001");
       return Input{file, ""};
     },
     {"100", "200"}, {"q Q"}},
    {"page listed more than once: two pages sharing one content stream and one resources dictionary",
     [] {
       PdfFixture f;
       f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
       f.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
       f.object(3, page(2, 100, "/Contents 5 0 R /Resources 6 0 R"));
       f.object(4, page(2, 200, "/Contents 5 0 R /Resources 6 0 R"));
       f.stream(5, "", kContent);
       f.object(6, "<< /ProcSet [/PDF] >>");
       return Input{f.finish("/Root 1 0 R"), ""};
     },
     {"100", "200"}},
    {"document without pages: an empty page tree, and no page anywhere in the file",
     [] {
       PdfFixture f;
       f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
       f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
       return Input{f.finish("/Root 1 0 R"), ""};
     },
     {}},
    {"tree rebuilt from the pages in the file: a page template outside the tree",
     [] { return template_outside_the_tree(false); }, {"100", "200"}, {"999"}},
    // A string holding "endobj" and an object's start where the table places none.
    {"damaged syntax, a string that never closes: a string holding endobj and an object's start",
     [] {
       PdfFixture f;
       f.one_page().object(4, "<< /Title (one endobj\n9 0 obj two) >>");
       return Input{f.finish("/Root 1 0 R /Info 4 0 R"), ""};
     },
     {"612"}, {"9 0 obj two)"}},
    // A string holding "endobj" and then words a table starts with; the copy
    // spells "endobj" in strings with an escape, the same text.
    {"damaged syntax, a string that never closes: a string holding the words endobj trailer",
     [] {
       PdfFixture f;
       f.one_page().object(4, "<< /Title (see endobj trailer) >>");
       return Input{f.finish("/Root 1 0 R /Info 4 0 R"), ""};
     },
     {"612"}, {"(see end\\157bj trailer)"}},
    // The words that follow an object's last "endobj" where a section of
    // the file's table, its startxref or its %%EOF comes next.
    {"damaged syntax, a string that never closes: a string holding the words endobj xref",
     [] {
       PdfFixture f;
       f.one_page().object(4, "<< /Title (see endobj xref here) /Author (Kept) >>");
       return Input{f.finish("/Root 1 0 R /Info 4 0 R"), ""};
     },
     {"612"}, {"(see end\\157bj xref here)", "(Kept)"}},
    {"damaged syntax, a string that never closes: a string holding the words endobj startxref",
     [] {
       PdfFixture f;
       f.one_page().object(4, "<< /Title (see endobj startxref 9 %%EOF) /Author (Kept) >>");
       return Input{f.finish("/Root 1 0 R /Info 4 0 R"), ""};
     },
     {"612"}, {"(see end\\157bj startxref 9 %%EOF)", "(Kept)"}},
    {"damaged syntax, a string that never closes: a string holding the words endobj %%EOF",
     [] {
       PdfFixture f;
       f.one_page().object(4, "<< /Title (see endobj %%EOF here) /Author (Kept) >>");
       return Input{f.finish("/Root 1 0 R /Info 4 0 R"), ""};
     },
     {"612"}, {"(see end\\157bj %%EOF here)", "(Kept)"}},
    {"damaged syntax, a string that never closes: a page's private data holding endobj xref",
     [] {
       PdfFixture f;
       f.one_page("/PieceInfo << /App << /Private (see endobj xref here) /LastModified (D:2020) >> >>");
       return Input{f.finish("/Root 1 0 R"), ""};
     },
     {"612"}, {"(see end\\157bj xref here)", "(D:2020)"}},
    // Its packed sibling: the same string in a member of an object stream.
    {"damaged syntax, a string that never closes: a packed string holding endobj and an object's start",
     [] {
       PdfFixture f;
       f.text = "%PDF-1.5\n";
       f.object(6, object_stream({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
                                  {4, "<< /Title (one endobj\n9 0 obj two) >>"}}));
       const size_t xref = f.text.size();
       f.object(7, xref_stream_body({{0, 0, 0}, {2, 6, 0}, {2, 6, 1}, {2, 6, 2}, {2, 6, 3}, {0, 0, 0},
                                     {1, unsigned(f.offsets[6]), 0}, {1, unsigned(xref), 0}},
                                    "/Size 8 /Root 1 0 R /Info 4 0 R"));
       f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
       return Input{f.text, ""};
     },
     {"612"}},
    // An empty Flate content stream, checked though the file shows no damage: empty, nothing lost.
    {"content stream damaged, every stream checked: an empty Flate content stream",
     [] { return one_page_with_content("/Filter /FlateDecode", ""); }, {"612"}, {}, ContentChecks::Always},
    // A reference to an object an update made free: null, nothing lost.
    {"reference written as null: a page naming an annotation a later update deleted",
     [] { return reference_to_a_deleted_object(); }, {"612"}},
    {"reference written as null: the trailer's /Info naming an object a later update deleted",
     [] { return reference_to_a_deleted_object("/Info 4 0 R"); }, {"612"}},
    // A node's /Kids given as a reference to an array object, which any
    // value may be: written in place, the same tree, and untold.
    {"/Kids written in place: /Kids a reference to an array object",
     [] {
       PdfFixture f;
       f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
       f.object(2, "<< /Type /Pages /Kids 4 0 R /Count 1 >>");
       f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
       f.object(4, "[3 0 R]");
       return Input{f.finish("/Root 1 0 R"), ""};
     },
     {"612"}},
};

// Valid files the tool misreads today: each row says what it shows, and
// moves to kLookalikes once the tool reads it right.
const Lookalike kMisread[] = {
    // An object numbered past a million in a file of a few hundred bytes has
    // its entry ignored, and is lost, though numbers go up to 8388607.
    {"entry past the numbers a file of its size holds: an annotation numbered 2000000 in a small file",
     [] {
       PdfFixture f;
       f.one_page("/Annots [2000000 0 R]");
       f.object(2000000, "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Contents (numbered high) >>");
       return Input{finish_with_sections(f, {{0, 4}, {2000000, 1}}, "/Root 1 0 R"), ""};
     },
     {"612"}, {"(numbered high)"}},
    // A document whose page tree is empty gets its page template, outside the tree, as a page.
    {"document without pages, tree rebuilt: an empty page tree beside a page template",
     [] { return template_outside_the_tree(true); }, {}, {"999"}},
};

void PrintTo(const Lookalike& c, std::ostream* os) { *os << c.rule; }

class Lookalikes : public CopyTest, public ::testing::WithParamInterface<Lookalike> {};

TEST_P(Lookalikes, AreCopiedUnchangedAndUntold) {
  const Lookalike& c = GetParam();
  SCOPED_TRACE(c.rule);
  checks_ = c.checks;
  const Input in = c.make();
  Report report;
  Summary summary;
  const std::string out = rewrite(in.file, &summary, &report);
  EXPECT_TRUE(report.lines().empty()) << report.lines().at(0);
  EXPECT_TRUE(report.summary().empty()) << report.summary().at(0);
  EXPECT_FALSE(report.lost_content());
  EXPECT_EQ(summary.repairs, 0u);
  EXPECT_EQ(page_widths(out), c.widths);
  for (const std::string& text : c.kept) EXPECT_NE(out.find(text), std::string::npos) << text;
  if (in.has_content) {
    Opened copy(out);
    EXPECT_EQ(page_content(copy), in.content);
  }
}

INSTANTIATE_TEST_SUITE_P(ValidFiles, Lookalikes, ::testing::ValuesIn(kLookalikes));
INSTANTIATE_TEST_SUITE_P(DISABLED_MisreadValidFiles, Lookalikes, ::testing::ValuesIn(kMisread));

}  // namespace

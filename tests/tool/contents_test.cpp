#include <gtest/gtest.h>

#include <string>
#include <zlib.h>

#include "contents.h"
#include "encoders.h"
#include "filters.h"
#include "pdf_fixture.h"
#include "syntax.h"

using namespace quorvel;

namespace {

std::string page_text() {
  std::string text;
  for (int i = 0; i < 60; ++i)
    text += "BT /F1 12 Tf 72 " + std::to_string(700 - 10 * i) + " Td (Line " + std::to_string(i) + ") Tj ET\n";
  return text;
}

// A stream of dict (its filters) and data, as the reader gives it.
struct Stream {
  std::string dict, data;
  Object object;
  Stream(std::string d, std::string bytes) : dict(std::move(d)), data(std::move(bytes)) {
    Lexer lexer(dict);
    Parser parser(lexer);
    parser.parse(object.value);
    object.is_stream = true;
    object.data = data;
  }
};

std::string inflated(const std::string& data) {
  Stream s("<< /Filter /FlateDecode >>", data);
  std::string out;
  EXPECT_TRUE(decode_stream(s.object, out, 1 << 20));
  return out;
}

std::string cut(const std::string& data, size_t percent) { return data.substr(0, data.size() * percent / 100); }

std::string with_bytes(std::string data, size_t at, const std::string& bytes) {
  return data.replace(at, bytes.size(), bytes);
}

// PNG rows of 8 bytes, each stored as it is (filter type 0).
std::string png_none_rows(const std::string& data) {
  std::string out;
  for (size_t i = 0; i < data.size(); i += 8) out += '\0' + data.substr(i, 8);
  return out;
}

}  // namespace

TEST(Contents, WholeOperatorsEndAfterTheLastOperatorThatLexesWhole) {
  const std::string image = "q BI /W 2 /H 1 /BPC 8 /CS /G ID \x01" "EI\x02 EI Q x";
  const struct {
    std::string content, kept;
  } cases[] = {
      {"q 1 0 0 1 0 0 cm BT /F1 12 Tf (Hel", "q 1 0 0 1 0 0 cm BT /F1 12 Tf"},
      {"BT (a) Tj ET\nBT [(a) 3 (b", "BT (a) Tj ET\nBT"},
      {"BT <414> Tj ET BT <41", "BT <414> Tj ET BT"},
      {"BT /F1 9 Tf ET T", "BT /F1 9 Tf ET"},            // "T" may be the start of "Tf"
      {"0 0 m 10 10 l S\n120 w\n", "0 0 m 10 10 l S\n120 w"},
      {"0 0 m 10 10 l S\n120 w", "0 0 m 10 10 l S"},  // "w" may be the start of "W*"
      {image, image.substr(0, image.size() - 2)},       // the image's data holds "EI" inside a word
      {"q BI /W 2 /H 1 ID abcd", "q"},                   // cut inside the image's data
      {"q BI /W 2 /H 1 Q ID ab EI ", "q"},               // an operator among the image's keys
      {"1 0 0 RG g@rbage! 5 w ", "1 0 0 RG"},            // decoders yield garbage before damage shows
      {"BX 1 2 newop EX 3 w ", "BX 1 2 newop EX 3 w"},   // unknown operators are allowed there
      {"/P << /MCID 0 >> BDC (x) Tj EMC ] Q ", "/P << /MCID 0 >> BDC (x) Tj EMC"},
      {"[ 1 Tj ] TJ ", ""},
      {"% only a comment\n", ""},
      {"(x) ' (y) \" Q ", "(x) ' (y) \" Q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(c.content.substr(0, end_of_whole_operators(c.content)), c.kept);
  }
}

TEST(Contents, DamageInAnyFilterChainKeepsTheReadablePart) {
  const std::string text = page_text(), z = deflate(text);
  const struct {
    const char* what;
    std::string dict, data;
    Readable readable;
  } cases[] = {
      {"Flate cut short", "<< /Filter /FlateDecode >>", cut(z, 50), Readable::Damaged},
      {"Flate with a damaged byte", "<< /Filter /Fl >>", with_bytes(z, z.size() / 2, "\xff\xff\xff"),
       Readable::Damaged},
      {"Flate with a PNG predictor, cut", "<< /Filter /FlateDecode /DecodeParms << /Predictor 10 /Columns 8 >> >>",
       cut(deflate(png_none_rows(text)), 60), Readable::Damaged},
      {"ASCII85 with damaged bytes", "<< /Filter /ASCII85Decode >>",
       with_bytes(ascii85(text), ascii85(text).size() / 2, "vx"), Readable::Damaged},
      {"ASCII85 over Flate, cut", "<< /Filter [/A85 /FlateDecode] >>", cut(ascii85(z), 66), Readable::Damaged},
      {"ASCIIHex with a bad digit", "<< /Filter /AHx >>", with_bytes(ascii_hex(text), 1000, "g"), Readable::Damaged},
      {"LZW with a damaged code", "<< /Filter /LZWDecode >>", with_bytes(lzw(text), 300, "\xff\xff\xff"),
       Readable::Damaged},
      {"ASCIIHex over LZW, a bad digit", "<< /Filter [/AHx /LZW] >>", with_bytes(ascii_hex(lzw(text)), 600, "g"),
       Readable::Damaged},
      {"RunLength cut inside a run", "<< /Filter /RunLengthDecode >>", cut(run_length(text), 50), Readable::Damaged},
      // Whole: only its checksum is missing, or its end-of-data mark; what
      // data there is decodes, as readers take it.
      {"Flate without its checksum", "<< /Filter /FlateDecode >>", z.substr(0, z.size() - 4), Readable::Whole},
      {"ASCII85 without ~>", "<< /Filter /ASCII85Decode >>", ascii85(text).substr(0, ascii85(text).size() - 2),
       Readable::Whole},
      {"LZW without its end-of-data code", "<< /Filter /LZW >>", cut(lzw(text), 50), Readable::Whole},
      {"no filter", "<< >>", cut(text, 50), Readable::Whole},
      {"a filter not decoded here", "<< /Filter /DCTDecode >>", "\xff\xd8\xff", Readable::Unknown},
      {"damaged past the limit", "<< /Filter /FlateDecode >>", cut(deflate(std::string(4 << 20, ' ')), 90),
       Readable::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s(c.dict, c.data);
    std::string out;
    ASSERT_EQ(decode_readable(s.object, out, 1 << 20), c.readable);
    const ContentCheck check = check_content(s.object, 1 << 20);
    EXPECT_EQ(check.damaged, c.readable == Readable::Damaged);
    if (!check.damaged) continue;
    // The kept part is what the stream held up to a whole operator, and
    // nothing after it, compressed again.
    const std::string kept = inflated(check.data);
    EXPECT_EQ(kept.size(), check.kept);
    EXPECT_GT(kept.size(), 100u);
    EXPECT_LT(kept.size(), text.size());
    EXPECT_EQ(end_of_whole_operators(kept + "\n"), kept.size());
    // Garbage from LZW's damaged code may precede the damage, and is cut back
    // to the operator before it.
    if (c.what != std::string("LZW with a damaged code")) EXPECT_EQ(text.substr(0, kept.size()), kept);
    EXPECT_TRUE(kept.substr(kept.size() - 2) == "ET" || kept.substr(kept.size() - 2) == "Tj" ||
                kept.substr(kept.size() - 2) == "Td" || kept.substr(kept.size() - 2) == "Tf" ||
                kept.substr(kept.size() - 2) == "BT")
        << kept.substr(kept.size() - 20);
  }
  // Nothing before the damage: an empty stream.
  Stream broken("<< /Filter /FlateDecode >>", "\x01\x02\x03");
  const ContentCheck check = check_content(broken.object, 1 << 20);
  EXPECT_TRUE(check.damaged);
  EXPECT_EQ(check.kept, 0u);
  EXPECT_EQ(inflated(check.data), "");
  // No bytes at all, by contrast, are empty content under any filter.
  for (const char* dict : {"<< /Filter /FlateDecode >>", "<< /Filter [/A85 /LZW] >>"}) {
    Stream empty(dict, "");
    EXPECT_FALSE(check_content(empty.object, 1 << 20).damaged) << dict;
  }
}

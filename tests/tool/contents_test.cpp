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

// Deflate data of parts, each ending its blocks (a full flush); the last
// block, final, comes only when finished.
std::string deflate_in_blocks(const std::vector<std::string>& parts, bool finished) {
  z_stream zs{};
  deflateInit(&zs, 6);
  std::string out;
  char chunk[1 << 16];
  for (size_t k = 0; k < parts.size(); ++k) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(parts[k].data()));
    zs.avail_in = static_cast<uInt>(parts[k].size());
    const int flush = finished && k + 1 == parts.size() ? Z_FINISH : Z_FULL_FLUSH;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(chunk);
      zs.avail_out = sizeof chunk;
      deflate(&zs, flush);
      out.append(chunk, sizeof chunk - zs.avail_out);
    } while (zs.avail_out == 0);
  }
  deflateEnd(&zs);
  return out;
}

// A final deflate block of fixed codes holding text as literals, then a
// distance code (30) that names no distance: inflate yields the text, then
// breaks off, as it does past damage.
std::string block_breaking_off(const std::string& text) {
  std::string bytes;
  int used = 8;
  auto bit = [&](unsigned b) {
    if (used == 8) bytes += '\0', used = 0;
    if (b) bytes.back() = static_cast<char>(bytes.back() | 1 << used);
    ++used;
  };
  auto code = [&](unsigned value, int n) {  // Huffman codes go highest bit first
    for (int i = n - 1; i >= 0; --i) bit(value >> i & 1);
  };
  bit(1), bit(1), bit(0);  // final, fixed codes
  for (unsigned char c : text) code(0x30 + c, 8);
  code(1, 7);   // length 3
  code(30, 5);  // no distance
  return bytes;
}

std::string long_page_text() {
  std::string text;
  for (int i = 0; i < 1200; ++i)
    text += "BT /F" + std::to_string(i % 7) + " 12 Tf 72 " + std::to_string(i) + " Td (Line " + std::to_string(i * 37) +
            ") Tj ET\n";
  return text;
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

// Past damage, Flate and LZW data may yield wrong bytes before they break
// off: only what decoded before the last deflate block, or LZW table, that
// ended before the damage was met is sure. Data cut short is right as far
// as it goes, and a whole stream ending at a block's end is whole.
TEST(Contents, BytesDecodedWhereTheDamageWasFoundAreUnsure) {
  const std::string text = page_text(), wrong = "BT (Wrong text, thirty bytes of it) Tj ET\n";
  const std::string blocks = deflate_in_blocks({text}, false), two = deflate_in_blocks({text, text}, true);
  const std::string more = long_page_text(), lzw_data = lzw(more);
  constexpr size_t kAll = npos, kSome = npos - 1;  // all kept is sure; some of it, not all
  const struct {
    const char* what;
    std::string dict, data;
    Readable readable;
    size_t sure;
  } cases[] = {
      {"wrong text, then data inflate cannot decode", "<< /Filter /FlateDecode >>", blocks + block_breaking_off(wrong),
       Readable::Damaged, text.size()},
      {"the same in the first block", "<< /Filter /FlateDecode >>", blocks.substr(0, 2) + block_breaking_off(wrong),
       Readable::Damaged, 0},
      {"the same under ASCII85", "<< /Filter [/A85 /Fl] >>", ascii85(blocks + block_breaking_off(wrong)),
       Readable::Damaged, text.size()},
      {"LZW whose code names no string, in its last table", "<< /Filter /LZWDecode >>",
       with_bytes(lzw_data, lzw_data.size() - 40, "\xff\xff\xff"), Readable::Damaged, kSome},
      {"cut short inside its second block", "<< /Filter /FlateDecode >>", cut(two, 75), Readable::Damaged, kAll},
      {"cut exactly where a block ends", "<< /Filter /FlateDecode >>", blocks, Readable::Damaged, kAll},
      {"whole, its data ending where a block ends", "<< /Filter /FlateDecode >>", deflate_in_blocks({text, ""}, true),
       Readable::Whole, kAll},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s(c.dict, c.data);
    std::string out;
    ASSERT_EQ(decode_readable(s.object, out, 1 << 22), c.readable);
    const ContentCheck check = check_content(s.object, 1 << 22);
    if (!check.damaged) continue;
    const std::string kept = inflated(check.data);
    EXPECT_EQ(kept.size(), check.kept);
    // What is sure is the stream's true start; what is kept past it may not be.
    const std::string& source = c.dict.find("LZW") != std::string::npos ? more : text + text;
    EXPECT_EQ(source.substr(0, check.sure), kept.substr(0, check.sure));
    if (c.sure == kAll) {
      EXPECT_EQ(check.sure, check.kept);
      EXPECT_GT(check.kept, text.size() - 10);
      continue;
    }
    EXPECT_LT(check.sure, check.kept) << "bytes decoded where the damage was found are kept, as unsure";
    if (c.sure == kSome)
      EXPECT_GT(check.sure, 0u);
    else
      EXPECT_EQ(check.sure, c.sure);
  }
}

// A predictor whose rows the data cannot hold leaves nothing that decodes:
// such content is damaged, not a filter unknown here; a predictor that
// decodes, on content, is whole.
TEST(Contents, ContentWhosePredictorRowsCannotDecodeIsDamaged) {
  const std::string text = page_text();
  const std::string png = "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 8 >> >>";
  const struct {
    const char* what;
    std::string dict, data;
    Readable readable;
  } cases[] = {
      {"rows longer than the data", "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5000 >> >>",
       deflate(png_none_rows(text)), Readable::Damaged},
      {"rows that describe nothing", "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 0 >> >>",
       deflate(png_none_rows(text)), Readable::Damaged},
      {"PNG rows that decode", png, deflate(png_none_rows(text)), Readable::Whole},
      {"a predictor not undone here", "<< /Filter /Fl /DecodeParms << /Predictor 2 /BitsPerComponent 4 >> >>",
       deflate(text), Readable::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s(c.dict, c.data);
    std::string out;
    EXPECT_EQ(decode_readable(s.object, out, 1 << 20), c.readable);
    const ContentCheck check = check_content(s.object, 1 << 20);
    EXPECT_EQ(check.damaged, c.readable == Readable::Damaged);
    if (check.damaged) EXPECT_EQ(inflated(check.data), "");
  }
}

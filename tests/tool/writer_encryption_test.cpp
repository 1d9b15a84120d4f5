// Encrypted inputs: copies encrypted as their input is, with the encryption
// dictionary and what it names written whole; inputs whose trailer is lost
// copied or refused; and dictionaries a decryption left behind left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "copy_fixture.h"
#include "crypt.h"
#include "pdf_fixture.h"

using namespace quorvel;

namespace {

using EncryptedCopyTest = CopyTest;

const char kFileId[] = "/ID [<31415926535897932384626433832795> <31415926535897932384626433832795>]";
// Opens with the empty password: RC4 128 bits, and AES-128 with its crypt filter.
const char kRc4Dict[] =
    "/Filter /Standard /Length 128 /P -4 /R 3 /V 2 /O <566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5> "
    "/U <e21cc3d13b0faa9934db7d20f11e333e0122456a91bae5134273a6db134c87c4>";
const char kAesO[] = "<566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5>";
const char kAesU[] = "<b7ae61ae5fe831ccd7979c155d4f926c0122456a91bae5134273a6db134c87c4>";
const char kAesKey[] = "1108101ea597f1f35b9393c012b8e3fe";
// The trailer of most fixtures here: catalog 1, encryption dictionary 5.
const std::string kSealedTrailer = std::string("/Root 1 0 R /Encrypt 5 0 R ") + kFileId;

std::string hex_of(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) s += {digits[c >> 4], digits[c & 15]};
  return s;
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
  const std::string& trailer = kSealedTrailer;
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
std::string page_note(Opened& doc) {
  auto pages = doc.pages();
  if (pages.empty()) return "<no pages>";
  auto kids = doc.value(pages[0], "Kids");
  if (kids.size() < 3) return "<no page>";
  auto annots = doc.value(kids[1], "Annots");
  const size_t note = dict_find(annots, "Contents", 1);
  return note == npos ? "<no note>" : string_value(annots[note]);
}

}  // namespace

// An encryption dictionary followed by "stream": its /Length is the key's
// length in bits, so written as a stream it would become the data's length
// and the copy would no longer open. It is written as the dictionary it is.
TEST_F(EncryptedCopyTest, EncryptionDictionaryWithStreamDataIsWrittenAsADictionary) {
  const std::string dict = std::string("<< ") + kRc4Dict + " >>";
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
    const std::string out = rewrite(f.finish(kSealedTrailer), nullptr, &report);
    std::optional<Opened> opened;
    ASSERT_NO_THROW(opened.emplace(out)) << c.name;
    Document& reread = opened->doc();
    ASSERT_NE(reread.security(), nullptr) << c.name;
    EXPECT_FALSE(reread.repaired()) << c.name;
    EXPECT_EQ(int_at(reread.encrypt_dict(), dict_find(reread.encrypt_dict(), "Length"), 0), 128) << c.name;
    EXPECT_EQ(out.find("stream\n6"), std::string::npos) << c.name;
    EXPECT_EQ(out.find("some bytes"), std::string::npos) << c.name;
    EXPECT_EQ(report.lost_content(), c.lost) << c.name;
  }
}

// Copied as if clear, an encrypted file's ciphertext would become its content.
TEST_F(EncryptedCopyTest, EncryptionDictionaryTheTableDoesNotListIsFoundOrTheFileRefused) {
  PdfFixture f;
  f.one_page().object(5, std::string("<< ") + kRc4Dict + " >>");
  f.offsets.erase(5);
  std::string out = rewrite(f.finish(kSealedTrailer));
  Opened copy(out);
  EXPECT_NE(copy->security(), nullptr) << "the copy is encrypted as the input is";

  PdfFixture nowhere;
  nowhere.one_page();
  EXPECT_THROW(Opened{nowhere.finish(kSealedTrailer)}, Refused);
}

// What /Encrypt names is needed to decrypt anything: packed into an
// encrypted object stream, or encrypted itself, it would lock the copy.
TEST_F(EncryptedCopyTest, EncryptionDictionaryWithIndirectPartsIsWrittenWhole) {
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
  f.object(9, xref_stream_body(rows, "/Size 10 " + kSealedTrailer));
  f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  for (Form form : {Form::AsInput, Form::Plain}) {
    SCOPED_TRACE(form == Form::Plain ? "plain" : "compact");
    std::string out = rewrite(f.text, nullptr, form);
    std::optional<Opened> opened;
    ASSERT_NO_THROW(opened.emplace(out));
    Opened& copy = *opened;
    ASSERT_NE(copy->security(), nullptr);
    EXPECT_EQ(hex_of(copy->security()->file_key()), kAesKey);
    EXPECT_FALSE(copy->repaired());
    // The value naming the dictionary itself stays a reference to it.
    const auto& dict = copy->encrypt_dict();
    EXPECT_EQ(std::count_if(dict.begin(), dict.end(), [](const Token& t) { return is_name(t, "Filter"); }), 1);
    const size_t back = dict_find(dict, "Back", dict_find(dict, "StdCF", dict_find(dict, "CF")));
    ASSERT_NE(back, npos);
    EXPECT_EQ(dict[back].kind, Tok::Ref);
    EXPECT_EQ(uint32_t(dict[back].num), copy->encrypt_object());
    // A value named twice is read in at both places.
    const size_t again = dict_find(dict, "Again", dict_find(dict, "StdCF", dict_find(dict, "CF")));
    ASSERT_NE(again, npos);
    EXPECT_NE(dict[again].kind, Tok::Ref);
    // A value also named from a page is, there, an object like any other:
    // it reads back as the input held it.
    auto pages = copy.pages();
    ASSERT_EQ(pages.size(), 1u);
    auto kids = copy.value(pages[0], "Kids");
    ASSERT_GE(kids.size(), 3u);
    auto ref = copy.value(kids[1], "Extra");
    ASSERT_EQ(ref.size(), 1u);
    const Object* extra = copy.object(ref[0]);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(string_value(extra->value.at(0)), string_value(dict[dict_find(dict, "O")]));
    EXPECT_EQ(rewrite(out, nullptr, form).size(), out.size()) << "a copy of the copy packs alike";
  }
}

// Object streams are encrypted: one read for the encryption dictionary
// before the key is known would be decoded from ciphertext. A value of the
// dictionary that lies in one (here an update names the page tree's node)
// stays a reference, and the pages read as ever.
TEST_F(EncryptedCopyTest, EncryptionDictionaryNamingAPackedObjectLeavesItPacked) {
  const std::string dict = aes128_dict();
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
    f.object(6, xref_stream_body(rows, "/Size 7 " + kSealedTrailer));
    f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return f.text;
  };
  const std::string unlocked = compact_file("");
  Opened probe(unlocked);
  std::string updated = rewrite(compact_file(probe->security()->encrypt(kContent, 4, 0, Method::AESV2)));
  Opened packed(updated);
  const Token tree = packed.pages().at(0);
  const int64_t encrypt = packed->trailer().encrypt.at(0).num;
  ASSERT_EQ(packed->position_of(uint32_t(tree.num)), packed->position_of(uint32_t(packed->trailer().root.num)))
      << "the node lies in an object stream";
  const std::string prev = updated.substr(updated.rfind("startxref\n") + 10);
  const size_t at = updated.size();
  updated += std::to_string(encrypt) + " 0 obj\n<< " + dict + " /Parent " + std::to_string(tree.num) +
             " 0 R >>\nendobj\n";
  const size_t table = updated.size();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
  updated += "xref\n" + std::to_string(encrypt) + " 1\n" + entry + "trailer\n<< /Size " +
             std::to_string(packed->table_size()) + " /Root " + std::to_string(packed->trailer().root.num) +
             " 0 R /Encrypt " + std::to_string(encrypt) + " 0 R " + kFileId + " /Prev " +
             prev.substr(0, prev.find('\n')) + " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  Summary s;
  Report report;
  std::string out = rewrite(updated, &s, &report);
  EXPECT_EQ(s.pages, 1u);
  EXPECT_TRUE(report.lines().empty()) << report.lines().at(0);
  Opened copy(out);
  EXPECT_EQ(page_content(copy), kContent);
  EXPECT_EQ(rewrite(out).size(), out.size()) << "fresh IVs, the same objects";
}

// Only what decryption needs is read into the encryption dictionary: where
// it doubles as a page, its /Parent stays a reference to the tree, and a
// copy of the copy holds the same objects.
TEST_F(EncryptedCopyTest, EncryptionDictionaryThatIsAlsoAPageKeepsItsParentAReference) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [5 0 R] /Count 1 >>");
  f.object(5, std::string("<< ") + kRc4Dict + " /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>");
  std::string out = rewrite(f.finish(kSealedTrailer));
  Opened copy(out);
  ASSERT_NE(copy->security(), nullptr);
  const auto& dict = copy->encrypt_dict();
  const size_t parent = dict_find(dict, "Parent");
  ASSERT_NE(parent, npos);
  EXPECT_EQ(dict[parent].kind, Tok::Ref);
  EXPECT_EQ(rewrite(out), out) << "RC4 takes no IV: the same bytes";
}

// A truncated download: the body holds the encryption dictionary and the
// encrypted objects, but no trailer names it. Where the key can be made
// again the copy is decrypted and encrypted alike; where it cannot (an
// RC4 or AES-128 key is made from the lost /ID) the file is refused, here
// since a stream and a string are too few to tell whether it applies.
TEST_F(EncryptedCopyTest, EncryptedFileCutBeforeItsTrailerIsCopiedEncryptedOrRefused) {
  struct Case {
    const char* what;
    const char* form;
    std::string dict;
    std::string stream_keys;
    bool copied;
    Refusal refused = Refusal::Undecided;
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
    if (!c.copied) {
      try {
        Opened doc(cut);
        ADD_FAILURE() << "opened";
      } catch (const Refused& r) {
        EXPECT_EQ(r.reason, c.refused) << r.what();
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
    Opened copy(out);
    ASSERT_NE(copy->security(), nullptr) << "the copy is encrypted as the file is";
    EXPECT_EQ(hex_of(copy->security()->file_key()), hex_of(security_of(c.dict).file_key()));
    EXPECT_EQ(page_content(copy), kContent);
    EXPECT_EQ(page_note(copy), kNote);
    EXPECT_EQ(out.find(kContent), std::string::npos) << "nothing in the clear";
  }
}

// What decrypted a file may leave its encryption dictionary behind: a file
// cut short whose streams are stored in clear is copied as it is.
TEST_F(EncryptedCopyTest, EncryptionDictionaryLeftInAClearFileCutShortIsLeftOut) {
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
    Opened copy(out);
    EXPECT_EQ(copy->security(), nullptr);
    EXPECT_EQ(page_content(copy), c.data);
  }
}

// A trailer after the last object, naming the catalog and no encryption,
// is the file's own and whole: the file is clear, whatever dictionary a
// decryption left in it and however its strings look.
TEST_F(EncryptedCopyTest, WholeTrailerNamingNoEncryptionDecidesTheFileIsClear) {
  PdfFixture f;
  f.one_page("/Contents 4 0 R /Annots [<< /Subtype /Text /Contents <9A0B17F3C2E4> >>]");
  f.stream(4, "", kContent);
  f.object(5, std::string("<< ") + kRc4Dict + " >>");
  std::string text = f.finish("/Root 1 0 R " + std::string(kFileId));
  // The startxref a few bytes off, so the table is rebuilt from a scan.
  const size_t sx = text.rfind("startxref\n") + 10;
  text.replace(sx, text.find('\n', sx) - sx, std::to_string(std::stoul(text.substr(sx)) + 3));
  const std::string out = rewrite(text);
  Opened copy(out);
  EXPECT_EQ(copy->security(), nullptr);
  EXPECT_EQ(page_content(copy), kContent);
}

// A linearized file's full trailer stands first; the last one may hold
// /Size alone. Rebuilt from a scan, in file order, the table keeps every
// key that any trailer gives.
TEST_F(EncryptedCopyTest, TrailerKeysAreKeptWhateverTrailerFollows) {
  const Security rc4 = security_of(kRc4Dict);
  auto file = [&](const std::string& later_trailer) {
    PdfFixture f;
    f.one_page("/Contents 4 0 R");
    f.stream(4, "", rc4.encrypt(kContent, 4, 0, Method::RC4));
    f.object(5, std::string("<< ") + kRc4Dict + " >>");
    f.object(6, std::string("<< ") + kRc4Dict + " >>");
    // The first trailer names everything, as a linearized file's does.
    std::string text = f.finish(kSealedTrailer);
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
    Opened copy(out);
    ASSERT_NE(copy->security(), nullptr);
    EXPECT_EQ(page_content(copy), kContent);
    EXPECT_EQ(copy->trailer().id.size(), 4u) << "the /ID is kept";
  }
}

// Embedded files may have a crypt filter of their own (/EFF): each stream
// is decrypted with the one that applies to it and encrypted again the same
// way under its new number, which RC4 and AES-128 keys depend on.
TEST_F(EncryptedCopyTest, EmbeddedFilesAreDecryptedAndSealedWithTheirOwnCryptFilter) {
  const std::string attachment = "attached bytes, seventeen and more";
  struct Case {
    const char* filters;
    const char* method;
    Method eff;  // how the attachment is encrypted
    const char* type = "/Type /EmbeddedFile";  // optional: the /EF names it
    bool ef_by_reference = false;
  } cases[] = {
      {"/StmF /Identity /StrF /StdCF /EFF /StdCF", "AESV2", Method::AESV2},
      {"/StmF /Identity /StrF /StdCF /EFF /StdCF", "V2", Method::RC4},
      {"/StmF /StdCF /StrF /StdCF /EFF /Identity", "AESV2", Method::Identity},
      {"/StmF /StdCF /StrF /StdCF /EFF /Identity", "V2", Method::Identity},
      {"/StmF /StdCF /StrF /StdCF", "V2", Method::RC4},
      {"/StmF /Identity /StrF /StdCF /EFF /StdCF", "AESV2", Method::AESV2, "/Subtype /text#2Fplain"},
      {"/StmF /StdCF /StrF /StdCF /EFF /Identity", "V2", Method::Identity, ""},
      {"/StmF /StdCF /StrF /StdCF /EFF /Identity", "V2", Method::Identity, "", true},
      {"/StmF /Identity /StrF /StdCF /EFF /StdCF", "AESV2", Method::AESV2, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filters) + " " + c.method + " " + c.type + (c.ef_by_reference ? " /EF 8 0 R" : ""));
    const std::string dict = aes128_dict(c.filters, c.method);
    const Security s = security_of(dict);
    const std::string name = hex_string(s.encrypt("a.txt", 1, 0, s.string_method()));
    const Method eff = c.eff;
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [" + name +
                    " << /Type /Filespec /F " + name + (c.ef_by_reference ? " /EF 8 0 R" : " /EF << /F 9 0 R >>") +
                    " >>] >> >> >>");
    f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    f.object(5, "<< " + dict + " >>");
    if (c.ef_by_reference) f.object(8, "<< /F 9 0 R >>");
    f.stream(9, c.type, s.encrypt(attachment, 9, 0, eff));
    const std::string out = rewrite(f.finish(kSealedTrailer));
    Opened copy(out);
    auto files = copy.value(copy->trailer().root, "Names");
    const size_t named_file = dict_find(files, "Names", dict_find(files, "EmbeddedFiles")) + 2;
    const size_t ef = dict_find(files, "EF", named_file);
    ASSERT_NE(ef, npos);
    const std::vector<Token> list = files[ef].kind == Tok::Ref ? copy.value(files[ef], "F") : files;
    const size_t ref = files[ef].kind == Tok::Ref ? 0 : dict_find(files, "F", ef);
    ASSERT_NE(ref, npos);
    ASSERT_LT(ref, list.size());
    ASSERT_EQ(list[ref].kind, Tok::Ref);
    const uint32_t num = uint32_t(list[ref].num);
    EXPECT_NE(num, 9u) << "numbered anew";
    const Object* file = copy.object(list[ref]);
    ASSERT_NE(file, nullptr);
    const std::string_view stored = file->stored.empty() ? file->data : file->stored;
    EXPECT_EQ(s.decrypt(stored, num, 0, eff), attachment);
  }
}

// Some writers leave strings of an AES-encrypted file in clear: such a
// string, or one whose last block is damaged, is kept as stored and told.
TEST_F(EncryptedCopyTest, AesStringsWithoutValidPaddingKeepTheirBytes) {
  const std::string dict = "<< " + aes128_dict() + " >>";
  const Security security = security_of(aes128_dict());
  const std::string sound = hex_string(security.encrypt("sound", 4, 0, Method::AESV2));
  PdfFixture f;
  f.one_page("/Annots [4 0 R]").object(4, "<< /A " + sound + " /B (left in clear) >>").object(5, dict);
  Report report;
  std::string out = rewrite(f.finish(kSealedTrailer), nullptr, &report);
  ASSERT_EQ(report.lines().size(), 1u);
  EXPECT_EQ(report.lines()[0], "object 4: a string does not decrypt to valid AES padding; kept as stored");
  Opened copy(out);
  auto pages = copy.pages();
  ASSERT_EQ(pages.size(), 1u);
  auto kids = copy.value(pages[0], "Kids");
  ASSERT_EQ(kids.size(), 3u);
  auto annots = copy.value(kids[1], "Annots");
  ASSERT_EQ(annots.size(), 3u);
  const Object* annot = copy.object(annots[1]);
  ASSERT_NE(annot, nullptr);
  EXPECT_EQ(string_value(annot->value[dict_find(annot->value, "A")]), "sound");
  EXPECT_EQ(string_value(annot->value[dict_find(annot->value, "B")]), "left in clear");
}

// What the copy leaves out of an encrypted node is told as the file holds
// it once decrypted, not as the copy encrypts it again.
TEST_F(EncryptedCopyTest, ItemLeftOutOfAnEncryptedNodeIsToldInTheClear) {
  const Security s = security_of(kRc4Dict);
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R " + hex_string(s.encrypt("stray", 2, 0, s.string_method())) +
                  "] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  f.object(5, std::string("<< ") + kRc4Dict + " >>");
  Report report;
  Summary summary;
  rewrite(f.finish(kSealedTrailer), &summary, &report);
  EXPECT_EQ(summary.pages, 1u);
  std::string told;
  for (const std::string& line : report.lines())
    if (line.find("is no reference") != std::string::npos) told = line;
  EXPECT_NE(told.find(hex_of("stray")), std::string::npos) << told;
}

namespace {

// A clear one-page file whose content is kContent, unfiltered, and its
// object 5 as given; cut before its table when cut.
std::string clear_file(const std::string& object5, bool cut) {
  PdfFixture f;
  f.one_page("/Contents 4 0 R").stream(4, "", kContent).object(5, object5);
  return cut ? f.text : f.finish("/Root 1 0 R");
}

}  // namespace

// A signature also has a /Filter name beside /V and /R numbers; a signed
// file cut short is copied as the clear file it is. A public-key handler's
// dictionary, which lists recipients, is still one that applies.
TEST_F(EncryptedCopyTest, SignatureIsNeverTakenForAnEncryptionDictionary) {
  const std::string signature =
      "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /V 1 /R 65541 /ByteRange [0 10 20 30] "
      "/Contents <3082> >>";
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut before its table" : "whole");
    Opened copy(rewrite(clear_file(signature, cut)));
    EXPECT_EQ(copy->security(), nullptr);
    EXPECT_EQ(page_content(copy), kContent);
  }
  for (const char* recipients : {"/Recipients [<3082>]", "/CF << /DefaultCryptFilter << /Recipients <3082> >> >>"}) {
    SCOPED_TRACE(recipients);
    PdfFixture f;
    f.one_page("/Contents 4 0 R").stream(4, "", "\x93\x11\xfe\x02\x81\x7f\x00\xc4\x19\x5a\x88\x01");
    f.object(5, std::string("<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /StmF /DefaultCryptFilter ") +
                    recipients + " >>");
    EXPECT_THROW(Opened{f.text}, Refused) << "not copied as if clear";
  }
}

// Metadata is left in clear only where the crypt filters of /V 4 and 5
// say so; older versions' readers decrypt it whatever /EncryptMetadata
// says. The catalog's /Metadata is metadata even without /Type.
TEST_F(EncryptedCopyTest, MetadataIsInClearOnlyWhereItsCryptFiltersSaySo) {
  const std::string xml = "<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>";
  struct Case {
    const char* what;
    std::string dict;
    const char* type;
    bool clear;
  } cases[] = {
      {"RC4, /V 2", std::string(kRc4Dict) + " /EncryptMetadata false", "/Type /Metadata /Subtype /XML", false},
      {"AES-128, /V 4", aes128_dict(), "/Type /Metadata /Subtype /XML", true},
      {"AES-128, /V 4, no /Type", aes128_dict(), "/Subtype /XML", true},
      {"AES-128, /V 4, metadata encrypted", std::string(kRc4Dict), "/Subtype /XML", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Security s = security_of(c.dict);
    PdfFixture f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>");
    f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    f.object(5, "<< " + c.dict + " >>");
    f.stream(6, c.type, c.clear ? xml : s.encrypt(xml, 6, 0, s.default_stream_method()));
    const std::string out = rewrite(f.finish(kSealedTrailer));
    Opened copy(out);
    ASSERT_NE(copy->security(), nullptr);
    const auto ref = copy.value(copy->trailer().root, "Metadata");
    ASSERT_EQ(ref.size(), 1u);
    const Object* metadata = copy.object(ref[0]);
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(metadata->data, xml) << "a reader reads it as the input holds it";
    EXPECT_EQ(out.find(xml) != std::string::npos, c.clear);
  }
}

// Where no trailer names the dictionary, the file's objects tell whether
// it applies, read as stored and, where the key can be made, decrypted: a
// clear file's content is text, an encrypted file's Flate data inflates
// once decrypted. One short string tells nothing: a file whose key can be
// made is then taken as encrypted, and that is told; one whose key cannot
// is refused rather than copied as it may not be.
TEST_F(EncryptedCopyTest, UnnamedDictionaryAppliesAsTheFileObjectsShow) {
  const Security rc4 = security_of(kRc4Dict);
  // A note of three letters that RC4 turns into three printable bytes, as
  // one such string in fifteen is.
  std::string note;
  for (char c = 'a'; c <= 'z' && note.empty(); ++c) {
    const std::string sealed = rc4.encrypt(std::string("ok") + c, 3, 0, Method::RC4);
    if (std::all_of(sealed.begin(), sealed.end(), [](char b) { return b >= 0x21 && b <= 0x7E; }))
      note = std::string("ok") + c;
  }
  ASSERT_FALSE(note.empty());
  // An older revision's trailer keeps the /ID; the update that encrypted
  // the file is cut before its table.
  auto with_update = [&](const std::string& page, const std::string& stream4) {
    PdfFixture f;
    f.one_page();
    std::string text = f.finish("/Root 1 0 R " + std::string(kFileId));
    text += "3 0 obj\n" + page + "\nendobj\n";
    if (!stream4.empty())
      text += "4 0 obj\n<< /Filter /FlateDecode /Length " + std::to_string(stream4.size()) + " >>\nstream\n" +
              stream4 + "\nendstream\nendobj\n";
    return text + "5 0 obj\n<< " + kRc4Dict + " >>\nendobj\n";
  };
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ";
  PdfFixture two_streams;
  two_streams.one_page("/Contents [4 0 R 6 0 R]");
  two_streams.stream(4, "/Filter /FlateDecode", rc4.encrypt(deflate(kContent), 4, 0, Method::RC4));
  two_streams.stream(6, "/Filter /FlateDecode", rc4.encrypt(deflate(kContent), 6, 0, Method::RC4));
  two_streams.object(5, std::string("<< ") + kRc4Dict + " >>");
  PdfFixture short_string;
  short_string.one_page("/Annots [<< /Contents " + hex_string(rc4.encrypt(note, 3, 0, Method::RC4)) + " >>]");
  short_string.object(5, std::string("<< ") + kRc4Dict + " >>");
  struct Case {
    const char* what;
    std::string file;
    bool encrypted;
    std::optional<Refusal> refused;
    bool told = false;
  } cases[] = {
      {"clear, no dictionary", clear_file("<< /Producer (x) >>", true), false, {}},
      {"clear, an AES-256 dictionary left behind", clear_file(std::string("<< ") + kR6Dict + " >>", true), false, {}},
      {"clear, an RC4 dictionary left behind, no /ID", clear_file(std::string("<< ") + kRc4Dict + " >>", true),
       false, {}},
      {"RC4, Flate data that inflates once decrypted",
       with_update(page + "/Contents 4 0 R >>", rc4.encrypt(deflate(kContent), 4, 0, Method::RC4)), true, {}},
      {"RC4, one short string, printable as stored",
       with_update(page + "/Annots [<< /Subtype /Text /Rect [0 0 9 9] /Contents " +
                       hex_string(rc4.encrypt(note, 3, 0, Method::RC4)) + " >>] >>",
                   ""),
       true, {}, true},
      {"RC4, no /ID, two Flate streams that do not inflate", two_streams.text, true, Refusal::IdLost},
      {"RC4, no /ID, one short string", short_string.text, true, Refusal::Undecided},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.refused) {
      try {
        Opened doc(c.file);
        ADD_FAILURE() << "opened";
      } catch (const Refused& r) {
        EXPECT_EQ(r.reason, *c.refused) << r.what();
      }
      continue;
    }
    Report report;
    std::string out;
    ASSERT_NO_THROW(out = rewrite(c.file, nullptr, &report));
    Opened copy(out);
    EXPECT_EQ(copy->security() != nullptr, c.encrypted);
    const bool told = std::any_of(report.lines().begin(), report.lines().end(), [](const std::string& line) {
      return line.find("do not tell whether they are encrypted") != std::string::npos;
    });
    EXPECT_EQ(told, c.told);
    if (c.told) {
      EXPECT_EQ(page_note(copy), note);
    } else {
      EXPECT_EQ(page_content(copy), c.encrypted ? deflate(kContent) : kContent);
    }
  }
}

/*
 * Builds a Security from an /Encrypt dictionary and the first /ID string, then checks the file key
 * it derives, its encryption per object, the method it picks for each kind of stream and the
 * reason it gives when it refuses. One table of known dictionaries feeds these tests, which either
 * loop over it whole or take an entry by index and edit its text to make a variant. Construction
 * does the key work, so a bad dictionary shows as a Refused thrown there and not by a later call.
 * The last test needs no Security: it turns string tokens into bytes and bytes into a hex string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypt.h"
#include "parse_fixture.h"
#include "syntax.h"

using namespace quorvel;

namespace {

// The dictionaries and file keys below come from files another program
// encrypted with the empty user password and the ID 31415926...; that
// program reported each file's key.
const char kId[] = "\x31\x41\x59\x26\x53\x58\x97\x93\x23\x84\x62\x64\x33\x83\x27\x95";

// hex_string gives its digits inside angle brackets, as the last test shows; the first and last
// characters are cut off so that the rest compares with the bare digits in KnownKey.
std::string hex(const std::string& bytes) {
  std::string h = hex_string(bytes);
  return h.substr(1, h.size() - 2);
}

// The key is in lowercase hex, two digits a byte, so its length also pins the size of the derived
// key: 10 digits are 5 bytes for the 40-bit file, 64 digits are 32 bytes for the AES-256 ones.
struct KnownKey {
  const char* name;
  std::string dict;
  const char* key;
};

// Later tests take entries by position: 1 for RC4 with 128 bits, 2 for AESV2 with clear metadata,
// 4 for revision 6. A new entry belongs at the end, or those indexes must change with it.
const KnownKey kKnownKeys[] = {
    {"R2_RC4_40",
     "<< /Filter /Standard /Length 40 /O <c92422687facee686e373f10b5c7d04738053152f7e2ee30e11c69ec442576ab> /P -4 "
     "/R 2 /U <b3d9fa366906ef42f354c6deb74c59075eaf334eb7c04356ba0d7f3dd8b51d0a> /V 1 >>",
     "0e7b66938a"},
    {"R3_RC4_128",
     "<< /Filter /Standard /Length 128 /O <566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5> /P -4 "
     "/R 3 /U <e21cc3d13b0faa9934db7d20f11e333e0122456a91bae5134273a6db134c87c4> /V 2 >>",
     "abe32231c5baae9679dc306bb3a7427d"},
    {"R4_AESV2_ClearMetadata",
     "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> /EncryptMetadata false /Filter /Standard "
     "/Length 128 /O <566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5> /P -4 /R 4 /StmF /StdCF "
     "/StrF /StdCF /U <b7ae61ae5fe831ccd7979c155d4f926c0122456a91bae5134273a6db134c87c4> /V 4 >>",
     "1108101ea597f1f35b9393c012b8e3fe"},
    {"R5_AESV3",
     "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /Filter /Standard /Length 256 "
     "/O <9a8d5f8221586693589c7e5b6489e7e34bc8d9cf24b71efdbe28f97d1afc82078b6bcc58745bf0a25583e5cd31340097> "
     "/OE <cdaef5827309d7b1578a16b9754a06f2cdb2aa13e944592e0ca0960c016b163c> /P -4 "
     "/Perms <73db0d67e53a793afe9daeb1ccbcdbd5> /R 5 /StmF /StdCF /StrF /StdCF "
     "/U <bb746c6870dc9f2748473f0845a4bd7476b8f13bc8779fb06db7e657c35dc1dc1dd6a1b69a721fc6de6c9ca1a3e7ba8d> "
     "/UE <3ee39a775a58adba3c11f422ffe54cddeccdb615e70b166edec99fdfc8152c96> /V 5 >>",
     "bf2228475187d966d8791e2517ccf09f71d4540e320992e17fef7cd9ff5c2e55"},
    {"R6_AESV3",
     "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /Filter /Standard /Length 256 "
     "/O <a0faa7e8c54d50fcfd98d04156a1c6c54e40cc887e61b3166f88d9bc6fc5c8d07ce20ad769fdd340b34a9f9deeff52de> "
     "/OE <31e6d949a6101fd94fe12dc9440aa902bc3588a90cc8a6957ee4de876a4a6f27> /P -4 "
     "/Perms <6789de6bbb0538c55a9d491d448bc6a8> /R 6 /StmF /StdCF /StrF /StdCF "
     "/U <cee87fa7e1bc8d60dd43a588207be1addf3422c4345496ad9b9885386f3de4324a9ef6a9743a17a03250f202aef217f3> "
     "/UE <e84446167877aef5211e75d732d3a1dc85257c12710d0420c94b4f56c954ccd8> /V 5 >>",
     "65137ff349f32c8dc7d1ef6ec711fffa567f5cec0e55474ab5d1bd361e16b392"},
};

TEST(Security, DerivesTheKnownFileKeyWithTheEmptyPassword) {
  for (const KnownKey& k : kKnownKeys) {
    SCOPED_TRACE(k.name);
    Security s(parsed(k.dict), std::string(kId, 16));
    EXPECT_EQ(hex(s.file_key()), k.key);
  }
}

TEST(Security, EncryptsUnderTheObjectNumberAndDecryptsBack) {
  const std::string text = "BT /F1 12 Tf (seventeen bytes!!) Tj ET";
  for (const KnownKey& k : kKnownKeys) {
    SCOPED_TRACE(k.name);
    Security s(parsed(k.dict), std::string(kId, 16));
    const Method m = s.string_method();
    // The same text goes in under object 7, object 8 and object 7 again, so that the checks below
    // can tell what the object number changes from what a repeated call changes.
    std::string a = s.encrypt(text, 7, 0, m), b = s.encrypt(text, 8, 0, m), again = s.encrypt(text, 7, 0, m);
    EXPECT_NE(a.find("seventeen"), 0u);
    EXPECT_EQ(s.decrypt(a, 7, 0, m), text);
    EXPECT_EQ(s.decrypt(b, 8, 0, m), text);
    // For RC4 the two differ because the object number goes into the key; for AES the random IV at
    // the front is enough by itself.
    EXPECT_NE(a, b);
    if (m == Method::RC4) {
      // RC4 has no IV, so the same key and text give the same bytes again.
      EXPECT_EQ(a, again);
      EXPECT_NE(s.decrypt(a, 8, 0, m), text) << "the object number is part of the key";
    } else {
      EXPECT_NE(a.substr(0, 16), again.substr(0, 16)) << "each AES encryption gets a fresh IV";
      // The IV takes 16 bytes and padding always adds 1 to 16 more. The text has 38 bytes: 38 / 16
      // + 1 = 3 blocks, 48 bytes, and 64 with the IV.
      EXPECT_EQ(a.size(), 16 + (text.size() / 16 + 1) * 16);
      // Empty text still becomes an IV and one block of pure padding, which must come off again to
      // leave nothing.
      EXPECT_EQ(s.decrypt(s.encrypt("", 3, 0, m), 3, 0, m), "");
    }
  }
}

TEST(Security, StreamsKeepTheirOwnRules) {
  Security aes(parsed(kKnownKeys[2].dict), std::string(kId, 16));  // metadata in the clear
  Security rc4(parsed(kKnownKeys[1].dict), std::string(kId, 16));
  // Each case refers to its Security without owning it, so the Security objects are declared
  // before the arrays and outlive them. The same metadata dictionary is given to both aes and rc4,
  // since only the first has /EncryptMetadata false.
  struct Case {
    const Security& s;
    const char* dict;
    Method want;
  } cases[] = {
      {aes, "<< /Length 3 >>", Method::AESV2},
      {aes, "<< /Type /XRef /W [1 2 1] >>", Method::Identity},
      {aes, "<< /Type /Metadata /Subtype /XML >>", Method::Identity},
      {rc4, "<< /Type /Metadata /Subtype /XML >>", Method::RC4},
      {rc4, "<< /Type /XRef >>", Method::Identity},
      {aes, "<< /Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /StdCF >> null] >>", Method::AESV2},
      {aes, "<< /Filter /Crypt >>", Method::Identity},
      {aes, "<< /Filter /Crypt /DecodeParms << /Name /Identity >> >>", Method::Identity},
  };
  // Embedded files take /EFF, unless a crypt filter of their own says
  // otherwise; other streams /StmF.
  std::string eff = kKnownKeys[2].dict;
  // The 12 characters replaced are exactly "/StmF /StdCF". Ordinary streams now name Identity
  // while embedded files name StdCF, so a mix-up of the two entries gives a wrong method in either
  // direction.
  eff.replace(eff.find("/StmF /StdCF"), 12, "/StmF /Identity /EFF /StdCF");
  const Security attachments(parsed(eff), std::string(kId, 16));
  const Case more[] = {
      {attachments, "<< /Type /EmbeddedFile /Length 3 >>", Method::AESV2},
      {attachments, "<< /Length 3 >>", Method::Identity},
      {attachments, "<< /Type /EmbeddedFile /Filter /Crypt /DecodeParms << /Name /Identity >> >>", Method::Identity},
      {aes, "<< /Type /EmbeddedFile >>", Method::AESV2},
      // A crypt filter's parameters are those at its place among the filters.
      {attachments, "<< /Filter [/FlateDecode /Crypt] /DecodeParms [<< /Name /Identity >> << /Name /StdCF >>] >>",
       Method::AESV2},
      {aes, "<< /Filter [/Crypt] /DecodeParms 5 0 R >>", Method::Identity},
  };
  for (const Case& c : cases) EXPECT_EQ(c.s.stream_method(parsed(c.dict)), c.want) << c.dict;
  for (const Case& c : more) EXPECT_EQ(c.s.stream_method(parsed(c.dict)), c.want) << c.dict;
  // A crypt filter's name is the same name however it is spelt.
  std::string spelt = kKnownKeys[2].dict;
  // In a PDF name "#43" stands for the byte 0x43, "C", so the edited /StmF still names the StdCF
  // entry in /CF. A comparison of the raw spelling would not find it.
  spelt.replace(spelt.find("/StmF /StdCF"), 12, "/StmF /Std#43F");
  Security named(parsed(spelt), std::string(kId, 16));
  EXPECT_EQ(named.stream_method(parsed("<< /Length 3 >>")), Method::AESV2);
}

TEST(Security, RefusesWhatItCannotOpen) {
  const std::string r3 = kKnownKeys[1].dict;
  // Changes the first occurrence of from in a fresh copy of the revision 3 dictionary. The text
  // must occur there: otherwise find returns npos and replace throws std::out_of_range.
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string d = r3;
    d.replace(d.find(from), from.size(), to);
    return d;
  };
  // Besides the password cases, each dictionary differs from a usable one in a single respect.
  // Cutting "566f" from /O, for example, leaves 30 bytes where revision 3 has 32, and "/StmF
  // /Missing" names a crypt filter in a dictionary that has no /CF.
  struct Case {
    std::string dict;
    Refusal want;
  } cases[] = {
      // User password "locked".
      {"<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /Filter /Standard /Length 256 "
       "/O <819c0ac40ae16524d146ad5a5d7dd9269ee9d7f87d7ece6aba539935951fe490f708c971fd3bfa25eb4bb2f95906cb64> "
       "/OE <54731279da0f6716331ce5459248a4aace9db082280c4be8d4bbe8b5091b4d70> /P -4 "
       "/Perms <0102f7ea5474da39c9950eb8996801ad> /R 6 /StmF /StdCF /StrF /StdCF "
       "/U <3c2c96e2b631cc3b095493127bb4e2a210483a3dea5db24efb5a6d8c500a802e81b25eccaa77f6f854b1579d22a91231> "
       "/UE <883f833f203f71ff09ab85a0aeb18a84c65b73f31bef414ccb27c66ffb6ac909> /V 5 >>",
       Refusal::Password},
      {edited("/P -4", "/P -8"), Refusal::Password},  // permissions are part of the key
      {edited("/Filter /Standard", "/Filter /Vendor"), Refusal::UnknownHandler},
      {edited("/V 2", "/V 3"), Refusal::UnknownHandler},
      {edited("/R 3", "/R 7"), Refusal::UnknownHandler},
      {edited("/U <", "/X <"), Refusal::Damaged},
      {edited("/O <566f", "/O <"), Refusal::Damaged},
      {edited("/Length 128", "/Length 12"), Refusal::Damaged},
      {"<< /Filter /Standard /V 4 /R 4 /StmF /Missing /O <" + std::string(64, '0') + "> /U <" +
           std::string(64, '0') + "> >>",
       Refusal::Damaged},
      {"[/Filter /Standard]", Refusal::Damaged},
  };
  // A constructor that returns is reported from inside the try block. An exception of another type
  // than Refused is not caught here and fails the test as well.
  for (const Case& c : cases) {
    try {
      Security s(parsed(c.dict), std::string(kId, 16));
      ADD_FAILURE() << "opened: " << c.dict;
    } catch (const Refused& r) {
      EXPECT_EQ(r.reason, c.want) << c.dict << ": " << r.what();
    }
  }
  // Without the /ID that an RC4 or AES-128 key is made from, no password
  // can be told right or wrong; an AES-256 key needs none.
  try {
    Security s(parsed(r3), "");
    ADD_FAILURE() << "opened without its /ID";
  } catch (const Refused& r) {
    EXPECT_EQ(r.reason, Refusal::IdLost);
  }
  EXPECT_NO_THROW(Security(parsed(kKnownKeys[4].dict), ""));
  try {
    // This is the revision 6 dictionary with a user password. Its key needs no /ID, so the empty
    // one must not turn the reason into IdLost.
    Security s(parsed(cases[0].dict), "");
    ADD_FAILURE() << "opened without its password";
  } catch (const Refused& r) {
    EXPECT_EQ(r.reason, Refusal::Password);
  }
}

// The octal case shows where an escape ends: "\101" is "A", "\061" takes three digits and leaves
// the "2" as text, and "\7" ends with the string. An odd hex digit is completed with 0, so "414"
// is the bytes 41 40, "A@".
TEST(StringValue, ReadsEscapesAndHex) {
  const std::pair<const char*, std::string> cases[] = {
      {"(plain)", "plain"},
      {"(a\\(b\\)c (nested))", "a(b)c (nested)"},
      {"(\\n\\r\\t\\b\\f\\\\)", "\n\r\t\b\f\\"},
      {"(\\101\\0612\\7)", std::string("A12\x07")},
      {"(line\\\r\njoined)", "linejoined"},
      {"(cr\rlf\r\nend)", "cr\nlf\nend"},
      {"(\\q)", "q"},
      {"<48 65 6C6c6F>", "Hello"},
      {"<414>", "A@"},
      {"<>", ""},
  };
  for (const auto& [text, want] : cases) {
    std::vector<Token> v = parsed(text);
    // Nested brackets and escaped ones must stay inside one token, or string_value would get only
    // part of the string.
    ASSERT_EQ(v.size(), 1u) << text;
    EXPECT_EQ(string_value(v[0]), want) << text;
  }
  // The literal is split so that "A" is not read as a third digit of the \xff escape, and the
  // length 3 keeps the leading zero byte from ending the string.
  EXPECT_EQ(hex_string(std::string("\x00\xff" "A", 3)), "<00ff41>");
}

}  // namespace

// The primitives' standard test values, run against whichever library the
// build takes them from (libgcrypt, or Windows' own under Wine).
#include <gtest/gtest.h>

#include <string>

#include "cipher.h"

using namespace quorvel::cipher;

namespace {

// Takes two digits at a time, so "2b7e" gives the bytes 0x2b and 0x7e. An odd last digit is
// dropped, and a pair that starts with no hex digit makes std::stoi throw.
std::string bytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string hex(const std::string& data) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, because a plain char may be negative from 0x80 up and would index before kDigits;
  // 0xd4 gives 13 and 4, so "d4".
  for (unsigned char c : data) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The longer inputs exercise padding. A million bytes are exactly 15625 SHA-256 blocks of 64, so
// the padding needs a block of its own; the 112 bytes given to SHA-512 leave too little of a
// 128-byte block for the marker and 16-byte length, which forces a second one.
TEST(Cipher, DigestsGiveTheStandardValues) {
  struct Case {
    Digest kind;
    std::string data;
    const char* want;
  } cases[] = {
      {Digest::MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {Digest::MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {Digest::SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {Digest::SHA256, std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {Digest::SHA384, "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {Digest::SHA512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {Digest::SHA512,
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
       "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
  };
  // The label stops at 20 characters, or a failure would print the million-byte input.
  for (const Case& c : cases) EXPECT_EQ(hex(digest(c.kind, c.data)), c.want) << c.data.substr(0, 20);
}

// Key streams of keys the length of a 40-bit file key, its object keys and a
// 128-bit key: each encrypts zeros to the stream itself.
TEST(Cipher, Rc4GivesTheStandardKeyStreams) {
  const std::pair<const char*, const char*> cases[] = {
      {"0102030405", "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
      {"0102030405060708090a", "ede3b04643e586cc907dc2185170990203516ba78f413beb223aa5d4d2df6711"},
      {"0102030405060708090a0b0c0d0e0f10", "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c"},
  };
  for (const auto& [key, stream] : cases) {
    EXPECT_EQ(hex(rc4(bytes(key), std::string(32, '\0'))), stream) << key;
    // RC4 XORs data with the stream, so the same call also decrypts: the stream XORed with itself
    // must give zeros back.
    EXPECT_EQ(rc4(bytes(key), bytes(stream)), std::string(32, '\0')) << key;
  }
  EXPECT_EQ(rc4(bytes("0102030405"), ""), "");
}

TEST(Cipher, AesCbcGivesTheStandardValuesBothWays) {
  const std::string iv = bytes("000102030405060708090a0b0c0d0e0f");
  // Four whole blocks, 64 bytes. The expected ciphertexts are 64 bytes too, so a padding block
  // added by the library would fail the comparison.
  const std::string plain = bytes(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const std::pair<const char*, const char*> cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  for (const auto& [key, cipher] : cases) {
    SCOPED_TRACE(key);
    EXPECT_EQ(hex(aes_cbc_encrypt(bytes(key), iv, plain)), cipher);
    EXPECT_EQ(aes_cbc_decrypt(bytes(key), iv, bytes(cipher)), plain);
    // The second half alone chains from the first half's last block.
    EXPECT_EQ(aes_cbc_decrypt(bytes(key), bytes(cipher).substr(16, 16), bytes(cipher).substr(32)), plain.substr(32));
  }
  // No blocks in, no blocks out; PKCS#7 padding would have given 16 bytes here.
  EXPECT_EQ(aes_cbc_encrypt(bytes(cases[0].first), iv, ""), "");
}

// Each call has one fault and is otherwise valid: 17 or 15 bytes of data, a 24-byte key, an 8-byte
// IV. AES itself defines 24-byte keys, but these functions must refuse them.
TEST(Cipher, AesRefusesWhatIsNoWholeBlockOrKey) {
  const std::string key(16, 'k'), iv(16, 'i');
  EXPECT_THROW(aes_cbc_encrypt(key, iv, std::string(17, 'x')), Failure);
  EXPECT_THROW(aes_cbc_decrypt(key, iv, std::string(15, 'x')), Failure);
  EXPECT_THROW(aes_cbc_encrypt(std::string(24, 'k'), iv, std::string(16, 'x')), Failure);
  EXPECT_THROW(aes_cbc_encrypt(key, std::string(8, 'i'), std::string(16, 'x')), Failure);
}

TEST(Cipher, RandomBytesDifferEachTime) {
  const std::string a = random_bytes(32), b = random_bytes(32);
  EXPECT_EQ(a.size(), 32u);
  // Two honest draws of 32 bytes match with a chance of 1 in 2^256, so a failure here means a
  // broken source.
  EXPECT_NE(a, b);
  // Catches a buffer that was sized but never filled.
  EXPECT_NE(a, std::string(32, '\0'));
  EXPECT_EQ(random_bytes(0), "");
}

}  // namespace

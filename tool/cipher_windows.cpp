// The primitives from Windows itself, so that the exe carries no crypto code
// of its own: CNG (bcrypt.dll) for digests, AES and random bytes, and
// CryptoAPI (advapi32.dll) for RC4, which CNG does not offer on every system
// the tool runs on.
#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "cipher.h"

namespace quorvel::cipher {

namespace {

// The system calls take 32-bit lengths, so longer data goes in pieces; a whole
// number of AES blocks each.
constexpr size_t kPiece = size_t{1} << 30;

[[noreturn]] void fail(const char* call, unsigned long code) {
  char text[128];
  std::snprintf(text, sizeof text, "the system's cryptography failed (%s: error 0x%08lx)", call, code);
  throw Failure(text);
}

void check_cng(NTSTATUS status, const char* call) {
  if (!BCRYPT_SUCCESS(status)) fail(call, static_cast<unsigned long>(status));
}

void check_capi(BOOL ok, const char* call) {
  if (!ok) fail(call, GetLastError());
}

PUCHAR bytes(std::string_view s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); }
PUCHAR bytes(std::string& s) { return reinterpret_cast<PUCHAR>(&s[0]); }

// A CNG algorithm provider. Opening one costs more than hashing a small
// string, so each is opened once for the run.
class Provider {
 public:
  explicit Provider(const wchar_t* algorithm, const wchar_t* chaining = nullptr) {
    check_cng(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, 0), "BCryptOpenAlgorithmProvider");
    if (!chaining) return;
    const ULONG size = static_cast<ULONG>((std::wcslen(chaining) + 1) * sizeof(wchar_t));
    NTSTATUS status = BCryptSetProperty(handle_, BCRYPT_CHAINING_MODE,
                                        reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(chaining)), size, 0);
    if (!BCRYPT_SUCCESS(status)) {
      BCryptCloseAlgorithmProvider(handle_, 0);
      fail("BCryptSetProperty", static_cast<unsigned long>(status));
    }
  }
  ~Provider() { BCryptCloseAlgorithmProvider(handle_, 0); }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

const Provider& digest_provider(Digest kind) {
  switch (kind) {
    case Digest::MD5: {
      static const Provider p(BCRYPT_MD5_ALGORITHM);
      return p;
    }
    case Digest::SHA256: {
      static const Provider p(BCRYPT_SHA256_ALGORITHM);
      return p;
    }
    case Digest::SHA384: {
      static const Provider p(BCRYPT_SHA384_ALGORITHM);
      return p;
    }
    case Digest::SHA512: {
      static const Provider p(BCRYPT_SHA512_ALGORITHM);
      return p;
    }
  }
  throw Failure("unknown digest");
}

size_t digest_size(Digest kind) {
  switch (kind) {
    case Digest::MD5: return 16;
    case Digest::SHA256: return 32;
    case Digest::SHA384: return 48;
    case Digest::SHA512: return 64;
  }
  throw Failure("unknown digest");
}

class Hash {
 public:
  explicit Hash(const Provider& p) {
    check_cng(BCryptCreateHash(p.get(), &handle_, nullptr, 0, nullptr, 0, 0), "BCryptCreateHash");
  }
  ~Hash() { BCryptDestroyHash(handle_); }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  void add(std::string_view data) {
    for (size_t at = 0; at < data.size(); at += kPiece) {
      std::string_view piece = data.substr(at, kPiece);
      check_cng(BCryptHashData(handle_, bytes(piece), static_cast<ULONG>(piece.size()), 0), "BCryptHashData");
    }
  }
  std::string finish(size_t size) {
    std::string out(size, '\0');
    check_cng(BCryptFinishHash(handle_, bytes(out), static_cast<ULONG>(size), 0), "BCryptFinishHash");
    return out;
  }

 private:
  BCRYPT_HASH_HANDLE handle_ = nullptr;
};

class SymmetricKey {
 public:
  SymmetricKey(const Provider& p, std::string_view secret) {
    check_cng(BCryptGenerateSymmetricKey(p.get(), &handle_, nullptr, 0, bytes(secret),
                                         static_cast<ULONG>(secret.size()), 0),
              "BCryptGenerateSymmetricKey");
  }
  ~SymmetricKey() { BCryptDestroyKey(handle_); }
  SymmetricKey(const SymmetricKey&) = delete;
  SymmetricKey& operator=(const SymmetricKey&) = delete;
  BCRYPT_KEY_HANDLE get() const { return handle_; }

 private:
  BCRYPT_KEY_HANDLE handle_ = nullptr;
};

const Provider& aes_provider() {
  static const Provider p(BCRYPT_AES_ALGORITHM, BCRYPT_CHAIN_MODE_CBC);
  return p;
}

// Making a key object costs more than encrypting a short string, and an
// AES-256 file encrypts everything under one key: the last one is kept.
const SymmetricKey& aes_key(std::string_view secret) {
  static std::unique_ptr<SymmetricKey> kept;
  static std::string kept_secret;
  if (!kept || kept_secret != secret) {
    kept.reset();
    kept_secret.clear();
    kept = std::make_unique<SymmetricKey>(aes_provider(), secret);
    kept_secret = std::string(secret);
  }
  return *kept;
}

std::string aes_cbc(std::string_view key, std::string_view iv, std::string_view data, bool encrypting) {
  if ((key.size() != 16 && key.size() != 32) || iv.size() != 16 || data.size() % 16)
    throw Failure("AES needs a 16- or 32-byte key, a 16-byte IV and whole blocks");
  const SymmetricKey& k = aes_key(key);
  std::string out(data.size(), '\0');
  std::string chain(iv);
  for (size_t at = 0; at < data.size(); at += kPiece) {
    const std::string_view in = data.substr(at, kPiece);
    const ULONG size = static_cast<ULONG>(in.size());
    PUCHAR to = bytes(out) + at;
    // The system may leave its IV buffer as it likes; the next piece chains
    // from the last ciphertext block, taken here.
    std::string vector = chain;
    ULONG done = 0;
    NTSTATUS status = encrypting ? BCryptEncrypt(k.get(), bytes(in), size, nullptr, bytes(vector), 16, to, size, &done, 0)
                                 : BCryptDecrypt(k.get(), bytes(in), size, nullptr, bytes(vector), 16, to, size, &done, 0);
    check_cng(status, encrypting ? "BCryptEncrypt" : "BCryptDecrypt");
    if (done != size) throw Failure("the system's AES returned fewer bytes than it was given");
    chain = encrypting ? out.substr(at + in.size() - 16, 16) : std::string(in.substr(in.size() - 16));
  }
  return out;
}

// A CryptoAPI context for RC4 without any stored keys. The enhanced providers
// take RC4 keys up to 128 bits; the base one stops at 56.
class Context {
 public:
  Context() {
    if (CryptAcquireContextW(&handle_, nullptr, MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return;
    check_capi(CryptAcquireContextW(&handle_, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT),
               "CryptAcquireContextW");
  }
  ~Context() { CryptReleaseContext(handle_, 0); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  HCRYPTPROV get() const { return handle_; }

 private:
  HCRYPTPROV handle_ = 0;
};

const Context& rc4_context() {
  static const Context c;
  return c;
}

class Rc4Key {
 public:
  explicit Rc4Key(std::string_view secret) {
    BLOBHEADER header{};
    header.bType = PLAINTEXTKEYBLOB;
    header.bVersion = CUR_BLOB_VERSION;
    header.aiKeyAlg = CALG_RC4;
    const DWORD size = static_cast<DWORD>(secret.size());
    std::vector<BYTE> blob(sizeof header + sizeof size + secret.size());
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, &size, sizeof size);
    std::memcpy(blob.data() + sizeof header + sizeof size, secret.data(), secret.size());
    // Without CRYPT_NO_SALT a 40-bit key gets eleven zero bytes of salt
    // appended, which changes its key stream.
    BOOL imported = CryptImportKey(rc4_context().get(), blob.data(), static_cast<DWORD>(blob.size()), 0,
                                   CRYPT_NO_SALT, &handle_);
    SecureZeroMemory(blob.data(), blob.size());
    check_capi(imported, "CryptImportKey");
    drop_salt();
  }
  ~Rc4Key() { CryptDestroyKey(handle_); }
  Rc4Key(const Rc4Key&) = delete;
  Rc4Key& operator=(const Rc4Key&) = delete;
  HCRYPTKEY get() const { return handle_; }

 private:
  // Some providers add the salt to a 40-bit key whatever the flag says; an
  // empty salt set afterwards takes it away again.
  void drop_salt() {
    DWORD salt = 0;
    if (!CryptGetKeyParam(handle_, KP_SALT, nullptr, &salt, 0) || salt == 0) return;
    CRYPT_INTEGER_BLOB none{0, nullptr};
    if (!CryptSetKeyParam(handle_, KP_SALT_EX, reinterpret_cast<BYTE*>(&none), 0)) {
      const DWORD error = GetLastError();
      CryptDestroyKey(handle_);
      fail("CryptSetKeyParam", error);
    }
  }

  HCRYPTKEY handle_ = 0;
};

}  // namespace

std::string digest(Digest kind, std::string_view data) {
  Hash h(digest_provider(kind));
  h.add(data);
  return h.finish(digest_size(kind));
}

std::string rc4(std::string_view key, std::string_view data) {
  if (key.size() < 5 || key.size() > 16) throw Failure("RC4 needs a key of 5 to 16 bytes");
  std::string out(data);
  if (out.empty()) return out;
  Rc4Key k(key);
  for (size_t at = 0; at < out.size(); at += kPiece) {
    DWORD size = static_cast<DWORD>(std::min(kPiece, out.size() - at));
    const BOOL last = at + size == out.size();
    check_capi(CryptEncrypt(k.get(), 0, last, 0, bytes(out) + at, &size, size), "CryptEncrypt");
  }
  return out;
}

std::string aes_cbc_encrypt(std::string_view key, std::string_view iv, std::string_view data) {
  return aes_cbc(key, iv, data, true);
}

std::string aes_cbc_decrypt(std::string_view key, std::string_view iv, std::string_view data) {
  return aes_cbc(key, iv, data, false);
}

std::string random_bytes(size_t count) {
  std::string out(count, '\0');
  for (size_t at = 0; at < count; at += kPiece) {
    const ULONG size = static_cast<ULONG>(std::min(kPiece, count - at));
    check_cng(BCryptGenRandom(nullptr, bytes(out) + at, size, BCRYPT_USE_SYSTEM_PREFERRED_RNG), "BCryptGenRandom");
  }
  return out;
}

}  // namespace quorvel::cipher

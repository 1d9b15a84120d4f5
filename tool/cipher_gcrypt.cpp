// The primitives over libgcrypt, for the Linux builds.
#include <gcrypt.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "cipher.h"

namespace quorvel::cipher {

namespace {

void init_library() {
  static const bool done = [] {
    gcry_check_version(nullptr);
    // Keys live only as long as the process and are never written anywhere;
    // locked memory would need privileges the tool does not have.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  (void)done;
}

int algorithm_of(Digest kind) {
  switch (kind) {
    case Digest::MD5: return GCRY_MD_MD5;
    case Digest::SHA256: return GCRY_MD_SHA256;
    case Digest::SHA384: return GCRY_MD_SHA384;
    case Digest::SHA512: return GCRY_MD_SHA512;
  }
  throw Failure("unknown digest");
}

struct CipherCloser {
  void operator()(gcry_cipher_hd_t h) const { gcry_cipher_close(h); }
};
using Cipher = std::unique_ptr<std::remove_pointer_t<gcry_cipher_hd_t>, CipherCloser>;

// gcry_cipher_open gathers entropy on every call, which costs far more than
// encrypting a short string: one handle is kept for each algorithm and mode,
// and given the key and IV of each use. A new key restarts RC4's stream, a
// new IV the chaining of CBC, so the same key is set again only for RC4.
gcry_cipher_hd_t keyed_cipher(int algo, int mode, std::string_view key, std::string_view iv = {}) {
  struct Kept {
    int algo, mode;
    Cipher handle;
    std::string key;
  };
  thread_local std::vector<Kept> kept;
  init_library();
  auto k = std::find_if(kept.begin(), kept.end(), [&](const Kept& c) { return c.algo == algo && c.mode == mode; });
  if (k == kept.end()) {
    gcry_cipher_hd_t h = nullptr;
    if (gcry_cipher_open(&h, algo, mode, 0)) throw Failure("cipher unavailable");
    kept.push_back(Kept{algo, mode, Cipher(h), {}});
    k = kept.end() - 1;
  }
  gcry_cipher_hd_t h = k->handle.get();
  if (mode == GCRY_CIPHER_MODE_STREAM || k->key != key) {
    k->key.clear();  // a key that failed to set is no key of the handle
    if (gcry_cipher_setkey(h, key.data(), key.size())) throw Failure("bad cipher key");
    k->key = std::string(key);
  }
  if (!iv.empty() && gcry_cipher_setiv(h, iv.data(), iv.size())) throw Failure("bad cipher IV");
  return h;
}

// Runs data through a cipher in place: RC4 either way, AES-CBC as told.
void run_cipher(gcry_cipher_hd_t c, std::string& data, bool encrypting) {
  if (data.empty()) return;
  gcry_error_t e = encrypting ? gcry_cipher_encrypt(c, &data[0], data.size(), nullptr, 0)
                              : gcry_cipher_decrypt(c, &data[0], data.size(), nullptr, 0);
  if (e) throw Failure("cipher failed");
}

std::string aes_cbc(std::string_view key, std::string_view iv, std::string_view data, bool encrypting) {
  if ((key.size() != 16 && key.size() != 32) || iv.size() != 16 || data.size() % 16)
    throw Failure("AES needs a 16- or 32-byte key, a 16-byte IV and whole blocks");
  int algo = key.size() == 32 ? GCRY_CIPHER_AES256 : GCRY_CIPHER_AES128;
  std::string out(data);
  run_cipher(keyed_cipher(algo, GCRY_CIPHER_MODE_CBC, key, iv), out, encrypting);
  return out;
}

}  // namespace

std::string digest(Digest kind, std::string_view data) {
  init_library();
  const int algo = algorithm_of(kind);
  std::string out(gcry_md_get_algo_dlen(algo), '\0');
  gcry_md_hash_buffer(algo, &out[0], data.data(), data.size());
  return out;
}

std::string rc4(std::string_view key, std::string_view data) {
  std::string out(data);
  run_cipher(keyed_cipher(GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, key), out, true);
  return out;
}

std::string aes_cbc_encrypt(std::string_view key, std::string_view iv, std::string_view data) {
  return aes_cbc(key, iv, data, true);
}

std::string aes_cbc_decrypt(std::string_view key, std::string_view iv, std::string_view data) {
  return aes_cbc(key, iv, data, false);
}

std::string random_bytes(size_t count) {
  init_library();
  std::string out(count, '\0');
  if (count) gcry_randomize(&out[0], count, GCRY_STRONG_RANDOM);
  return out;
}

}  // namespace quorvel::cipher

// The cryptographic primitives that encrypted files need, from the platform's
// own library: Windows' on Windows, libgcrypt elsewhere. crypt.cpp builds the
// file's algorithms on these alone.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel::cipher {

// The system refused or failed a cryptographic call: the result would be
// wrong, so nothing is written.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Digest { MD5, SHA256, SHA384, SHA512 };

std::string digest(Digest kind, std::string_view data);

// Encrypts and decrypts alike; keys of 5 to 16 bytes.
std::string rc4(std::string_view key, std::string_view data);

// AES-128 or AES-256 by the key's size (16 or 32 bytes), CBC from a 16-byte
// IV, over whole blocks: padding is the caller's.
std::string aes_cbc_encrypt(std::string_view key, std::string_view iv, std::string_view data);
std::string aes_cbc_decrypt(std::string_view key, std::string_view iv, std::string_view data);

// Bytes from the system's secure generator.
std::string random_bytes(size_t count);

}  // namespace quorvel::cipher

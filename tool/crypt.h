// Encrypted files: the standard security handler, opened with the empty user
// password, so that a copy can be read and then encrypted again with the same
// file key under its new object numbers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "syntax.h"

namespace quorvel {

// The file cannot be opened: it needs a password, or its /Encrypt names a
// handler or settings this program does not read.
// IdLost: keyed by a file ID that the file no longer holds. Undecided: an
// encryption dictionary that no trailer names, whose key cannot be made,
// and objects that do not tell whether it applies to them.
enum class Refusal : uint8_t { Password, UnknownHandler, Damaged, IdLost, Undecided };
struct Refused : std::runtime_error {
  Refused(Refusal why, const std::string& what) : std::runtime_error(what), reason(why) {}
  Refusal reason;
};

enum class Method : uint8_t { Identity, RC4, AESV2, AESV3 };

// What the document names a stream as, whatever its own /Type says: the
// file an /EF dictionary names, the catalog's /Metadata.
enum class Named : uint8_t { Nothing, EmbeddedFile, Metadata };

class Security {
 public:
  // dict: the /Encrypt dictionary as a token run; first_id: the bytes of the
  // first /ID element, empty when the file has none. Throws Refused.
  Security(const std::vector<Token>& dict, std::string_view first_id);

  Method string_method() const { return strings_; }
  // The method for streams that say nothing else, such as object streams.
  Method default_stream_method() const { return streams_; }
  // The method for a stream, given its dictionary and what the document
  // names it as: cross-reference streams are never encrypted, metadata
  // only when the file says so, a stream may name a crypt filter of its
  // own, and embedded files may have theirs.
  Method stream_method(const std::vector<Token>& dict, Named named = Named::Nothing) const;
  // Whether embedded files, or metadata, are encrypted otherwise than
  // other streams: only then does what names a stream matter.
  bool embedded_files_differ() const { return embedded_files_ != streams_; }
  bool metadata_differs() const { return !encrypt_metadata_ && streams_ != Method::Identity; }

  // sound, when given, is false for AES data that is no IV and whole blocks
  // ending in valid padding: left in clear by its writer, or damaged.
  std::string decrypt(std::string_view data, uint32_t num, uint32_t gen, Method m, bool* sound = nullptr) const;
  // AES gets a fresh random IV each time.
  std::string encrypt(std::string_view plain, uint32_t num, uint32_t gen, Method m) const;

  // Whether the file key is made from the first /ID element (revisions 2
  // to 4).
  bool keyed_by_id() const { return revision_ < 5; }
  // An ID for the copy of a file that has none, the same for every copy.
  std::string made_id() const;

  // For the known-answer tests only; never shown to anyone.
  const std::string& file_key() const { return key_; }

 private:
  Method method_named(std::string_view name) const;
  void read_crypt_filters(const std::vector<Token>& dict);
  bool authenticate_rc4(std::string_view padded_password, std::string_view first_id);
  std::string user_password_from_owner() const;
  bool authenticate_aes256();
  std::string object_key(uint32_t num, uint32_t gen, Method m) const;
  std::string fresh_iv() const;

  int revision_ = 0;
  size_t key_length_ = 5;  // bytes
  int32_t permissions_ = 0;
  bool encrypt_metadata_ = true;
  std::string owner_, user_, owner_key_, user_key_;
  Method strings_ = Method::RC4, streams_ = Method::RC4;
  Method embedded_files_ = Method::RC4;  // /EFF, else as other streams
  std::vector<std::pair<std::string, Method>> filters_;  // /CF by name
  std::string key_;
  mutable std::string iv_pool_;
  mutable size_t iv_pool_used_ = 0;
};

// The bytes a literal or hex string token stands for.
std::string string_value(const Token& t);
// Bytes written as a hex string.
std::string hex_string(std::string_view bytes);

}  // namespace quorvel

// Sealing an encrypted file's copy: its strings and streams encrypted under
// their new numbers with the input's file key, and its /Encrypt dictionary
// kept as it stands, so that the same empty password opens the copy with
// the same permissions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"

namespace quorvel {

class Sealer {
 public:
  Sealer(Document& doc, Report& report) : encryption_(doc.encryption()), trailer_(doc.trailer()), report_(report) {}

  // Whether the copy is encrypted.
  bool active() const { return encryption_.security() != nullptr; }
  // Whether input object num's strings and streams are encrypted in the
  // copy: all but the /Encrypt dictionary. The values it names are written
  // into it, so an object among them that the copy also keeps on its own
  // is an object like any other there, and a copy of the copy reads it so.
  bool seals(uint32_t num) const { return active() && !is_encrypt_dictionary(num); }
  // Whether input object num may go into an object stream. A packed
  // object's strings are encrypted with its object stream; the /Encrypt
  // dictionary is never packed, since it unlocks those streams. Nor is any
  // object whose strings would then go out in the clear.
  bool lets_pack(uint32_t num) const {
    return !is_encrypt_dictionary(num) &&
           !(active() && encryption_.security()->default_stream_method() == Method::Identity);
  }

  // Strings are encrypted under the object's new number, which the keys of
  // RC4 and AES-128 depend on. The tokens point into this sealer until the
  // next call.
  void seal_strings(Object& obj, uint32_t new_num);
  // A stream's data under its new number; Identity leaves it as it is. The
  // result lives until the next call.
  std::string_view seal_stream(std::string_view data, uint32_t new_num, Method method);
  // The method for a copied stream, given its input number and
  // dictionary, and for an object stream of the copy.
  Method stream_method(uint32_t num, const std::vector<Token>& dict) const {
    return encryption_.stream_method(num, dict);
  }
  Method object_stream_method() const {
    return active() ? encryption_.security()->default_stream_method() : Method::Identity;
  }

  // The value of the trailer's /Encrypt, as tokens [0, end) of the result:
  // an indirect dictionary stays indirect, since the document itself may
  // refer to it.
  const std::vector<Token>& encrypt_value(size_t& end) const;
  // Input object num as the copy writes it when it is the /Encrypt
  // dictionary: that dictionary with the values it names written in, so
  // that none of them can be packed or encrypted as an object of the copy.
  void keep_encrypt_dictionary(uint32_t num, Object& obj);

 private:
  bool is_encrypt_dictionary(uint32_t num) const {
    return active() && encryption_.object() != 0 && num == encryption_.object();
  }

  const Encryption& encryption_;
  const Trailer& trailer_;
  Report& report_;
  std::vector<std::string> sealed_strings_;  // token texts point here
  std::string sealed_data_;
};

}  // namespace quorvel

// Sealing an encrypted file's copy with the input's file key.
#include "sealing.h"

namespace quorvel {

void Sealer::seal_strings(Object& obj, uint32_t new_num) {
  const Security& s = *encryption_.security();
  const Method m = s.string_method();
  sealed_strings_.clear();
  if (m == Method::Identity) return;
  for (const Token& t : obj.value)
    if (t.kind == Tok::String || t.kind == Tok::HexString)
      sealed_strings_.push_back(hex_string(s.encrypt(string_value(t), new_num, 0, m)));
  // Only now that sealed_strings_ no longer grows can tokens point into it.
  size_t k = 0;
  for (Token& t : obj.value) {
    if (t.kind != Tok::String && t.kind != Tok::HexString) continue;
    t.kind = Tok::HexString;
    t.text = sealed_strings_[k++];
  }
}

std::string_view Sealer::seal_stream(std::string_view data, uint32_t new_num, Method method) {
  if (method == Method::Identity) return data;
  sealed_data_ = encryption_.security()->encrypt(data, new_num, 0, method);
  return sealed_data_;
}

const std::vector<Token>& Sealer::encrypt_value(size_t& end) const {
  const std::vector<Token>& v = encryption_.object() ? trailer_.encrypt : encryption_.dict();
  end = encryption_.object() ? 1 : v.size();
  return v;
}

void Sealer::keep_encrypt_dictionary(uint32_t num, Object& obj) {
  if (num != encryption_.object() || !active()) return;
  // Its /Length is the key's length in bits: written as a stream, it would
  // become the data's length and lock the copy. Data after it has no
  // meaning to any reader, but is not dropped unsaid.
  if (obj.is_stream && !obj.data.empty())
    report_.warn("object " + std::to_string(num) + ": the encryption dictionary is followed by stream data, left out",
                       true);
  obj.is_stream = false;
  obj.value = encryption_.dict();
}

}  // namespace quorvel

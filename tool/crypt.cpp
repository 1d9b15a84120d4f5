#include "crypt.h"

#include "cipher.h"

namespace quorvel {

namespace {

// What an empty password is padded to before hashing.
const char kPadding[] =
    "\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08"
    "\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE\x64\x53\x69\x7A";
constexpr std::string_view kPad(kPadding, 32);

using cipher::Digest;
using cipher::digest;
using cipher::rc4;

std::string aes_cbc(std::string_view key, std::string_view iv, std::string_view data, bool encrypting) {
  return encrypting ? cipher::aes_cbc_encrypt(key, iv, data) : cipher::aes_cbc_decrypt(key, iv, data);
}

std::string little_endian(uint64_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// The AES-256 revisions' hash of a password with a salt (revision 6 hashes
// again and again; revision 5 once).
// user_hash is empty for the user password and the 48 bytes of /U for the
// owner password.
std::string password_hash(int revision, std::string_view password, std::string_view salt,
                          std::string_view user_hash) {
  std::string k = digest(Digest::SHA256, std::string(password) + std::string(salt) + std::string(user_hash));
  if (revision == 5) return k;
  for (unsigned round = 1;; ++round) {
    std::string block = std::string(password) + k + std::string(user_hash), k1;
    for (int i = 0; i < 64; ++i) k1 += block;
    std::string e = aes_cbc(std::string_view(k).substr(0, 16), std::string_view(k).substr(16, 16), k1, true);
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[i]);
    static const Digest kHashes[] = {Digest::SHA256, Digest::SHA384, Digest::SHA512};
    k = digest(kHashes[sum % 3], e);
    if (round >= 64 && static_cast<unsigned char>(e.back()) <= round - 32) break;
  }
  return k.substr(0, 32);
}

Method method_of(const Token& cfm) {
  if (is_name(cfm, "V2")) return Method::RC4;
  if (is_name(cfm, "AESV2")) return Method::AESV2;
  if (is_name(cfm, "AESV3")) return Method::AESV3;
  if (is_name(cfm, "None")) return Method::Identity;
  throw Refused(Refusal::UnknownHandler, "encrypted with a crypt filter method quorvel does not know");
}

std::string string_entry(const std::vector<Token>& dict, std::string_view key, size_t min_size) {
  size_t i = dict_find(dict, key);
  if (i == npos || (dict[i].kind != Tok::String && dict[i].kind != Tok::HexString))
    throw Refused(Refusal::Damaged, "an encryption string is missing");
  std::string s = string_value(dict[i]);
  if (s.size() < min_size)
    throw Refused(Refusal::Damaged, "an encryption string is too short");
  return s;
}

}  // namespace

Security::Security(const std::vector<Token>& dict, std::string_view first_id) {
  if (dict.empty() || dict[0].kind != Tok::DictOpen)
    throw Refused(Refusal::Damaged, "its encryption dictionary is damaged");
  size_t filter = dict_find(dict, "Filter");
  if (filter == npos || !is_name(dict[filter], "Standard"))
    throw Refused(Refusal::UnknownHandler, "encrypted with a security handler quorvel does not know");
  const int64_t v = int_at(dict, dict_find(dict, "V"), 0);
  revision_ = static_cast<int>(int_at(dict, dict_find(dict, "R"), 0));
  if (v < 1 || v == 3 || v > 5 || revision_ < 2 || revision_ > 6)
    throw Refused(Refusal::UnknownHandler, "unknown /V or /R");
  permissions_ = static_cast<int32_t>(int_at(dict, dict_find(dict, "P"), 0));
  // Metadata is left in clear only by the crypt filters of /V 4 and 5;
  // readers of the older versions decrypt it whatever the key says.
  size_t meta = dict_find(dict, "EncryptMetadata");
  encrypt_metadata_ = v < 4 || meta == npos || dict[meta].kind != Tok::False;
  const size_t hash_size = revision_ >= 5 ? 48 : 32;
  owner_ = string_entry(dict, "O", hash_size).substr(0, hash_size);
  user_ = string_entry(dict, "U", hash_size).substr(0, hash_size);
  if (v == 2) {
    int64_t bits = int_at(dict, dict_find(dict, "Length"), 40);
    if (bits < 40 || bits > 128 || bits % 8) throw Refused(Refusal::Damaged, "its encryption dictionary is damaged (/Length)");
    key_length_ = static_cast<size_t>(bits / 8);
  } else if (v == 4) {
    key_length_ = 16;
  } else if (v == 5) {
    key_length_ = 32;
  }
  if (v >= 4) read_crypt_filters(dict);
  bool ok;
  if (revision_ >= 5) {
    user_key_ = string_entry(dict, "UE", 32).substr(0, 32);
    size_t oe = dict_find(dict, "OE");
    if (oe != npos) owner_key_ = string_value(dict[oe]);
    ok = authenticate_aes256();
  } else {
    ok = authenticate_rc4(kPad, first_id) || authenticate_rc4(user_password_from_owner(), first_id);
  }
  // Without the file ID that the key is made from, the empty password
  // cannot be told from another: saying a password is needed would be untrue.
  if (!ok && revision_ < 5 && first_id.empty()) throw Refused(Refusal::IdLost, "its file ID is lost");
  if (!ok) throw Refused(Refusal::Password, "protected by a password");
}

void Security::read_crypt_filters(const std::vector<Token>& dict) {
  size_t cf = dict_find(dict, "CF");
  if (cf != npos && dict[cf].kind == Tok::DictOpen) {
    for (const DictEntry& e : DictEntries(dict, cf)) {
      if (dict[e.value()].kind != Tok::DictOpen) continue;
      size_t cfm = dict_find(dict, "CFM", e.value());
      Method m = cfm == npos ? Method::Identity : method_of(dict[cfm]);
      filters_.emplace_back(name_bytes(dict[e.key()].text), m);
    }
  }
  auto named = [&](const char* key) {
    size_t i = dict_find(dict, key);
    if (i == npos) return Method::Identity;
    if (dict[i].kind != Tok::Name) throw Refused(Refusal::Damaged, "/StrF, /StmF or /EFF is no name");
    return method_named(name_bytes(dict[i].text));
  };
  strings_ = named("StrF");
  streams_ = named("StmF");
  embedded_files_ = dict_find(dict, "EFF") == npos ? streams_ : named("EFF");
}

Method Security::method_named(std::string_view name) const {
  if (name == "Identity") return Method::Identity;
  for (const auto& [n, m] : filters_)
    if (n == name) return m;
  throw Refused(Refusal::Damaged, "no such crypt filter");
}

// An empty owner password opens the file too: it unlocks the user password
// that /O holds.
std::string Security::user_password_from_owner() const {
  std::string hash = digest(Digest::MD5, kPad);
  if (revision_ >= 3)
    for (int i = 0; i < 50; ++i) hash = digest(Digest::MD5, hash);
  const std::string key = hash.substr(0, key_length_);
  if (revision_ == 2) return rc4(key, owner_);
  std::string password = owner_;
  for (int i = 19; i >= 0; --i) {
    std::string k = key;
    for (char& c : k) c = static_cast<char>(c ^ i);
    password = rc4(k, password);
  }
  return password;
}

bool Security::authenticate_rc4(std::string_view padded_password, std::string_view first_id) {
  std::string input = std::string(padded_password) + owner_ + little_endian(static_cast<uint32_t>(permissions_), 4) +
                      std::string(first_id);
  if (revision_ >= 4 && !encrypt_metadata_) input += "\xFF\xFF\xFF\xFF";
  std::string hash = digest(Digest::MD5, input);
  if (revision_ >= 3)
    for (int i = 0; i < 50; ++i) hash = digest(Digest::MD5, hash.substr(0, key_length_));
  key_ = hash.substr(0, key_length_);
  if (revision_ == 2) return rc4(key_, kPad) == user_;
  std::string check = rc4(key_, digest(Digest::MD5, std::string(kPad) + std::string(first_id)));
  for (int i = 1; i <= 19; ++i) {
    std::string k = key_;
    for (char& c : k) c = static_cast<char>(c ^ i);
    check = rc4(k, check);
  }
  return check == user_.substr(0, 16);
}

bool Security::authenticate_aes256() {
  const std::string_view u(user_), o(owner_);
  const std::string zero_iv(16, '\0');
  if (password_hash(revision_, "", u.substr(32, 8), {}) == u.substr(0, 32)) {
    key_ = aes_cbc(password_hash(revision_, "", u.substr(40, 8), {}), zero_iv, user_key_, false);
    return true;
  }
  if (owner_key_.size() >= 32 && password_hash(revision_, "", o.substr(32, 8), u) == o.substr(0, 32)) {
    key_ = aes_cbc(password_hash(revision_, "", o.substr(40, 8), u), zero_iv, owner_key_.substr(0, 32), false);
    return true;
  }
  return false;
}

namespace {

// Index k of the value at index v of dict, an array or a single value (as
// k 0); npos when there is none.
size_t nth_value(const std::vector<Token>& dict, size_t v, size_t k) {
  if (v == npos || v >= dict.size()) return npos;
  if (dict[v].kind != Tok::ArrayOpen) return k == 0 ? v : npos;
  size_t at = v + 1;
  for (; k > 0 && at < dict.size() && dict[at].kind != Tok::ArrayClose; --k) at = skip_value(dict, at);
  return at < dict.size() && dict[at].kind != Tok::ArrayClose ? at : npos;
}

}  // namespace

// Readers take a stream's own crypt filter first, then the one for embedded
// files, then the default: a stream decrypted or sealed with any other
// would come out as garbage.
// Both keys that say what a stream is are optional: the /Type of metadata
// or of an embedded file may be missing where the document names it so.
Method Security::stream_method(const std::vector<Token>& dict, Named named) const {
  size_t type = dict_find(dict, "Type");
  if (type != npos && is_name(dict[type], "XRef")) return Method::Identity;
  const bool metadata = named == Named::Metadata || (type != npos && is_name(dict[type], "Metadata"));
  if (metadata && !encrypt_metadata_) return Method::Identity;
  const bool embedded = named == Named::EmbeddedFile || (type != npos && is_name(dict[type], "EmbeddedFile"));
  const Method otherwise = embedded ? embedded_files_ : streams_;
  const size_t filters = dict_find(dict, "Filter");
  size_t k = 0, filter;
  while ((filter = nth_value(dict, filters, k)) != npos && !is_name(dict[filter], "Crypt")) ++k;
  if (filter == npos) return otherwise;
  // The crypt filter's parameters: the dictionary at its place among them.
  const size_t parms = nth_value(dict, dict_find(dict, "DecodeParms"), k);
  const size_t name = parms == npos || dict[parms].kind != Tok::DictOpen ? npos : dict_find(dict, "Name", parms);
  if (name == npos || dict[name].kind != Tok::Name) return Method::Identity;
  try {
    return method_named(name_bytes(dict[name].text));
  } catch (const Refused&) {
    return otherwise;
  }
}

std::string Security::made_id() const { return digest(Digest::MD5, owner_ + user_); }

std::string Security::object_key(uint32_t num, uint32_t gen, Method m) const {
  if (m == Method::AESV3) return key_;
  std::string input = key_ + little_endian(num, 3) + little_endian(gen, 2);
  if (m == Method::AESV2) input += "sAlT";
  return digest(Digest::MD5, input).substr(0, std::min<size_t>(key_length_ + 5, 16));
}

std::string Security::decrypt(std::string_view data, uint32_t num, uint32_t gen, Method m, bool* sound) const {
  if (sound) *sound = true;
  if (m == Method::Identity) return std::string(data);
  std::string key = object_key(num, gen, m);
  if (m == Method::RC4) return rc4(key, data);
  // The IV, then whole blocks; a damaged tail that is no whole block is
  // dropped, and padding is removed only when it is padding.
  if (sound) *sound = data.size() >= 32 && data.size() % 16 == 0;
  if (data.size() < 32) return std::string();
  std::string out = aes_cbc(key, data.substr(0, 16), data.substr(16, (data.size() - 16) / 16 * 16), false);
  size_t pad = static_cast<unsigned char>(out.back());
  if (pad >= 1 && pad <= 16 && out.compare(out.size() - pad, pad, std::string(pad, static_cast<char>(pad))) == 0)
    out.resize(out.size() - pad);
  else if (sound)
    *sound = false;
  return out;
}

std::string Security::encrypt(std::string_view plain, uint32_t num, uint32_t gen, Method m) const {
  if (m == Method::Identity) return std::string(plain);
  std::string key = object_key(num, gen, m);
  if (m == Method::RC4) return rc4(key, plain);
  const std::string iv = fresh_iv();
  size_t pad = 16 - plain.size() % 16;
  std::string padded = std::string(plain) + std::string(pad, static_cast<char>(pad));
  return iv + aes_cbc(key, iv, padded, true);
}

// Each call to the generator gathers entropy anew, which costs more than the
// encryption of a small string; IVs are drawn from it in batches instead.
std::string Security::fresh_iv() const {
  if (iv_pool_used_ + 16 > iv_pool_.size()) {
    iv_pool_ = cipher::random_bytes(4096);
    iv_pool_used_ = 0;
  }
  iv_pool_used_ += 16;
  return iv_pool_.substr(iv_pool_used_ - 16, 16);
}

std::string string_value(const Token& t) {
  std::string out;
  std::string_view s = t.text;
  if (t.kind == Tok::HexString) {
    int high = -1;
    for (size_t i = 1; i < s.size() && s[i] != '>'; ++i) {
      int d = hex_value(static_cast<unsigned char>(s[i]));
      if (d < 0) continue;
      if (high < 0) {
        high = d;
      } else {
        out += static_cast<char>(high << 4 | d);
        high = -1;
      }
    }
    if (high >= 0) out += static_cast<char>(high << 4);
    return out;
  }
  if (t.kind != Tok::String) return out;
  // An unbalanced string's parentheses are bytes; its last ")" closes it.
  const bool unbalanced = t.num == 1;
  if (unbalanced && s.size() >= 2) s.remove_suffix(1);
  int depth = 1;
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      char e = s[++i];
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case '\r':
          if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
          break;
        case '\n': break;
        default:
          if (e >= '0' && e <= '7') {
            int v = e - '0';
            for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++k) v = v * 8 + (s[++i] - '0');
            out += static_cast<char>(v & 0xFF);
          } else {
            out += e;
          }
      }
      continue;
    }
    if (c == '(' && !unbalanced) ++depth;
    if (c == ')' && !unbalanced && --depth == 0) break;
    if (c == '\r') {
      // An end of line inside a string is one "\n", however it was written.
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
      c = '\n';
    }
    out += c;
  }
  return out;
}

std::string hex_string(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2 + 2);
  out += '<';
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  out += '>';
  return out;
}

}  // namespace quorvel

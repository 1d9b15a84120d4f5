// An encrypted file's security: the /Encrypt dictionary read with the
// values it names, the handler opened, objects decrypted.
#include "encryption.h"

#include <algorithm>

namespace quorvel {

void Encryption::forget() {
  security_.reset();
  dict_ = Object{};
  num_ = 0;
  parts_.clear();
  holders_.clear();
}

void Encryption::open(Trailer& trailer, const std::vector<FileScan::Definition>& definitions) {
  const bool unnamed = trailer.encrypt_unnamed;
  forget();
  if (trailer.encrypt.empty()) return;
  // Object streams are encrypted: read before the key is known, one would
  // be decoded from ciphertext, and kept so. The encryption dictionary and
  // its values are read only from outside them.
  opening_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{opening_};
  read_dictionary(trailer.encrypt);
  if (unnamed && objects_stored_in_clear(definitions)) {
    // An encryption dictionary left behind by whatever decrypted the file.
    trailer.forget_encryption();
    forget();
    return;
  }
  // The file key of revisions 2 to 4 is made from the first /ID element,
  // which any trailer of the file may have kept; a file without one is
  // keyed with an empty one.
  const auto& id = trailer.id;
  security_ = std::make_unique<Security>(dict_.value, id.size() > 1 ? string_value(id[1]) : std::string());
  if (unnamed)
    findings_.keep(num_, "object " + std::to_string(num_) +
                             ": the file's encryption dictionary, which no trailer names (the trailer is lost); its "
                             "objects are decrypted with it and the copy encrypted alike");
  if (trailer.id.empty() && !security_->keyed_by_id()) give_made_id(trailer);
}

void Encryption::read_dictionary(const std::vector<Token>& value) {
  if (value[0].kind == Tok::Ref) {
    if (value[0].num <= 0 || value[0].num > kMaxObjectNumber ||
        !objects_.load(static_cast<uint32_t>(value[0].num), value[0].gen, dict_, 0, true))
      throw Refused(Refusal::Damaged, "its encryption dictionary is missing");
    num_ = static_cast<uint32_t>(value[0].num);
  } else {
    dict_.value = value;
  }
  dict_.value = with_security_values_inline(dict_.value);
}

// Readers expect an encrypted file to have an /ID. A key made from it could
// not take a new one; an AES-256 key is not, and its copy gets one.
void Encryption::give_made_id(Trailer& trailer) {
  made_id_ = hex_string(security_->made_id());
  trailer.take_made_id(made_id_);
  report_.warn("the encrypted file has no /ID, which readers expect; the copy gets one made from its encryption "
               "dictionary");
}

std::vector<uint32_t> Encryption::parts() const {
  std::vector<uint32_t> parts(parts_.begin(), parts_.end());
  parts.push_back(num_);
  std::sort(parts.begin(), parts.end());
  return parts;
}

// The decrypted strings are kept as hex strings, which need no escaping and
// which the writer encrypts again like any other string.
void Encryption::decrypt(uint32_t num, uint32_t gen, Object& out) {
  const Method strings = security_->string_method();
  const Method stream = out.is_stream ? security_->stream_method(out.value) : Method::Identity;
  auto plain = std::make_shared<std::string>();
  std::vector<std::pair<size_t, size_t>> spans;  // per string token: offset, size in plain
  size_t undecryptable = 0;
  if (strings != Method::Identity) {
    for (const Token& t : out.value) {
      if (t.kind != Tok::String && t.kind != Tok::HexString) continue;
      const std::string stored = string_value(t);
      bool sound = true;
      std::string plain_bytes = security_->decrypt(stored, num, gen, strings, &sound);
      // Some writers leave a string in clear; a damaged one is kept whole
      // too, rather than emptied or cut.
      if (!sound && !stored.empty()) {
        plain_bytes = stored;
        ++undecryptable;
      }
      std::string hex = hex_string(plain_bytes);
      spans.emplace_back(plain->size(), hex.size());
      *plain += hex;
    }
  }
  if (undecryptable && undecryptable_.insert(num).second)
    findings_.keep(num, "object " + std::to_string(num) + ": " +
                          (undecryptable == 1 ? std::string("a string does") : std::to_string(undecryptable) + " strings do") +
                          " not decrypt to valid AES padding; kept as stored",
                 false);
  size_t data_at = plain->size();
  if (stream != Method::Identity) *plain += security_->decrypt(out.data, num, gen, stream);
  if (spans.empty() && stream == Method::Identity) return;
  const std::string_view text(*plain);
  size_t k = 0;
  for (Token& t : out.value) {
    if (strings == Method::Identity || (t.kind != Tok::String && t.kind != Tok::HexString)) continue;
    t.kind = Tok::HexString;
    t.text = text.substr(spans[k].first, spans[k].second);
    ++k;
  }
  if (stream != Method::Identity) {
    out.stored = out.data;
    out.data = text.substr(data_at);
  }
  out.decrypted = std::move(plain);
}

namespace {

// Whether data starts as Flate data does: a zlib header, which random
// bytes are in about one case of five hundred.
bool zlib_header(std::string_view data) {
  if (data.size() < 2) return false;
  const unsigned cmf = static_cast<unsigned char>(data[0]), flg = static_cast<unsigned char>(data[1]);
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf << 8 | flg) % 31 == 0;
}

bool is_printable(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c == '\n' || c == '\r' || c == '\t'; }

// Printable ASCII and ends of lines only, as random bytes hardly are; or
// the same in UTF-16 after its byte order mark.
bool is_text(std::string_view bytes) {
  const bool wide = bytes.size() % 2 == 0 && bytes.substr(0, 2) == "\xFE\xFF";
  for (size_t i = wide ? 2 : 0; i < bytes.size(); i += wide ? 2 : 1)
    if ((wide && bytes[i] != 0) || !is_printable(static_cast<unsigned char>(bytes[wide ? i + 1 : i]))) return false;
  return true;
}

// Whether the name under key is name, or the key is absent.
bool is_name_or_absent(const std::vector<Token>& dict, const char* key, const char* name) {
  const size_t at = dict_find(dict, key);
  return at == npos || is_name(dict[at], name);
}

}  // namespace

// An encryption dictionary that no trailer names may be one left behind by
// whatever decrypted the file. The first objects of the file tell: stored
// in clear, Flate streams start as Flate data does and strings are text,
// which encrypted data and strings are only by chance. Without a word
// either way the file is taken as encrypted.
bool Encryption::objects_stored_in_clear(const std::vector<FileScan::Definition>& definitions) {
  const auto& dict = dict_.value;
  const bool streams_sealed = int_at(dict, dict_find(dict, "V"), 0) < 4 || !is_name_or_absent(dict, "StmF", "Identity");
  const bool strings_sealed = int_at(dict, dict_find(dict, "V"), 0) < 4 || !is_name_or_absent(dict, "StrF", "Identity");
  constexpr size_t kObjectsLookedAt = 64, kVotes = 16;
  size_t looked_at = 0, clear = 0, sealed = 0;
  Object obj;
  // Objects are read here only to be looked at: their damage is told when
  // the copy reads them, if it does.
  Findings::Scope looking_only(findings_, Findings::Mode::Ignore);
  for (const FileScan::Definition& d : definitions) {
    if (++looked_at > kObjectsLookedAt || clear + sealed >= kVotes) break;
    if (d.xref_stream || d.num == num_ || !parser_.parse_at(static_cast<size_t>(d.at), d.num, obj, 0, false)) continue;
    for (const Token& t : obj.value) {
      if (!strings_sealed || (t.kind != Tok::String && t.kind != Tok::HexString)) continue;
      const std::string bytes = string_value(t);
      if (bytes.size() >= 3) ++(is_text(bytes) ? clear : sealed);
    }
    if (!streams_sealed || !obj.is_stream) continue;
    const size_t type = dict_find(obj.value, "Type");
    if (type != npos && (is_name(obj.value[type], "Metadata") || is_name(obj.value[type], "EmbeddedFile"))) continue;
    const size_t filter = dict_find(obj.value, "Filter");
    const size_t first = filter != npos && obj.value[filter].kind == Tok::ArrayOpen ? filter + 1 : filter;
    if (first == npos || first >= obj.value.size() || !is_name(obj.value[first], "FlateDecode")) continue;
    ++(zlib_header(obj.data) ? clear : sealed);
  }
  return clear > sealed;
}

namespace {

// Tokens read into the /Encrypt dictionary from the objects its values name.
constexpr size_t kMaxInlineTokens = 1 << 16;

// The keys of an encryption dictionary that a reader needs to decrypt.
bool is_security_key(const Token& key) {
  for (const char* name : {"Filter", "SubFilter", "V", "Length", "CF", "StmF", "StrF", "EFF", "R", "O", "U", "OE",
                           "UE", "P", "Perms", "EncryptMetadata", "Recipients"})
    if (is_name(key, name)) return true;
  return false;
}

}  // namespace

// Only what decryption needs is read in: any other key of the dictionary
// (even a /Parent, where the dictionary doubles as a page) keeps its
// references, which name objects of the copy like any other.
std::vector<Token> Encryption::with_security_values_inline(const std::vector<Token>& dict) {
  Inlining in{{}, {}, kMaxInlineTokens};
  if (dict.empty() || dict[0].kind != Tok::DictOpen) return with_values_inline(dict, 0, in);
  std::vector<Token> out(1, dict[0]);
  size_t rest = 1;  // where the entries end
  for (const DictEntry& e : DictEntries(dict)) {
    const std::vector<Token> value(dict.begin() + static_cast<long>(e.value()), dict.begin() + static_cast<long>(e.end()));
    out.push_back(dict[e.key()]);
    if (is_security_key(dict[e.key()])) {
      const std::vector<Token> inlined = with_values_inline(value, 0, in);
      out.insert(out.end(), inlined.begin(), inlined.end());
    } else {
      out.insert(out.end(), value.begin(), value.end());
    }
    rest = e.end();
  }
  out.insert(out.end(), dict.begin() + static_cast<long>(rest), dict.end());
  return out;
}

// Some writers keep /CF or a crypt filter as an object of its own; the copy
// writes the dictionary whole, so such values are read into it, wherever
// they are named, so that a copy of the copy finds nothing more to read in.
// A value naming one object many times over, at every level, would
// multiply into millions of tokens: past a budget, references stay.
std::vector<Token> Encryption::with_values_inline(const std::vector<Token>& v, int depth, Inlining& in) {
  std::vector<Token> out;
  Object part;
  for (const Token& t : v) {
    // Only what is read in counts as a part: a value left a reference is
    // an object of the copy like any other. A value naming the dictionary
    // itself, or one it is read into, stays a reference: read in, it would
    // nest one level deeper in each copy of a copy.
    const uint32_t num = t.kind == Tok::Ref && t.num > 0 && t.num <= kMaxObjectNumber ? uint32_t(t.num) : 0;
    if (num && depth < 4 && num != num_ && !in.path.count(num) && !in.left_as_is.count(num) &&
        objects_.load(num, t.gen, part, 0, true) && part.value.size() <= in.budget) {
      in.budget -= part.value.size();
      parts_.insert(num);
      if (part.holder) holders_.push_back(part.holder);
      in.path.insert(num);
      const std::vector<Token> inner = with_values_inline(part.value, depth + 1, in);
      in.path.erase(num);
      out.insert(out.end(), inner.begin(), inner.end());
    } else {
      // Each object is read at most once only to be left as it is.
      if (num && depth < 4 && num != num_ && !in.path.count(num)) in.left_as_is.insert(num);
      out.push_back(t);
    }
  }
  return out;
}

Token unnamed_encryption(const FileScan& scan, const XrefTable& table) {
  const auto& defined = scan.definitions();
  const auto& trailers = scan.trailers_in_file_order();
  if (!trailers.empty() && !defined.empty() && trailers.back().first >= defined.back().at &&
      dict_find(trailers.back().second, "Root") != npos)
    return Token{};
  for (auto d = defined.rbegin(); d != defined.rend(); ++d) {
    if (!d->encryption || d->num >= table.size()) continue;
    const Entry& e = table[d->num];
    if (e.type == Entry::InFile && e.where == d->at) return Token{Tok::Ref, "", d->num, d->gen};
  }
  return Token{};
}

}  // namespace quorvel

// An encrypted file's security: the /Encrypt dictionary read with the
// values it names, the handler opened, objects decrypted.
#include "encryption.h"

#include <algorithm>
#include <optional>

#include "filters.h"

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
  // The file key of revisions 2 to 4 is made from the first /ID element,
  // which any trailer of the file may have kept; a file without one is
  // keyed with an empty one.
  const auto& id = trailer.id;
  const std::string first_id = id.size() > 1 ? string_value(id[1]) : std::string();
  if (!unnamed) {
    security_ = std::make_unique<Security>(dict_.value, first_id);
  } else if (!open_unnamed(first_id, definitions)) {
    // An encryption dictionary left behind by whatever decrypted the file.
    trailer.forget_encryption();
    forget();
    return;
  }
  if (unnamed)
    findings_.keep(num_, "object " + std::to_string(num_) +
                             ": the file's encryption dictionary, which no trailer names (the trailer is lost); its "
                             "objects are decrypted with it and the copy encrypted alike");
  if (trailer.id.empty() && !security_->keyed_by_id()) give_made_id(trailer);
}

// A dictionary that no trailer names may be one left behind by whatever
// decrypted the file: its objects tell. Where the key can be made, each
// object looked at is read both ways, as stored and decrypted; where it
// cannot, only as stored. Returns whether the objects are encrypted, the
// handler then open; throws Refused where they are, or may be, and the
// key cannot be made.
bool Encryption::open_unnamed(std::string_view first_id, const std::vector<FileScan::Definition>& definitions) {
  std::optional<Refused> no_key;
  try {
    security_ = std::make_unique<Security>(dict_.value, first_id);
  } catch (const Refused& r) {
    no_key = r;
  }
  switch (how_objects_are_stored(definitions)) {
    case Reading::Clear: return false;
    case Reading::Sealed:
      if (no_key) throw *no_key;
      return true;
    case Reading::Undecided: break;
  }
  // Read the wrong way, either way, the objects' strings and streams come
  // out as garbage. A key that opens the dictionary ties it to the file;
  // without one, encrypted objects could not be read at all, and a copy
  // of them, numbered anew, could no longer be decrypted by anyone.
  if (no_key)
    throw Refused(Refusal::Undecided, "its objects do not tell whether the encryption dictionary no trailer names "
                                      "applies to them, and its key cannot be made");
  report_.warn("object " + std::to_string(num_) +
               ": the file's objects do not tell whether they are encrypted with this encryption dictionary, which "
               "no trailer names; taken as encrypted, since its key opens it");
  return true;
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
  const Method stream = out.is_stream ? stream_method(num, out.value) : Method::Identity;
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

// How far one reading of some bytes, as stored or decrypted, is borne
// out, in bits: for it, when the bytes pass a test that random bytes
// hardly pass; against it, when they fail one that a writer's bytes hardly
// fail. Decryption turns a writer's bytes into random ones and back, so
// what is against one reading is for the other.
struct Bearing {
  double for_it = 0, against = 0;
};

// Random bytes are text one time in about 2.6 a byte; a writer's strings
// are most often text, but not so often that one that is not says much.
Bearing as_text_string(std::string_view bytes) {
  if (bytes.size() < 3) return {};
  if (!is_text(bytes)) return {0, 1};
  return {std::min(32.0, 1.38 * static_cast<double>(bytes.size())), 0};
}

// A stream's first bytes: unfiltered images and fonts are no text, but
// a page's content starts with its operators, as random bytes hardly do.
Bearing as_text_stream(std::string_view bytes, bool content) {
  const std::string_view start = bytes.substr(0, 32);
  if (start.size() < 3) return {};
  if (!is_text(start)) return {0, content ? 8.0 : 0.0};
  return as_text_string(start);
}

// Flate data of a writer inflates to its end unless damaged; random bytes
// break off within a few bytes, or at the checksum.
constexpr size_t kMostInflatedToWeigh = size_t(1) << 20;
Bearing as_flate(std::string_view bytes) {
  return inflates_to_its_end(bytes, kMostInflatedToWeigh) ? Bearing{32, 0} : Bearing{0, 6};
}

// Streams past this size are not decrypted only to be looked at.
constexpr size_t kMostWeighed = size_t(1) << 20;
// Evidence short of this margin decides nothing.
constexpr double kDecisive = 10;
// Evidence past this margin is not looked for further.
constexpr double kPlenty = 64;

bool is_flate_first(const std::vector<Token>& dict) {
  const size_t filter = dict_find(dict, "Filter");
  const size_t first = filter != npos && dict[filter].kind == Tok::ArrayOpen ? filter + 1 : filter;
  return first != npos && first < dict.size() && is_name(dict[first], "FlateDecode");
}

bool has_filter(const std::vector<Token>& dict) {
  const size_t filter = dict_find(dict, "Filter");
  return filter != npos && dict[filter].kind != Tok::Null &&
         !(dict[filter].kind == Tok::ArrayOpen && dict[filter + 1].kind == Tok::ArrayClose);
}

bool names_a_crypt_filter(const std::vector<Token>& dict) {
  const size_t filter = dict_find(dict, "Filter");
  if (filter == npos) return false;
  for (size_t i = filter; i < skip_value(dict, filter); ++i)
    if (is_name(dict[i], "Crypt")) return true;
  return false;
}

// A string decrypted: AES data that ends in valid padding bears out the
// reading, as does text.
Bearing as_decrypted_string(const Security& key, std::string_view bytes, uint32_t num, uint32_t gen) {
  const Method m = key.string_method();
  bool sound = true;
  const std::string plain = key.decrypt(bytes, num, gen, m, &sound);
  if (m != Method::AESV2 && m != Method::AESV3) return as_text_string(plain);
  if (!sound) return {0, 4};
  const Bearing text = as_text_string(plain);
  return {8 + text.for_it, text.against};
}

// The streams a page names as its content.
void note_contents(const std::vector<Token>& value, std::unordered_set<uint32_t>& contents) {
  const size_t type = dict_find(value, "Type"), at = dict_find(value, "Contents");
  if (type == npos || !is_name(value[type], "Page") || at == npos) return;
  for (size_t i = at; i < skip_value(value, at); ++i)
    if (value[i].kind == Tok::Ref) contents.insert(static_cast<uint32_t>(value[i].num));
}

// Metadata and embedded files may be stored in clear in an encrypted file,
// which the dictionary tells only once the key is made.
bool typed_as_kept_apart(const std::vector<Token>& dict) {
  const size_t type = dict_find(dict, "Type");
  return type != npos && (is_name(dict[type], "Metadata") || is_name(dict[type], "EmbeddedFile"));
}

}  // namespace

// The first objects of the file, read as stored and, where the key is
// known, decrypted: strings that are text, Flate data that inflates to its
// end and AES data that ends in valid padding bear out the reading that
// gives them. Only a clear margin decides; one short string never does.
Encryption::Reading Encryption::how_objects_are_stored(const std::vector<FileScan::Definition>& definitions) {
  const auto& dict = dict_.value;
  const Security* key = security_.get();
  const bool old_version = int_at(dict, dict_find(dict, "V"), 0) < 4;
  const bool strings_sealed = key ? key->string_method() != Method::Identity
                                  : old_version || !is_name_or_absent(dict, "StrF", "Identity");
  const bool streams_sealed = old_version || !is_name_or_absent(dict, "StmF", "Identity");
  constexpr size_t kObjectsLookedAt = 64;
  const size_t looked_at = std::min(definitions.size(), kObjectsLookedAt);
  double clear = 0, sealed = 0;
  auto weigh = [&](const Bearing& stored, const Bearing& decrypted) {
    clear += stored.for_it + decrypted.against;
    sealed += decrypted.for_it + stored.against;
  };
  // Objects are read here only to be looked at: their damage is told when
  // the copy reads them, if it does.
  Findings::Scope looking_only(findings_, Findings::Mode::Ignore);
  Object obj;
  auto parse = [&](const FileScan::Definition& d) {
    return !d.xref_stream && d.num != num_ && !parts_.count(d.num) &&
           parser_.parse_at(static_cast<size_t>(d.at), d.num, obj, 0, false);
  };
  // What the objects name first: a stream's role can stand before it.
  std::unordered_map<uint32_t, Named> named;
  std::unordered_set<uint32_t> contents, ef_lists;
  for (size_t k = 0; k < looked_at; ++k) {
    if (!parse(definitions[k])) continue;
    note_named_streams(obj.value, named, ef_lists);
    note_contents(obj.value, contents);
  }
  for (size_t k = 0; k < looked_at && !ef_lists.empty(); ++k)
    if (ef_lists.count(definitions[k].num) && parse(definitions[k])) note_embedded_files(obj.value, 0, named);
  for (size_t k = 0; k < looked_at && std::abs(clear - sealed) < kPlenty; ++k) {
    const uint32_t num = definitions[k].num, gen = definitions[k].gen;
    if (!parse(definitions[k])) continue;
    for (const Token& t : obj.value) {
      if (!strings_sealed || (t.kind != Tok::String && t.kind != Tok::HexString)) continue;
      const std::string bytes = string_value(t);
      weigh(as_text_string(bytes), key ? as_decrypted_string(*key, bytes, num, gen) : Bearing{});
    }
    if (!obj.is_stream) continue;
    const auto it = named.find(num);
    const Named role = it == named.end() ? Named::Nothing : it->second;
    if (key ? key->stream_method(obj.value, role) == Method::Identity
            : !streams_sealed || role != Named::Nothing || names_a_crypt_filter(obj.value) ||
                  typed_as_kept_apart(obj.value))
      continue;
    const bool flate = is_flate_first(obj.value);
    if ((!flate && has_filter(obj.value)) || obj.data.size() > kMostWeighed) continue;
    const bool content = contents.count(num) > 0;
    auto bearing = [&](std::string_view bytes) { return flate ? as_flate(bytes) : as_text_stream(bytes, content); };
    Bearing decrypted;
    if (key) {
      const Method m = key->stream_method(obj.value, role);
      bool sound = true;
      const std::string plain = key->decrypt(obj.data, num, gen, m, &sound);
      decrypted = sound ? bearing(plain) : Bearing{};
      if (m == Method::AESV2 || m == Method::AESV3) weigh({}, sound ? Bearing{8, 0} : Bearing{0, 4});
    }
    weigh(bearing(obj.data), decrypted);
  }
  if (sealed - clear >= kDecisive) return Reading::Sealed;
  if (clear - sealed >= kDecisive) return Reading::Clear;
  return Reading::Undecided;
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

// The streams that value names as embedded files (the values of an /EF
// dictionary) and, when it is a catalog, as its metadata. An /EF given by
// reference goes to ef_lists, to be read once it can be loaded.
void note_named_streams(const std::vector<Token>& value, std::unordered_map<uint32_t, Named>& named,
                        std::unordered_set<uint32_t>& ef_lists) {
  const size_t type = dict_find(value, "Type"), metadata = dict_find(value, "Metadata");
  if (type != npos && is_name(value[type], "Catalog") && metadata != npos && value[metadata].kind == Tok::Ref)
    named[static_cast<uint32_t>(value[metadata].num)] = Named::Metadata;
  for (size_t i = 0; i + 1 < value.size(); ++i) {
    if (!is_name(value[i], "EF")) continue;
    if (value[i + 1].kind == Tok::DictOpen) note_embedded_files(value, i + 1, named);
    if (value[i + 1].kind == Tok::Ref && value[i + 1].num > 0 && value[i + 1].num <= kMaxObjectNumber)
      ef_lists.insert(static_cast<uint32_t>(value[i + 1].num));
  }
}

void note_embedded_files(const std::vector<Token>& value, size_t at, std::unordered_map<uint32_t, Named>& named) {
  if (at >= value.size() || value[at].kind != Tok::DictOpen) return;
  for (const DictEntry& e : DictEntries(value, at))
    if (value[e.value()].kind == Tok::Ref) named[static_cast<uint32_t>(value[e.value()].num)] = Named::EmbeddedFile;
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

// Loading an object: parsed where the table says and decrypted, or taken
// from an object stream; looked up in a scan of the file when the table
// points astray.
#include "document.h"

#include <algorithm>


namespace quorvel {


bool Document::reaches(uint32_t num, uint32_t gen) {
  return exists(num, gen) || take_unlisted(num, gen);
}

// A table one entry short of the objects in the file is common damage; so
// is an entry with the wrong generation. A free entry stays free: it names
// an object that an update deleted.
bool Document::take_unlisted(uint32_t num, uint32_t gen) {
  if (num == 0 || num > kMaxObjectNumber || gen > 65535) return false;
  const uint8_t type = num < table_.size() ? table_[num].type : uint8_t(Entry::Unset);
  if (type != Entry::Unset && type != Entry::InFile) return false;
  if (type == Entry::Unset && table_.is_free_past_end(num)) return false;
  const uint64_t found = definition_of(num);
  if (found == kNowhere) return type == Entry::Unset && take_packed(num, gen);
  if (scan_.generation_of(num) != gen) return false;
  const std::string name = "object " + std::to_string(num) + " " + std::to_string(gen) + ": ";
  if (type == Entry::InFile) {
    table_.take_other_generation(num, gen);
    findings_.keep(num, name + "the cross-reference table lists it as generation " + std::to_string(table_[num].gen) +
                            "; taken as the file defines it");
  } else {
    Entry e;
    e.type = Entry::InFile;
    e.gen = static_cast<uint16_t>(gen);
    e.where = found;
    if (!table_.set(num, e, true)) return false;
    table_.count_correction();
    findings_.keep(num, name + "missing from the cross-reference table; taken from where the file defines it");
  }
  return true;
}

// An object that the table does not list and that no definition in the
// file holds may lie in an object stream, as the scan finds those too.
bool Document::take_packed(uint32_t num, uint32_t gen) {
  if (gen != 0 || key_pending()) return false;
  const Entry packed = packed_member(num);
  if (packed.type != Entry::InStream || !table_.set(num, packed, true)) return false;
  table_.count_correction();
  findings_.keep(num, "object " + std::to_string(num) + " 0: missing from the cross-reference table; found in object stream " +
                          std::to_string(packed.where));
  return true;
}

bool Document::load(uint32_t num, uint32_t gen, Object& out, int depth, bool value_only) {
  ++loads_;
  if (depth > kMaxResolveDepth || !reaches(num, gen)) return false;
  const Entry e = table_[num];
  if (e.type == Entry::InStream) return !reading_encryption_ && load_from_stream(num, e, out, depth);
  // Checked before narrowing, so that a 32-bit build never wraps an offset.
  if (e.where < bytes_.size() && parse_at(static_cast<size_t>(e.where), num, out, depth, value_only)) {
    // An object stream's members come out decrypted with the stream.
    if (security_ && !is_encryption_part(num)) decrypt(num, gen, out);
    return true;
  }
  // The table points at the wrong bytes; the rest of it may still be right.
  const uint64_t found = definition_of(num);
  if (found == kNowhere) return !reading_encryption_ && load_found_in_object_stream(num, gen, out, depth);
  if (found == e.where) return false;
  table_.correct_where(num, found);
  if (!parse_at(static_cast<size_t>(found), num, out, depth, value_only)) return false;
  if (security_ && !is_encryption_part(num)) decrypt(num, gen, out);
  return true;
}

int64_t Document::declared_length(const std::vector<Token>& dict, int depth) {
  size_t i = dict_find(dict, "Length");
  if (i == npos) return -1;
  if (dict[i].kind == Tok::Int) return dict[i].num;
  if (dict[i].kind != Tok::Ref || dict[i].num > kMaxObjectNumber) return -1;
  Object length;
  if (!load(static_cast<uint32_t>(dict[i].num), dict[i].gen, length, depth + 1, true)) return -1;
  return int_at(length.value, 0, -1);
}

bool Document::load_from_stream(uint32_t num, const Entry& e, Object& out, int depth) {
  auto stream = streams_.get(static_cast<uint32_t>(e.where), depth);
  if (!stream) return false;
  Mends mends;
  if (!ObjectStreams::read_member(*stream, num, e.index, out, mends)) return false;
  findings_.mends(num, mends);
  findings_.stream_extent(num, nullptr, false);
  return true;
}

// An object whose entry points astray and that no scan of the file finds
// may still lie in an object stream, as the scan finds objects in the file.
bool Document::load_found_in_object_stream(uint32_t num, uint32_t gen, Object& out, int depth) {
  if (gen != 0) return false;
  const Entry packed = packed_member(num);
  if (packed.type != Entry::InStream || !load_from_stream(num, packed, out, depth)) return false;
  table_.correct(num, packed);
  return true;
}

// Where num lies among the members of the object streams the scan found.
// An object stream the table does not list (a hybrid file's, when its
// cross-reference stream is lost) is taken from where the file defines it.
Entry Document::packed_member(uint32_t num) {
  if (!streams_.packed_members_known()) {
    scan_file();
    for (const FileScan::Definition& d : scan_.definitions())
      if (d.object_stream && (d.num >= table_.size() || table_[d.num].type == Entry::Unset)) take_unlisted(d.num, d.gen);
  }
  return streams_.packed_member(num, scan_.definitions());
}

void Document::tell_findings(uint32_t num, uint32_t nulls_filled) {
  findings_.tell(num, nulls_filled, !written_as_dictionary(num));
}

bool Document::written_as_dictionary(uint32_t num) const {
  return (trailer_.root.kind == Tok::Ref && trailer_.root.num == num) || (security_ && encrypt_num_ && num == encrypt_num_);
}

void Document::tell_findings_of_encryption() {
  if (!security_) return;
  std::vector<uint32_t> parts(encrypt_parts_.begin(), encrypt_parts_.end());
  parts.push_back(encrypt_num_);
  std::sort(parts.begin(), parts.end());
  for (uint32_t part : parts) tell_findings(part);
}

// The decrypted strings are kept as hex strings, which need no escaping and
// which the writer encrypts again like any other string.
void Document::decrypt(uint32_t num, uint32_t gen, Object& out) {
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
  if (undecryptable && undecryptable_told_.insert(num).second)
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

void Document::open_security() {
  security_.reset();
  encrypt_ = Object{};
  encrypt_num_ = 0;
  encrypt_parts_.clear();
  encrypt_holders_.clear();
  const auto& value = trailer_.encrypt;
  if (value.empty()) return;
  // Object streams are encrypted: read before the key is known, one would
  // be decoded from ciphertext, and kept so. The encryption dictionary and
  // its values are read only from outside them.
  reading_encryption_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{reading_encryption_};
  if (value[0].kind == Tok::Ref) {
    if (value[0].num <= 0 || value[0].num > kMaxObjectNumber ||
        !load(static_cast<uint32_t>(value[0].num), value[0].gen, encrypt_, 0, true))
      throw Refused(Refusal::Damaged, "its encryption dictionary is missing");
    encrypt_num_ = static_cast<uint32_t>(value[0].num);
  } else {
    encrypt_.value = value;
  }
  encrypt_.value = with_security_values_inline(encrypt_.value);
  if (unnamed_encryption_ && objects_stored_in_clear()) {
    // An encryption dictionary left behind by whatever decrypted the file.
    trailer_.encrypt.clear();
    encrypt_ = Object{};
    encrypt_num_ = 0;
    encrypt_parts_.clear();
    return;
  }
  make_security();
  if (unnamed_encryption_)
    findings_.keep(encrypt_num_, "object " + std::to_string(encrypt_num_) +
                                     ": the file's encryption dictionary, which no trailer names (the trailer is "
                                     "lost); its objects are decrypted with it and the copy encrypted alike");
  if (trailer_.id.empty() && !security_->keyed_by_id()) give_made_id();
}

// The file key of revisions 2 to 4 is made from the first /ID element,
// which any trailer of the file may have kept; a file without one is keyed
// with an empty one.
void Document::make_security() {
  const auto& id = trailer_.id;
  security_ = std::make_unique<Security>(encrypt_.value, id.size() > 1 ? string_value(id[1]) : std::string());
}

// Readers expect an encrypted file to have an /ID. A key made from it could
// not take a new one; an AES-256 key is not, and its copy gets one.
void Document::give_made_id() {
  made_id_ = hex_string(security_->made_id());
  trailer_.id = {Token{Tok::ArrayOpen, "["}, Token{Tok::HexString, made_id_}, Token{Tok::HexString, made_id_},
                 Token{Tok::ArrayClose, "]"}};
  report_.warn("the encrypted file has no /ID, which readers expect; the copy gets one made from its encryption "
               "dictionary");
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
bool Document::objects_stored_in_clear() {
  const auto& dict = encrypt_.value;
  const bool streams_sealed = int_at(dict, dict_find(dict, "V"), 0) < 4 || !is_name_or_absent(dict, "StmF", "Identity");
  const bool strings_sealed = int_at(dict, dict_find(dict, "V"), 0) < 4 || !is_name_or_absent(dict, "StrF", "Identity");
  constexpr size_t kObjectsLookedAt = 64, kVotes = 16;
  size_t looked_at = 0, clear = 0, sealed = 0;
  Object obj;
  // Objects are read here only to be looked at: their damage is told when
  // the copy reads them, if it does.
  Findings::Scope looking_only(findings_, Findings::Mode::Ignore);
  for (const FileScan::Definition& d : scan_.definitions()) {
    if (++looked_at > kObjectsLookedAt || clear + sealed >= kVotes) break;
    if (d.xref_stream || d.num == encrypt_num_ || !parse_at(static_cast<size_t>(d.at), d.num, obj, 0, false)) continue;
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
std::vector<Token> Document::with_security_values_inline(const std::vector<Token>& dict) {
  Inlining in{{}, {}, kMaxInlineTokens};
  if (dict.empty() || dict[0].kind != Tok::DictOpen) return with_values_inline(dict, 0, in);
  std::vector<Token> out(1, dict[0]);
  size_t key = 1;
  while (key + 1 < dict.size() && dict[key].kind != Tok::DictClose) {
    const size_t end = skip_value(dict, key + 1);
    const std::vector<Token> value(dict.begin() + static_cast<long>(key) + 1, dict.begin() + static_cast<long>(end));
    out.push_back(dict[key]);
    if (is_security_key(dict[key])) {
      const std::vector<Token> inlined = with_values_inline(value, 0, in);
      out.insert(out.end(), inlined.begin(), inlined.end());
    } else {
      out.insert(out.end(), value.begin(), value.end());
    }
    key = end;
  }
  out.insert(out.end(), dict.begin() + static_cast<long>(key), dict.end());
  return out;
}

// Some writers keep /CF or a crypt filter as an object of its own; the copy
// writes the dictionary whole, so such values are read into it, wherever
// they are named, so that a copy of the copy finds nothing more to read in.
// A value naming one object many times over, at every level, would
// multiply into millions of tokens: past a budget, references stay.
std::vector<Token> Document::with_values_inline(const std::vector<Token>& v, int depth, Inlining& in) {
  std::vector<Token> out;
  Object part;
  for (const Token& t : v) {
    // Only what is read in counts as a part: a value left a reference is
    // an object of the copy like any other. A value naming the dictionary
    // itself, or one it is read into, stays a reference: read in, it would
    // nest one level deeper in each copy of a copy.
    const uint32_t num = t.kind == Tok::Ref && t.num > 0 && t.num <= kMaxObjectNumber ? uint32_t(t.num) : 0;
    if (num && depth < 4 && num != encrypt_num_ && !in.path.count(num) && !in.left_as_is.count(num) &&
        load(num, t.gen, part, 0, true) && part.value.size() <= in.budget) {
      in.budget -= part.value.size();
      encrypt_parts_.insert(num);
      if (part.holder) encrypt_holders_.push_back(part.holder);
      in.path.insert(num);
      const std::vector<Token> inner = with_values_inline(part.value, depth + 1, in);
      in.path.erase(num);
      out.insert(out.end(), inner.begin(), inner.end());
    } else {
      // Each object is read at most once only to be left as it is.
      if (num && depth < 4 && num != encrypt_num_ && !in.path.count(num)) in.left_as_is.insert(num);
      out.push_back(t);
    }
  }
  return out;
}

}  // namespace quorvel

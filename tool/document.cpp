#include "document.h"

#include <algorithm>

#include "filters.h"
#include "scan.h"

namespace quorvel {

namespace {

// Bytes a window must hold from an object's start for parsing it there.
constexpr size_t kParseAhead = 4096;

// Copies an object's text out of a read window, which is soon refilled, and
// points its tokens at the copy.
void keep_text(std::string_view text, Object& out) {
  auto kept = std::make_shared<const std::string>(text);
  for (Token& t : out.value)
    if (!t.text.empty() && ByteSource::inside(t.text, text))
      t.text = std::string_view(kept->data() + (t.text.data() - text.data()), t.text.size());
  out.holder = std::move(kept);
}

}  // namespace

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
  if (found == kNowhere || scan_.generation_of(num) != gen) return false;
  const std::string name = "object " + std::to_string(num) + " " + std::to_string(gen) + ": ";
  if (type == Entry::InFile) {
    table_.take_other_generation(num, gen);
    report_.warn(name + "the cross-reference table lists it as generation " + std::to_string(table_[num].gen) +
                 "; taken as the file defines it");
  } else {
    Entry e;
    e.type = Entry::InFile;
    e.gen = static_cast<uint16_t>(gen);
    e.where = found;
    if (!table_.set(num, e, true)) return false;
    table_.count_correction();
    report_.warn(name + "missing from the cross-reference table; taken from where the file defines it");
  }
  return true;
}

bool Document::load(uint32_t num, uint32_t gen, Object& out, int depth, bool value_only) {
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

bool Document::parse_at(size_t offset, int64_t expected_num, Object& out, int depth, bool value_only) {
  if (offset >= bytes_.size()) return false;
  if (source_.reads_through()) {
    const std::string_view window = source_.view_at(offset, std::min(kParseAhead, source_.window_size() / 2));
    // Strings are matched within the window alone, which is small, so
    // this costs no allowance.
    if (window.data() != bytes_.data() + offset) {
      Parsed p = parse_in(window, offset, 0, nullptr, expected_num, out, depth, value_only);
      if (p != Parsed::RanOut) return p == Parsed::Yes;
    }
  }
  return parse_in(bytes_, 0, offset, &strings_, expected_num, out, depth, value_only) == Parsed::Yes;
}

Document::Parsed Document::parse_in(std::string_view text, size_t origin, size_t start, StringEnds* ends,
                                    int64_t expected_num, Object& out, int depth, bool value_only) {
  const bool in_window = text.data() != bytes_.data();
  Lexer lexer(text, start, ends);
  // A token that reaches the end of a window may have been cut short.
  auto ran_out = [&] { return in_window && lexer.ran_to_end() && origin + text.size() < bytes_.size(); };
  Token n = lexer.next(), g = lexer.next(), kw = lexer.next();
  if (ran_out()) return Parsed::RanOut;
  if (n.kind != Tok::Int || g.kind != Tok::Int || !is_keyword(kw, "obj")) return Parsed::No;
  if (expected_num >= 0 && n.num != expected_num) return Parsed::No;
  out.value.clear();
  out.holder.reset();
  out.decrypted.reset();
  out.is_stream = false;
  out.length_repaired = false;
  out.emptied = false;
  out.unended = false;
  out.data = {};
  Mends mends;
  Parser parser(lexer, &mends);
  if (!parser.parse(out.value)) {
    if (ran_out()) return Parsed::RanOut;
    out.value.assign(1, Token{Tok::Null, "null"});
    return Parsed::Yes;
  }
  Token next;
  const bool stream = !value_only && out.value[0].kind == Tok::DictOpen && is_keyword(next = parser.next(), "stream");
  if (ran_out()) return Parsed::RanOut;
  // The window is refilled by the next read, and by loading an indirect
  // /Length.
  if (in_window) keep_text(text.substr(start, lexer.pos() - start), out);
  else source_.scanned(start, lexer.pos());
  tell_mends(static_cast<uint32_t>(n.num), mends);
  if (!stream) return Parsed::Yes;
  read_stream_extent(origin + static_cast<size_t>(next.text.data() + next.text.size() - text.data()), out, depth);
  if (!in_window) {
    // Only the stream's ends were read through the map.
    size_t end = static_cast<size_t>(out.data.data() + out.data.size() - bytes_.data());
    source_.scanned(end, std::min(end + 9, bytes_.size()));
  }
  return Parsed::Yes;
}

// Where the data starts after "stream" and how long it really is: the
// declared /Length when "endstream" follows it, else the bytes up to the
// next "endstream" or "endobj", else nothing when that would swallow another
// object.
void Document::read_stream_extent(size_t pos, Object& out, int depth) {
  const size_t spaces = source_.skip_bytes(pos, [](unsigned char c) { return c == ' ' || c == '\t'; });
  if (source_.text_at(spaces, "\r") || source_.text_at(spaces, "\n")) pos = spaces;
  if (source_.text_at(pos, "\r\n")) pos += 2;
  else if (source_.text_at(pos, "\n") || source_.text_at(pos, "\r")) pos += 1;
  const size_t start = std::min(pos, bytes_.size());
  out.is_stream = true;

  int64_t declared = declared_length(out.value, depth);
  if (declared >= 0 && static_cast<uint64_t>(declared) <= bytes_.size() - start) {
    const size_t end = start + static_cast<size_t>(declared);
    if (source_.text_at(source_.skip_bytes(end, is_space), "endstream")) {
      out.data = bytes_.substr(start, static_cast<size_t>(declared));
      return;
    }
  }
  out.length_repaired = true;
  size_t endstream = source_.search(endstream_, "endstream", start);
  size_t endobj = source_.search(endobj_, "endobj", start);
  size_t end = std::min({endstream, endobj, bytes_.size()});
  const bool declared_fits = declared >= 0 && static_cast<uint64_t>(declared) <= bytes_.size() - start;
  if (has_object_header(bytes_, start, end) && declared_fits &&
      !has_object_header(bytes_, start, start + static_cast<size_t>(declared))) {
    // Its end was damaged, but its declared length reaches no other object.
    out.data = bytes_.substr(start, static_cast<size_t>(declared));
    out.unended = true;
  } else if (has_object_header(bytes_, start, end)) {
    out.data = bytes_.substr(start, 0);
    out.emptied = true;
  } else if (endstream > endobj && declared >= 0 && static_cast<uint64_t>(declared) <= end - start) {
    // No "endstream" of its own, but the declared length stays inside the object.
    out.data = bytes_.substr(start, static_cast<size_t>(declared));
  } else {
    size_t len = end - start;
    if (len && bytes_[start + len - 1] == '\n') --len;
    // "\r\n" before endstream is one end of line, unless the data itself
    // ends in "\r"; compressed data tells which by ending exactly there.
    if (len && bytes_[start + len - 1] == '\r' && !ends_exactly(out.value, start, len)) --len;
    out.data = bytes_.substr(start, len);
  }
}

// Telling costs decoding the whole stream, so each stream is told once
// however often it is loaded.
bool Document::ends_exactly(const std::vector<Token>& dict, size_t start, size_t len) {
  auto known = ends_exactly_.find(start);
  if (known != ends_exactly_.end()) return known->second;
  const bool exact = flate_ends_exactly(dict, bytes_.substr(start, len));
  ends_exactly_.emplace(start, exact);
  return exact;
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
  tell_mends(num, mends);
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
Entry Document::packed_member(uint32_t num) {
  if (!streams_.packed_members_known()) scan_file();
  return streams_.packed_member(num, scan_.definitions());
}

// Each object is told of once, however often it is read; a scan of the
// file reads every object only to find it.
void Document::tell_mends(uint32_t num, const Mends& mends) {
  if (!mends.any() || scan_.scanning() || !mended_told_.insert(num).second) return;
  report_.warn("object " + std::to_string(num) + ": damaged syntax read with " + mends.describe(), mends.lost());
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
    report_.warn("object " + std::to_string(num) + ": " +
                 (undecryptable == 1 ? std::string("a string does") : std::to_string(undecryptable) + " strings do") +
                 " not decrypt to valid AES padding; kept as stored");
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
  const auto& id = trailer_.id;
  security_ = std::make_unique<Security>(encrypt_.value, id.size() > 1 ? string_value(id[1]) : std::string());
}

namespace {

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
  if (dict.empty() || dict[0].kind != Tok::DictOpen) return with_values_inline(dict, 0, encrypt_parts_);
  std::vector<Token> out(1, dict[0]);
  size_t key = 1;
  while (key + 1 < dict.size() && dict[key].kind != Tok::DictClose) {
    const size_t end = skip_value(dict, key + 1);
    const std::vector<Token> value(dict.begin() + static_cast<long>(key) + 1, dict.begin() + static_cast<long>(end));
    out.push_back(dict[key]);
    if (is_security_key(dict[key])) {
      const std::vector<Token> inlined = with_values_inline(value, 0, encrypt_parts_);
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
// writes the dictionary whole, so such values are read into it. Each object
// is read in once: a value naming one object many times over, at every
// level, would otherwise multiply into millions of tokens.
std::vector<Token> Document::with_values_inline(const std::vector<Token>& v, int depth,
                                                std::unordered_set<uint32_t>& inlined) {
  std::vector<Token> out;
  Object part;
  for (const Token& t : v) {
    // Only what is read in counts as a part: a value left a reference is
    // an object of the copy like any other.
    if (t.kind == Tok::Ref && depth < 4 && t.num > 0 && t.num <= kMaxObjectNumber &&
        !inlined.count(static_cast<uint32_t>(t.num)) && load(static_cast<uint32_t>(t.num), t.gen, part, 0, true) &&
        inlined.insert(static_cast<uint32_t>(t.num)).second) {
      std::vector<Token> inner = with_values_inline(part.value, depth + 1, inlined);
      out.insert(out.end(), inner.begin(), inner.end());
      if (part.holder) encrypt_holders_.push_back(part.holder);
    } else {
      out.push_back(t);
    }
  }
  return out;
}

}  // namespace quorvel

#include "document.h"

#include <algorithm>

#include "filters.h"
#include "scan.h"

namespace quorvel {

namespace {

// Bytes a window must hold from an object's start for parsing it there.
constexpr size_t kParseAhead = 4096;
constexpr size_t kPage = 4096;

bool inside(std::string_view part, std::string_view whole) {
  const auto p = reinterpret_cast<uintptr_t>(part.data()), w = reinterpret_cast<uintptr_t>(whole.data());
  return p >= w && p - w <= whole.size() && part.size() <= whole.size() - (p - w);
}

// Copies an object's text out of a read window, which is soon refilled, and
// points its tokens at the copy.
void keep_text(std::string_view text, Object& out) {
  auto kept = std::make_shared<const std::string>(text);
  for (Token& t : out.value)
    if (!t.text.empty() && inside(t.text, text))
      t.text = std::string_view(kept->data() + (t.text.data() - text.data()), t.text.size());
  out.holder = std::move(kept);
}

}  // namespace

bool Document::exists(uint32_t num, uint32_t gen) const {
  if (num == 0 || num >= table_.size()) return false;
  const Entry& e = table_[num];
  if (e.type == Entry::InFile && e.gen != gen) return other_generations_.count(uint64_t(num) << 16 | gen) > 0;
  return e.type == Entry::InFile || (e.type == Entry::InStream && gen == 0);
}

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
  if (type == Entry::Unset && is_free_past_end(num)) return false;
  const uint64_t found = definition_of(num);
  if (found == kNowhere || last_generation_[num] != gen) return false;
  const std::string name = "object " + std::to_string(num) + " " + std::to_string(gen) + ": ";
  if (type == Entry::InFile) {
    other_generations_.insert(uint64_t(num) << 16 | gen);
    report_.warn(name + "the cross-reference table lists it as generation " + std::to_string(table_[num].gen) +
                 "; taken as the file defines it");
  } else {
    Entry e;
    e.type = Entry::InFile;
    e.gen = static_cast<uint16_t>(gen);
    e.where = found;
    if (!set_entry(num, e, true)) return false;
    report_.warn(name + "missing from the cross-reference table; taken from where the file defines it");
  }
  ++corrected_entries_;
  return true;
}

uint64_t Document::position_of(uint32_t num) const {
  if (num >= table_.size()) return kNowhere;
  const Entry& e = table_[num];
  if (e.type == Entry::InFile) return e.where;
  if (e.type == Entry::InStream && e.where < table_.size() && table_[e.where].type == Entry::InFile)
    return table_[e.where].where;
  return kNowhere;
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
  table_[num].where = found;
  ++corrected_entries_;
  if (!parse_at(static_cast<size_t>(found), num, out, depth, value_only)) return false;
  if (security_ && !is_encryption_part(num)) decrypt(num, gen, out);
  return true;
}

bool Document::parse_at(size_t offset, int64_t expected_num, Object& out, int depth, bool value_only) {
  if (offset >= bytes_.size()) return false;
  if (read_at_) {
    const std::string_view window = view_at(offset, std::min(kParseAhead, window_size_ / 2));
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
  auto ran_out = [&] { return in_window && lexer.pos() >= text.size() && origin + text.size() < bytes_.size(); };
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
  else scanned(start, lexer.pos());
  tell_mends(static_cast<uint32_t>(n.num), mends);
  if (!stream) return Parsed::Yes;
  read_stream_extent(origin + static_cast<size_t>(next.text.data() + next.text.size() - text.data()), out, depth);
  if (!in_window) {
    // Only the stream's ends were read through the map.
    size_t end = static_cast<size_t>(out.data.data() + out.data.size() - bytes_.data());
    scanned(end, std::min(end + 9, bytes_.size()));
  }
  return Parsed::Yes;
}

void Document::read_through(ReadAt read_at, size_t window_size) {
  read_at_ = std::move(read_at);
  window_size_ = std::max<size_t>(window_size, 2);
  for (Window& w : windows_) w = Window{};
}

std::string_view Document::view_at(size_t at, size_t ahead) {
  if (at >= bytes_.size()) return {};
  const size_t want = std::min(ahead, bytes_.size() - at);
  if (!read_at_ || want > window_size_) return bytes_.substr(at);
  Window* oldest = &windows_[0];
  for (Window& w : windows_) {
    if (w.size && w.base <= at && at - w.base + want <= w.size) {
      w.last_use = ++window_clock_;
      return {w.bytes.get() + (at - w.base), w.size - (at - w.base)};
    }
    if (w.last_use < oldest->last_use) oldest = &w;
  }
  // Starting at a page boundary keeps the file system's reads aligned.
  size_t base = at - at % kPage;
  if (at - base + want > window_size_) base = at;
  Window& w = *oldest;
  if (!w.bytes) w.bytes.reset(new char[window_size_]);
  w.size = read_at_(base, w.bytes.get(), std::min(window_size_, bytes_.size() - base));
  w.base = base;
  w.last_use = ++window_clock_;
  if (at - base + want > w.size) {
    w.size = 0;
    return bytes_.substr(at);
  }
  return {w.bytes.get() + (at - base), w.size - (at - base)};
}

std::string_view Document::window_bytes(std::string_view part) {
  if (!read_at_ || part.empty() || part.size() > window_size_ / 2 || !inside(part, bytes_)) return {};
  const std::string_view v = view_at(static_cast<size_t>(part.data() - bytes_.data()), part.size());
  return inside(v, bytes_) ? std::string_view() : v.substr(0, part.size());
}

size_t Document::skip_bytes(size_t at, bool (*skipped)(unsigned char)) {
  while (at < bytes_.size()) {
    const std::string_view v = view_at(at, 1);
    size_t i = 0;
    while (i < v.size() && skipped(static_cast<unsigned char>(v[i]))) ++i;
    if (i < v.size()) return at + i;
    at += v.size();
  }
  return bytes_.size();
}

// Where the data starts after "stream" and how long it really is: the
// declared /Length when "endstream" follows it, else the bytes up to the
// next "endstream" or "endobj", else nothing when that would swallow another
// object.
void Document::read_stream_extent(size_t pos, Object& out, int depth) {
  const size_t spaces = skip_bytes(pos, [](unsigned char c) { return c == ' ' || c == '\t'; });
  if (text_at(spaces, "\r") || text_at(spaces, "\n")) pos = spaces;
  if (text_at(pos, "\r\n")) pos += 2;
  else if (text_at(pos, "\n") || text_at(pos, "\r")) pos += 1;
  const size_t start = std::min(pos, bytes_.size());
  out.is_stream = true;

  int64_t declared = declared_length(out.value, depth);
  if (declared >= 0 && static_cast<uint64_t>(declared) <= bytes_.size() - start) {
    const size_t end = start + static_cast<size_t>(declared);
    if (text_at(skip_bytes(end, is_space), "endstream")) {
      out.data = bytes_.substr(start, static_cast<size_t>(declared));
      return;
    }
  }
  out.length_repaired = true;
  size_t endstream = search(endstream_, "endstream", start);
  size_t endobj = search(endobj_, "endobj", start);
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

// Damaged files send many searches forward from nearby places; remembering
// the last answer keeps a file full of them from costing quadratic time.
size_t Document::search(Memo& m, std::string_view needle, size_t from) {
  if (m.from <= from && (m.found == std::string_view::npos || from <= m.found)) return m.found;
  m.from = from;
  m.found = scan_for(needle, from);
  return m.found;
}

size_t Document::scan_for(std::string_view needle, size_t from) {
  constexpr size_t kStep = size_t(4) << 20;
  while (from < bytes_.size()) {
    size_t to = bytes_.size() - from > kStep ? from + kStep : bytes_.size();
    size_t hit = find(bytes_, needle, from, to + needle.size() - 1);
    scanned(from, hit == std::string_view::npos ? to : hit + needle.size());
    if (hit != std::string_view::npos) return hit;
    from = to;
  }
  return std::string_view::npos;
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

namespace {

// A big value's tokens are counted first, so that their vector never grows
// by doubling: at the last step that needs the old and the new at once.
void reserve_tokens(std::string_view text, std::vector<Token>& tokens) {
  if (text.size() < (size_t(1) << 20)) return;
  Lexer lexer(text);
  Parser parser(lexer);
  Token first;
  size_t count = 0;
  if (parser.skim(first, &count)) tokens.reserve(count);
}

}  // namespace

bool Document::load_from_stream(uint32_t num, const Entry& e, Object& out, int depth) {
  auto stream = object_stream(static_cast<uint32_t>(e.where), depth);
  if (!stream) return false;
  const auto& members = stream->members;
  size_t i = e.index;
  if (i >= members.size() || members[i].num != num) {
    i = 0;
    while (i < members.size() && members[i].num != num) ++i;
    if (i == members.size()) return false;
  }
  if (members[i].offset == npos) return false;
  const std::string_view text = std::string_view(*stream->text).substr(members[i].offset, members[i].size);
  Lexer lexer(text);
  Mends mends;
  Parser parser(lexer, &mends);
  out.value.clear();
  reserve_tokens(text, out.value);
  out.is_stream = false;
  out.length_repaired = false;
  out.emptied = false;
  out.unended = false;
  out.data = {};
  out.decrypted.reset();
  out.holder = stream->text;
  if (!parser.parse(out.value)) out.value.push_back(Token{Tok::Null, "null"});
  tell_mends(num, mends);
  return true;
}

// An object whose entry points astray and that no scan of the file finds
// may still lie in an object stream, as the scan finds objects in the file.
bool Document::load_found_in_object_stream(uint32_t num, uint32_t gen, Object& out, int depth) {
  if (gen != 0) return false;
  const Entry packed = packed_member(num);
  if (packed.type != Entry::InStream || !load_from_stream(num, packed, out, depth)) return false;
  table_[num] = packed;
  ++corrected_entries_;
  return true;
}

// Where num lies among the members of the object streams the scan found,
// the last stream in the file winning; an unset entry when in none.
Entry Document::packed_member(uint32_t num) {
  if (!packed_members_ready_) {
    if (finding_packed_members_) return Entry{};  // an object stream's own entry points astray
    finding_packed_members_ = true;
    scan_file();
    for (const Definition& d : definitions_) {
      if (!d.object_stream || d.num >= table_.size() || table_[d.num].type != Entry::InFile) continue;
      auto stream = object_stream(d.num, 0);
      if (!stream) continue;
      for (size_t i = 0; i < stream->members.size(); ++i) {
        const uint32_t member = stream->members[i].num;
        if (member != 0 && member != d.num) packed_members_[member] = Entry{Entry::InStream, 0, uint32_t(i), d.num};
      }
    }
    finding_packed_members_ = false;
    packed_members_ready_ = true;
  }
  auto it = packed_members_.find(num);
  return it == packed_members_.end() ? Entry{} : it->second;
}

// Each object is told of once, however often it is read; a scan of the
// file reads every object only to find it.
void Document::tell_mends(uint32_t num, const Mends& mends) {
  if (!mends.any() || scanning_ || !mended_told_.insert(num).second) return;
  report_.warn("object " + std::to_string(num) + ": damaged syntax read with " + mends.describe(), mends.lost());
}

// Each object stream is read once, whatever the order its members are
// asked for in, and a stream that cannot be read stays unread.
std::shared_ptr<const ObjectStream> Document::object_stream(uint32_t num, int depth) {
  auto cached = streams_.find(num);
  if (cached != streams_.end()) return cached->second;
  if (num >= table_.size() || table_[num].type != Entry::InFile) return nullptr;
  if (!streams_in_progress_.insert(num).second) return nullptr;  // contains itself
  Object obj;
  bool ok = false;
  try {
    ok = load(num, table_[num].gen, obj, depth + 1, false);
  } catch (...) {
    streams_in_progress_.erase(num);
    throw;
  }
  streams_in_progress_.erase(num);
  // Too deep a chain of references says nothing about the stream itself.
  if (depth + 1 > kMaxResolveDepth) return nullptr;
  std::shared_ptr<const ObjectStream> s;
  if (ok && obj.is_stream) s = read_object_stream(num, obj);
  streams_.emplace(num, s);
  return s;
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

namespace {

// Blank bytes after a member's offset that show no value will begin there.
constexpr size_t kNothingThere = 1 << 16;

// The members' numbers and offsets from the stream's header. An offset
// that is no number, or lies past limit, is npos: that member alone is
// lost. Checked before narrowing, so that a 32-bit build never wraps one.
std::vector<std::pair<uint32_t, size_t>> member_offsets(std::string_view header, int64_t count, uint64_t limit) {
  std::vector<std::pair<uint32_t, size_t>> members;
  Lexer lexer(header);
  for (int64_t k = 0; k < count; ++k) {
    Token n = lexer.next(), off = lexer.next();
    if (n.kind != Tok::Int || n.num < 0 || n.num > kMaxObjectNumber || off.kind == Tok::Eof) break;
    const bool sound = off.kind == Tok::Int && off.num >= 0 && static_cast<uint64_t>(off.num) <= limit;
    members.emplace_back(static_cast<uint32_t>(n.num), sound ? static_cast<size_t>(off.num) : npos);
  }
  return members;
}

struct ValueExtent {
  size_t end = 0;      // where the value's text ends in the window
  bool whole = false;  // ended before the window did
};

// How far the one value at the start of window reaches. The parser writes
// closers of its own, so a container ends where the lexer stopped; a plain
// value ends with its last token, not with what the parser looked at after.
ValueExtent value_extent(std::string_view window) {
  Lexer lexer(window);
  Parser parser(lexer);
  Token t;
  ValueExtent e;
  if (!parser.skim(t)) return e;
  e.whole = lexer.pos() < window.size();
  if (t.kind == Tok::DictOpen || t.kind == Tok::ArrayOpen) {
    e.end = lexer.pos();
    return e;
  }
  if (t.text.data() >= window.data() && t.text.data() <= window.data() + window.size()) {
    e.end = static_cast<size_t>(t.text.data() - window.data()) + t.text.size();
  } else {
    // A token read as null: a string that the window cut short runs on
    // past it, and is no blank where nothing begins.
    e.end = lexer.pos();
  }
  return e;
}

// Each member's text, parsed only as far as the next member's offset, so a
// damaged member cannot make its neighbours' parses run to the end, and
// members sharing an offset share their text.
ObjectStream cut_members(std::string_view body, const std::vector<std::pair<uint32_t, size_t>>& header) {
  std::vector<size_t> starts;
  for (const auto& m : header)
    if (m.second < body.size()) starts.push_back(m.second);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::string text;
  std::vector<std::pair<size_t, size_t>> cut(starts.size());  // offset and size in text
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] : body.size();
    std::string_view window = body.substr(starts[k], end - starts[k]);
    cut[k] = {text.size(), value_extent(window).end};
    text.append(window.substr(0, cut[k].second));
  }
  ObjectStream s;
  for (const auto& [num, offset] : header) {
    auto at = std::lower_bound(starts.begin(), starts.end(), offset);
    if (at == starts.end() || *at != offset) {
      s.members.push_back({num, npos, 0});
    } else {
      const auto& c = cut[static_cast<size_t>(at - starts.begin())];
      s.members.push_back({num, c.first, c.second});
    }
  }
  s.text = std::make_shared<const std::string>(std::move(text));
  return s;
}

// Whether the value at the start of window is read as far as it goes, or
// no value begins where one should have.
bool value_is_whole(std::string_view window) {
  ValueExtent e = value_extent(window);
  return e.whole || (e.end == 0 && window.size() >= kNothingThere);
}

// Decodes an object stream's Flate data only as far as its members reach:
// the header, then on until the last member's value is whole. Padding
// after the objects is never decoded, and members said to lie past the
// limit fail at once.
void decode_flate_members(std::string_view encoded, uint64_t first, int64_t count, std::string& data,
                          std::vector<std::pair<uint32_t, size_t>>& header, std::string& why) {
  const std::string past_limit = "decodes to more than " + std::to_string(kMaxDecoded >> 20) + " MB";
  FlateReader reader(encoded);
  if (first > kMaxDecoded || !reader.extend_to(static_cast<size_t>(first), kMaxDecoded)) {
    why = past_limit;
    return;
  }
  if (first > reader.data().size()) {
    why = "its /First is outside its data";
    return;
  }
  header = member_offsets(std::string_view(reader.data()).substr(0, static_cast<size_t>(first)), count,
                          kMaxDecoded - first);
  size_t last = 0;
  for (const auto& m : header)
    if (m.second != npos) last = std::max(last, m.second);
  last += static_cast<size_t>(first);
  for (size_t want = last + 4096;; want = std::min(want * 2, kMaxDecoded + 1)) {
    if (!reader.extend_to(want, kMaxDecoded)) {
      why = past_limit;
      return;
    }
    if (reader.finished() || (reader.data().size() > last && value_is_whole(std::string_view(reader.data()).substr(last))))
      break;
  }
  data = reader.take();
}

}  // namespace

std::shared_ptr<const ObjectStream> Document::read_object_stream(uint32_t num, const Object& obj) {
  ++decodes_;
  const std::string name = "object stream " + std::to_string(num) + ": ";
  int64_t count = int_at(obj.value, dict_find(obj.value, "N"), 0);
  int64_t first = int_at(obj.value, dict_find(obj.value, "First"), -1);
  std::string data, why;
  std::vector<std::pair<uint32_t, size_t>> header;
  if (first < 0 || count < 0) {
    why = "no usable /N and /First";
  } else if (is_plain_flate(obj)) {
    decode_flate_members(obj.data, static_cast<uint64_t>(first), count, data, header, why);
  } else if (decode_stream(obj, data, kMaxDecoded, &why)) {
    if (static_cast<uint64_t>(first) > data.size()) why = "its /First is outside its data";
    else header = member_offsets(std::string_view(data).substr(0, static_cast<size_t>(first)), count,
                                 data.size() - static_cast<size_t>(first));
  }
  if (!why.empty()) {
    report_.warn(name + why + "; its objects cannot be read");
    return nullptr;
  }
  for (const auto& m : header)
    if (m.second == npos)
      report_.warn(name + "object " + std::to_string(m.first) + " has an offset outside the stream; left out", true);
  auto s = std::make_shared<ObjectStream>(cut_members(std::string_view(data).substr(static_cast<size_t>(first)), header));
  if (cached_bytes_ + s->text->size() > kStreamCacheBudget) {
    report_.warn(name + "object streams hold more than " + std::to_string(kStreamCacheBudget >> 20) +
                 " MB of objects in all; its objects are left out");
    return nullptr;
  }
  cached_bytes_ += s->text->size();
  return s;
}

}  // namespace quorvel

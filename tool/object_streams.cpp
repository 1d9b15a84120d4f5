// Object streams, decoded once each and cut into their members.
#include "object_streams.h"

#include <algorithm>

#include "filters.h"
#include "work_counts.h"

namespace quorvel {

namespace {

// A big value's tokens, counted when its stream was cut into members, are
// set aside first, so that their vector never grows by doubling: at the
// last step that needs the old and the new at once.
void reserve_tokens(const ObjectStream::Member& member, std::vector<Token>& tokens) {
  if (member.size >= (size_t(1) << 20)) tokens.reserve(member.tokens);
}

}  // namespace

bool ObjectStreams::read_member(const ObjectStream& stream, uint32_t num, uint32_t index, Object& out,
                                Mends& mends, const char** cut_by) {
  const auto& members = stream.members;
  size_t i = index;
  ++work_counts().members_compared;
  if (i >= members.size() || members[i].num != num) {
    // The first member of that number, as a walk from the start finds.
    auto at = std::lower_bound(stream.by_number.begin(), stream.by_number.end(), std::make_pair(num, uint32_t(0)),
                               [](const auto& a, const auto& b) {
                                 ++work_counts().members_compared;
                                 return a < b;
                               });
    if (at == stream.by_number.end() || at->first != num) return false;
    i = at->second;
  }
  if (members[i].offset == npos) return false;
  if (cut_by) *cut_by = members[i].last ? "the end of its object stream" : "the next object in its object stream";
  const std::string_view text = std::string_view(*stream.text).substr(members[i].offset, members[i].size);
  Lexer lexer(text);
  // The header's offsets end the member: no "endobj" in its strings does.
  static const std::function<bool(size_t)> kNoObjectEnds = [](size_t) { return false; };
  lexer.confirm_object_ends(&kNoObjectEnds);
  Parser parser(lexer, &mends);
  out.clear();
  reserve_tokens(members[i], out.value);
  out.holder = stream.text;
  if (!parser.parse(out.value)) out.value.push_back(Token{Tok::Null, "null"});
  return true;
}

Entry ObjectStreams::packed_member(uint32_t num, const std::vector<FileScan::Definition>& definitions) {
  if (!packed_members_ready_) {
    if (finding_packed_members_) return Entry{};  // an object stream's own entry points astray
    finding_packed_members_ = true;
    // Each number's stream is the one the table holds, walked once, where
    // its last definition stands.
    std::unordered_map<uint32_t, uint64_t> last_at;
    for (const FileScan::Definition& d : definitions)
      if (d.object_stream) last_at[d.num] = d.at;
    for (const FileScan::Definition& d : definitions) {
      if (!d.object_stream || d.num >= table_.size() || table_[d.num].type != Entry::InFile) continue;
      auto stream = get(d.num, 0);
      if (!stream || last_at[d.num] != d.at) continue;
      work_counts().members_compared += stream->members.size();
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

void ObjectStreams::clear() {
  streams_.clear();
  packed_members_.clear();
  packed_members_ready_ = false;
  cached_bytes_ = 0;
}

// Each object stream is read once, whatever the order its members are
// asked for in, and a stream that cannot be read stays unread.
std::shared_ptr<const ObjectStream> ObjectStreams::get(uint32_t num, int depth) {
  auto cached = streams_.find(num);
  if (cached != streams_.end()) return cached->second;
  if (num >= table_.size() || table_[num].type != Entry::InFile) return nullptr;
  if (!in_progress_.insert(num).second) return nullptr;  // contains itself
  Object obj;
  bool ok = false;
  try {
    ok = objects_.load(num, table_[num].gen, obj, depth + 1, false);
  } catch (...) {
    in_progress_.erase(num);
    throw;
  }
  in_progress_.erase(num);
  // Too deep a chain of references says nothing about the stream itself.
  if (depth + 1 > kMaxResolveDepth) return nullptr;
  std::shared_ptr<const ObjectStream> s;
  if (ok && obj.is_stream) s = decode(num, obj);
  streams_.emplace(num, s);
  return s;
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
  size_t tokens = 0;   // at least as many as parsing the value gives
};

// How far the one value at the start of window reaches. The parser writes
// closers of its own, so a container ends where the lexer stopped; a plain
// value ends with its last token, not with what the parser looked at after.
ValueExtent value_extent(std::string_view window) {
  Lexer lexer(window);
  Parser parser(lexer);
  Token t;
  ValueExtent e;
  if (!parser.skim(t, &e.tokens)) return e;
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
// The extent of the member that starts last, when decoding it told already.
ObjectStream cut_members(std::string_view body, const std::vector<std::pair<uint32_t, size_t>>& header,
                         const ValueExtent* last_extent) {
  std::vector<size_t> starts;
  for (const auto& m : header)
    if (m.second < body.size()) starts.push_back(m.second);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::string text;
  std::vector<ObjectStream::Member> cut(starts.size());  // offset and size in text, tokens
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] : body.size();
    std::string_view window = body.substr(starts[k], end - starts[k]);
    const ValueExtent e = last_extent && k + 1 == starts.size() ? *last_extent : value_extent(window);
    cut[k] = {0, text.size(), e.end, e.tokens, k + 1 == starts.size()};
    text.append(window.substr(0, e.end));
  }
  ObjectStream s;
  for (const auto& [num, offset] : header) {
    auto at = std::lower_bound(starts.begin(), starts.end(), offset);
    if (at == starts.end() || *at != offset) {
      s.members.push_back({num, npos, 0, 0, false});
    } else {
      ObjectStream::Member m = cut[static_cast<size_t>(at - starts.begin())];
      m.num = num;
      s.members.push_back(m);
    }
  }
  s.text = std::make_shared<const std::string>(std::move(text));
  s.by_number.reserve(s.members.size());
  for (size_t i = 0; i < s.members.size(); ++i) s.by_number.emplace_back(s.members[i].num, uint32_t(i));
  std::sort(s.by_number.begin(), s.by_number.end());
  return s;
}

// Whether the value at the start of window, whose extent is e, is read as
// far as it goes, or no value begins where one should have.
bool value_is_whole(std::string_view window, const ValueExtent& e) {
  return e.whole || (e.end == 0 && window.size() >= kNothingThere);
}

// Decodes an object stream's Flate data only as far as its members reach:
// the header, then on until the last member's value is whole. Padding
// after the objects is never decoded, and members said to lie past the
// limit fail at once.
// last_extent gets the extent of the member that starts last, once whole.
void decode_flate_members(std::string_view encoded, uint64_t first, int64_t count, std::string& data,
                          std::vector<std::pair<uint32_t, size_t>>& header, std::string& why,
                          ValueExtent& last_extent, bool& last_known) {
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
    if (reader.finished()) break;
    if (reader.data().size() > last) {
      const std::string_view window = std::string_view(reader.data()).substr(last);
      const ValueExtent e = value_extent(window);
      if (value_is_whole(window, e)) {
        last_extent = e;
        last_known = true;
        break;
      }
    }
  }
  data = reader.take();
}

}  // namespace

std::shared_ptr<const ObjectStream> ObjectStreams::decode(uint32_t num, const Object& obj) {
  ++decodes_;
  const std::string name = "object stream " + std::to_string(num) + ": ";
  int64_t count = int_at(obj.value, dict_find(obj.value, "N"), 0);
  int64_t first = int_at(obj.value, dict_find(obj.value, "First"), -1);
  std::string data, why;
  std::vector<std::pair<uint32_t, size_t>> header;
  ValueExtent last_extent;
  bool last_known = false;
  if (first < 0 || count < 0) {
    why = "no usable /N and /First";
  } else if (is_plain_flate(obj)) {
    decode_flate_members(obj.data, static_cast<uint64_t>(first), count, data, header, why, last_extent, last_known);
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
      // No loss by itself: the copy tells of one where something uses the
      // object, and of this where it stands in for it.
      findings_.keep(m.first, name + "object " + std::to_string(m.first) + " has an offset outside the stream; left out");
  auto s = std::make_shared<ObjectStream>(cut_members(std::string_view(data).substr(static_cast<size_t>(first)), header,
                                                       last_known ? &last_extent : nullptr));
  if (cached_bytes_ + s->text->size() > kStreamCacheBudget) {
    report_.warn(name + "object streams hold more than " + std::to_string(kStreamCacheBudget >> 20) +
                 " MB of objects in all; its objects are left out");
    return nullptr;
  }
  cached_bytes_ += s->text->size();
  return s;
}

}  // namespace quorvel

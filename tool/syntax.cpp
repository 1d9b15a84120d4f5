#include "syntax.h"

#include "work_counts.h"

#include <algorithm>
#include <limits>
#include <string>

namespace quorvel {

namespace {

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Classifies a run of regular characters: integer, real, or neither.
Tok number_kind(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0, dots = 0;
  for (; i < s.size(); ++i) {
    if (is_digit(s[i])) ++digits;
    else if (s[i] == '.') ++dots;
    else return Tok::Keyword;
  }
  if (digits == 0 || dots > 1) return Tok::Keyword;
  return dots ? Tok::Real : Tok::Int;
}

int64_t integer_value(std::string_view s) {
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 10 - 10;
  bool negative = !s.empty() && s[0] == '-';
  int64_t v = 0;
  for (char c : s) {
    if (!is_digit(c)) continue;
    v = v < kLimit ? v * 10 + (c - '0') : kLimit;
  }
  return negative ? -v : v;
}

Token make(Tok kind, std::string_view text) {
  Token t;
  t.kind = kind;
  t.text = text;
  return t;
}

}  // namespace

void Lexer::skip_space_and_comments() {
  while (pos_ < data_.size()) {
    unsigned char c = data_[pos_];
    if (is_space(c)) {
      ++pos_;
    } else if (c == '%') {
      while (pos_ < data_.size() && data_[pos_] != '\r' && data_[pos_] != '\n') ++pos_;
    } else {
      break;
    }
  }
}

Token Lexer::next() {
  skip_space_and_comments();
  if (pos_ >= data_.size()) return make(Tok::Eof, {});
  size_t start = pos_;
  unsigned char c = data_[pos_];
  switch (c) {
    case '(':
      return literal_string();
    case '<':
      if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '<') {
        pos_ += 2;
        return make(Tok::DictOpen, from(start));
      }
      return hex_string();
    case '>':
      if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '>') {
        pos_ += 2;
        return make(Tok::DictClose, from(start));
      }
      ++pos_;
      return make(Tok::Bad, from(start));
    case '[':
      ++pos_;
      return make(Tok::ArrayOpen, from(start));
    case ']':
      ++pos_;
      return make(Tok::ArrayClose, from(start));
    case '/':
      ++pos_;
      while (pos_ < data_.size() && is_regular(data_[pos_])) ++pos_;
      return make(Tok::Name, from(start));
    case ')': case '{': case '}':
      ++pos_;
      return make(Tok::Bad, from(start));
    default:
      return regular_run();
  }
}

namespace {

// Just past the ")" closing the string opened at open, looking no further
// than limit; npos when it does not close there.
size_t scan_string(std::string_view data, size_t open, size_t limit) {
  size_t pos = open + 1;
  int64_t depth = 1;
  while (pos < limit) {
    char c = data[pos++];
    if (c == '\\') {
      ++pos;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return pos;
    }
  }
  return std::string_view::npos;
}

// Opens deeper than this are not remembered; their strings count as
// unclosed. No real file nests parentheses so deep.
constexpr size_t kMaxOpenParentheses = size_t(1) << 22;

// Strings this short are found by scanning them again rather than kept in
// the index: a file full of "()" would otherwise cost 16 bytes for every 2.
constexpr size_t kShortString = 64;

// Whether the "endobj" at "at" closes an object: what follows it is the
// next object's "N G obj", a section of the file's structure, or nothing.
bool ends_object_at(std::string_view data, size_t at) {
  size_t p = at + 6;
  while (p < data.size() && is_space(data[p])) ++p;
  const std::string_view rest = data.substr(p, 32);
  if (rest.empty() || rest.substr(0, 4) == "xref" || rest.substr(0, 7) == "trailer" ||
      rest.substr(0, 9) == "startxref" || rest.substr(0, 5) == "%%EOF")
    return true;
  size_t q = 0;
  for (int number = 0; number < 2; ++number) {
    const size_t digits = q;
    while (q < rest.size() && is_digit(rest[q])) ++q;
    if (q == digits || q >= rest.size() || !is_space(rest[q])) return false;
    while (q < rest.size() && is_space(rest[q])) ++q;
  }
  return rest.substr(q, 3) == "obj";
}

}  // namespace

size_t StringEnds::end_of(std::string_view data, size_t open) {
  if (matched_) {
    auto it = std::lower_bound(ends_.begin(), ends_.end(), std::make_pair(open, size_t(0)));
    if (it != ends_.end() && it->first == open) return it->second;
    const size_t end = scan_string(data, open, std::min(data.size(), open + kShortString));
    // Past its budget the index is not whole: the depths answer.
    if (end != std::string_view::npos || whole_) return end;
    return end_by_depth(data, open);
  }
  if (!allowance_) return scan_string(data, open, data.size());
  const uint64_t room = data.size() - open;
  const size_t limit = *allowance_ >= room ? data.size() : open + static_cast<size_t>(*allowance_);
  size_t end = scan_string(data, open, limit);
  *allowance_ -= std::min<uint64_t>(*allowance_, (end == std::string_view::npos ? limit : end) - open);
  if (end != std::string_view::npos || limit == data.size()) return end;
  match_all(data);
  return end_of(data, open);
}

void StringEnds::match_all(std::string_view data) {
  std::vector<size_t> open;
  size_t unremembered = 0;
  // The index holds at most a pair for every 16 bytes of the buffer.
  const size_t budget = std::max<size_t>(4096, data.size() / 16);
  for (size_t pos = 0; pos < data.size(); ++pos) {
    char c = data[pos];
    if (c == '\\' && !open.empty()) {
      ++pos;
    } else if (c == '(') {
      if (open.size() < kMaxOpenParentheses) open.push_back(pos);
      else ++unremembered;
    } else if (c == ')') {
      if (unremembered) --unremembered;
      else if (!open.empty()) keep_end(open, pos + 1, budget);
    }
  }
  std::sort(ends_.begin(), ends_.end());
  for (size_t at = data.find("endobj"); at != std::string_view::npos; at = data.find("endobj", at + 6))
    if (ends_object_at(data, at)) object_ends_.push_back(at);
  matched_ = true;
}

bool StringEnds::object_end_within(size_t start, size_t end) const {
  auto it = std::lower_bound(object_ends_.begin(), object_ends_.end(), start);
  return it != object_ends_.end() && *it + 6 <= end;
}

// A string that runs past "endobj" where an object ends (another object, a
// cross-reference section or the file's end follows) has swallowed what
// follows it; "endobj" as text, as in "(endobj)", is just text.
bool Lexer::swallows_object_end(size_t start, size_t end) const {
  if (ends_ && ends_->matched()) return ends_->object_end_within(start, end);
  const std::string_view text = data_.substr(0, end);
  for (size_t at = text.find("endobj", start); at != std::string_view::npos; at = text.find("endobj", at + 6))
    if (ends_object_at(data_, at)) return true;
  return false;
}

// As a reader would take it: to the first ")" before the object ends, the
// parentheses inside as plain bytes; without one, as damage up to there.
Token Lexer::unbalanced_string(size_t start) {
  const size_t limit = std::min(next_endobj(start), data_.size());
  for (size_t p = start + 1; p < limit; ++p) {
    if (data_[p] == '\\') {
      ++p;
    } else if (data_[p] == ')') {
      pos_ = p + 1;
      ++mends_->strings_ended;
      Token t = make(Tok::String, from(start));
      t.num = 1;
      return t;
    }
  }
  pos_ = limit;
  ++mends_->strings_unclosed;
  return make(Tok::Bad, from(start));
}

// An object may hold many strings read so, each to be cut at the same
// "endobj": it is searched for once.
size_t Lexer::next_endobj(size_t from) {
  if (from < endobj_from_ || from > endobj_at_) {
    endobj_from_ = from;
    endobj_at_ = data_.find("endobj", from);
    work_counts().bytes_searched += std::min(endobj_at_, data_.size()) - from;
  }
  return endobj_at_;
}

namespace {

// Bytes of a block of the depth index: a query walks at most two.
constexpr size_t kDepthBlock = 256;

// Walks data[from, to) as match_all does, from depth and with the first
// byte escaped or not; stops after the first byte at which the depth is
// level or less, returning where it stopped (to when none).
size_t walk_depth(std::string_view data, size_t from, size_t to, int64_t& depth, bool escaped, int64_t level) {
  for (size_t pos = from; pos < to; ++pos) {
    if (escaped) {
      escaped = false;
      continue;
    }
    const char c = data[pos];
    if (c == '\\' && depth > 0) escaped = true;
    else if (c == '(') ++depth;
    else if (c == ')' && depth > 0) --depth;
    if (depth <= level) {
      work_counts().bytes_searched += pos + 1 - from;
      return pos;
    }
  }
  work_counts().bytes_searched += to - std::min(from, to);
  return to;
}

}  // namespace

// Between a "(" and its ")" the depth never falls to that before the "(",
// and inside strings a "\\" escapes the next byte whatever its nesting, so
// the first byte after open at which the depth falls below that after open
// is where a scan from open would end the string; a "(" escaped inside a
// longer string ends where the depth falls below that around it.
size_t StringEnds::end_by_depth(std::string_view data, size_t open) {
  if (!depths_) {
    depths_ = std::make_unique<Depths>();
    Depths& d = *depths_;
    const size_t blocks = (data.size() + kDepthBlock - 1) / kDepthBlock;
    d.leaves = 1;
    while (d.leaves < blocks) d.leaves *= 2;
    d.least.assign(2 * d.leaves, std::numeric_limits<int64_t>::max());
    int64_t depth = 0;
    bool escaped = false;
    for (size_t b = 0; b < blocks; ++b) {
      d.start.push_back(depth);
      d.escaped.push_back(escaped);
      int64_t least = std::numeric_limits<int64_t>::max();
      const size_t end = std::min(data.size(), (b + 1) * kDepthBlock);
      for (size_t pos = b * kDepthBlock; pos < end; ++pos) {
        if (escaped) {
          escaped = false;
        } else {
          const char c = data[pos];
          if (c == '\\' && depth > 0) escaped = true;
          else if (c == '(') ++depth;
          else if (c == ')' && depth > 0) --depth;
        }
        least = std::min(least, depth);
      }
      d.least[d.leaves + b] = least;
    }
    for (size_t i = d.leaves - 1; i > 0; --i) d.least[i] = std::min(d.least[2 * i], d.least[2 * i + 1]);
  }
  const Depths& d = *depths_;
  size_t b = open / kDepthBlock;
  int64_t depth = d.start[b];
  // The depth just after open, then the first byte past it at which it falls below.
  walk_depth(data, b * kDepthBlock, open + 1, depth, d.escaped[b], std::numeric_limits<int64_t>::min());
  const int64_t level = depth - 1;
  const size_t block_end = std::min(data.size(), (b + 1) * kDepthBlock);
  size_t at = walk_depth(data, open + 1, block_end, depth, false, level);
  if (at < block_end) return at + 1;
  // The next block whose depth falls that low: up the tree to a subtree on
  // the right that holds one, then down to its first such block.
  size_t i = d.leaves + b;
  for (;;) {
    while (i & 1) i >>= 1;
    if (i == 0) return std::string_view::npos;
    ++i;
    if (d.least[i] <= level) break;
  }
  while (i < d.leaves) i = d.least[2 * i] <= level ? 2 * i : 2 * i + 1;
  b = i - d.leaves;
  depth = d.start[b];
  at = walk_depth(data, b * kDepthBlock, std::min(data.size(), (b + 1) * kDepthBlock), depth, d.escaped[b], level);
  return at + 1;
}

void StringEnds::keep_end(std::vector<size_t>& open, size_t end, size_t budget) {
  const size_t start = open.back();
  open.pop_back();
  if (end - start <= kShortString) return;
  if (ends_.size() < budget) ends_.emplace_back(start, end);
  else whole_ = false;
}

Token Lexer::literal_string() {
  size_t start = pos_;
  size_t end = ends_ ? ends_->end_of(data_, start) : scan_string(data_, start, data_.size());
  if (end == std::string_view::npos) ran_to_end_ = true;
  if (mends_ && (end == std::string_view::npos || swallows_object_end(start, end))) return unbalanced_string(start);
  if (end == std::string_view::npos) {
    pos_ = data_.size();
    return make(Tok::Bad, from(start));
  }
  pos_ = end;
  return make(Tok::String, from(start));
}

Token Lexer::hex_string() {
  size_t start = pos_++;
  while (pos_ < data_.size()) {
    unsigned char c = data_[pos_++];
    if (c == '>') return make(Tok::HexString, from(start));
    if (!is_space(c) && hex_value(c) < 0) return make(Tok::Bad, from(start));
  }
  return make(Tok::Bad, from(start));
}

Token Lexer::regular_run() {
  size_t start = pos_;
  while (pos_ < data_.size() && is_regular(data_[pos_])) ++pos_;
  std::string_view s = from(start);
  Token t = make(number_kind(s), s);
  if (t.kind == Tok::Int) {
    t.num = integer_value(s);
  } else if (t.kind == Tok::Keyword) {
    if (s == "null") t.kind = Tok::Null;
    else if (s == "true") t.kind = Tok::True;
    else if (s == "false") t.kind = Tok::False;
  }
  return t;
}

bool is_keyword(const Token& t, std::string_view word) {
  return t.kind == Tok::Keyword && t.text == word;
}

bool is_structural_keyword(const Token& t) {
  if (t.kind != Tok::Keyword) return false;
  for (std::string_view w : {"endobj", "stream", "endstream", "obj", "xref", "trailer", "startxref"})
    if (t.text == w) return true;
  return false;
}

Token Parser::take() {
  if (ahead_count_ > 0) return ahead_[--ahead_count_];
  return lexer_.next();
}

void Parser::push_back(const Token& t) { ahead_[ahead_count_++] = t; }

Token Parser::next() { return take(); }

// "N G R" arrives as three tokens; only the lookahead tells a reference from
// two numbers in an array.
bool Parser::joins_reference(const Token& first, Token& ref) {
  if (first.num < 0) return false;
  Token second = take();
  if (second.kind != Tok::Int || second.num < 0 || second.num > 65535) {
    push_back(second);
    return false;
  }
  Token third = take();
  if (!is_keyword(third, "R")) {
    push_back(third);
    push_back(second);
    return false;
  }
  ref.kind = Tok::Ref;
  ref.num = first.num;
  ref.gen = static_cast<uint32_t>(second.num);
  const char* b = first.text.data();
  ref.text = std::string_view(b, static_cast<size_t>(third.text.data() + third.text.size() - b));
  return true;
}

namespace {

// Readers take the last of repeated keys; the copy keeps only that one.
void drop_repeated_keys(std::vector<Token>& out, size_t dict) {
  std::vector<std::pair<std::string, size_t>> keys;  // name, index of the key
  for (size_t i = dict + 1; i + 1 < out.size() && out[i].kind != Tok::DictClose; i = skip_value(out, i + 1))
    keys.emplace_back(name_bytes(out[i].text), i);
  if (keys.size() < 2) return;
  std::vector<std::pair<std::string, size_t>> sorted = keys;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<size_t> dropped;
  for (size_t k = 0; k + 1 < sorted.size(); ++k)
    if (sorted[k].first == sorted[k + 1].first) dropped.push_back(sorted[k].second);
  if (dropped.empty()) return;
  std::sort(dropped.begin(), dropped.end());
  // Moved down in place: the tokens before the dictionary, which may be
  // many dictionaries like it, stay where they are.
  size_t kept = dict, next_drop = 0;
  for (size_t i = dict; i < out.size();) {
    if (next_drop < dropped.size() && dropped[next_drop] == i) {
      i = skip_value(out, i + 1);
      ++next_drop;
    } else {
      out[kept++] = out[i++];
      ++work_counts().tokens_moved;
    }
  }
  out.resize(kept);
}

}  // namespace

void Parser::close_frame(std::vector<Frame>& stack, std::vector<Token>& out) {
  Frame f = stack.back();
  stack.pop_back();
  if (f.kind == Tok::DictOpen && f.count % 2) count(&Mends::values_missing);
  if (f.merged) {
    if (f.count % 2) {
      if (skim_) ++skimmed_;
      else out.push_back(make(Tok::Null, "null"));
    }
    stack.back().count += f.count + f.count % 2;
    return;
  }
  if (skim_) {
    skimmed_ += 2;  // the closer, and the null a dictionary may lack
    if (!f.discard && !stack.empty()) ++stack.back().count;
    return;
  }
  if (f.kind == Tok::DictOpen) {
    if (f.count % 2) out.push_back(make(Tok::Null, "null"));
    out.push_back(make(Tok::DictClose, ">>"));
    if (!f.discard) drop_repeated_keys(out, f.start);
  } else {
    out.push_back(make(Tok::ArrayClose, "]"));
  }
  if (f.discard) {
    out.resize(f.start);
  } else if (!stack.empty()) {
    ++stack.back().count;
  }
}

bool Parser::skim(Token& first, size_t* tokens) {
  std::vector<Token> kept;
  skim_ = true;
  skimmed_ = 0;
  const bool found = parse(kept);
  skim_ = false;
  if (found) first = kept[0];
  if (tokens) *tokens = skimmed_;
  return found;
}

// Skimming keeps only the value's first token, which is all that tells
// whether there was one.
void Parser::keep(std::vector<Token>& out, size_t begin, const Token& t) {
  ++skimmed_;
  if (!skim_ || out.size() == begin) out.push_back(t);
}

bool Parser::parse(std::vector<Token>& out) {
  const size_t begin = out.size();
  std::vector<Frame> stack;
  for (;;) {
    Token t = take();
    bool key_slot = !stack.empty() && stack.back().kind == Tok::DictOpen && stack.back().count % 2 == 0;
    switch (t.kind) {
      case Tok::Eof:
        while (!stack.empty()) close_frame(stack, out);
        return out.size() > begin;
      case Tok::DictOpen:
      case Tok::ArrayOpen:
        if (stack.size() >= kMaxDepth) {
          // Too deep to be real: end the value here and let the caller see damage.
          count(&Mends::cut_too_deep);
          while (!stack.empty()) close_frame(stack, out);
          return out.size() > begin;
        }
        if (key_slot && t.kind == Tok::DictOpen) {
          // A stray "<<" inside a dictionary: its keys are read as the
          // dictionary's own, rather than the rest dropped.
          count(&Mends::stray_dicts);
          stack.push_back({t.kind, out.size(), 0, false, true});
          continue;
        }
        if (key_slot) count(&Mends::keys_dropped);
        stack.push_back({t.kind, out.size(), 0, key_slot, false});
        keep(out, begin, t);
        continue;
      case Tok::DictClose:
      case Tok::ArrayClose: {
        Tok open = t.kind == Tok::DictClose ? Tok::DictOpen : Tok::ArrayOpen;
        size_t match = stack.size();
        while (match > 0 && stack[match - 1].kind != open) --match;
        if (match == 0) continue;  // a closer with nothing open is noise
        while (stack.size() >= match) close_frame(stack, out);
        if (stack.empty()) return out.size() > begin;
        continue;
      }
      case Tok::Keyword:
        if (is_structural_keyword(t)) {
          push_back(t);
          while (!stack.empty()) close_frame(stack, out);
          return out.size() > begin;
        }
        count(&Mends::bad_tokens);
        t = make(Tok::Null, "null");
        break;
      case Tok::Bad:
        // An unclosed string was counted as such by the lexer.
        if (t.text.empty() || t.text[0] != '(' || !mends_) count(&Mends::bad_tokens);
        t = make(Tok::Null, "null");
        break;
      case Tok::Int: {
        // A skim joins references too, so that its count, which sets aside
        // room for the tokens, is not three times theirs.
        Token ref;
        if (joins_reference(t, ref)) t = ref;
        break;
      }
      default:
        break;
    }
    if (key_slot && t.kind != Tok::Name) {
      count(&Mends::keys_dropped);
      continue;
    }
    keep(out, begin, t);
    if (stack.empty()) return true;
    ++stack.back().count;
  }
}

std::string Mends::describe() const {
  std::string s;
  auto add = [&](uint32_t n, const char* one, const char* many) {
    if (!n) return;
    if (!s.empty()) s += ", ";
    s += n == 1 ? std::string(one) : std::to_string(n) + " " + many;
  };
  add(cut_too_deep, "nested too deep, the rest cut off", "cuts of nesting too deep");
  add(bad_tokens, "a bad token read as null", "bad tokens read as null");
  add(keys_dropped, "a key that is no name dropped with its value", "keys that are no names dropped with their values");
  add(values_missing, "a key without a value given null", "keys without values given null");
  add(strings_ended, "a string whose \"(\" never closes ended at its first \")\"",
      "strings whose \"(\" never closes ended at their first \")\"");
  add(strings_unclosed, "a string that never closes read as null", "strings that never close read as null");
  add(stray_dicts, "a stray \"<<\" whose keys were taken as the dictionary's own",
      "stray \"<<\" whose keys were taken as the dictionary's own");
  return s;
}

size_t skip_value(const std::vector<Token>& v, size_t i) {
  if (i >= v.size()) return v.size();
  if (v[i].kind != Tok::DictOpen && v[i].kind != Tok::ArrayOpen) return i + 1;
  size_t depth = 0;
  for (; i < v.size(); ++i) {
    Tok k = v[i].kind;
    if (k == Tok::DictOpen || k == Tok::ArrayOpen) ++depth;
    else if ((k == Tok::DictClose || k == Tok::ArrayClose) && --depth == 0) return i + 1;
  }
  return v.size();
}

// A name as its bytes, with #xx spellings decoded.
std::string name_bytes(std::string_view name) {
  std::string s;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] == '#' && i + 2 < name.size() && hex_value(name[i + 1]) >= 0 && hex_value(name[i + 2]) >= 0) {
      s += static_cast<char>(hex_value(name[i + 1]) * 16 + hex_value(name[i + 2]));
      i += 2;
    } else {
      s += name[i];
    }
  }
  return s;
}

// Names may spell a byte as #xx; "/Type" and "/Typ#65" are the same key.
static bool name_equals(std::string_view name, std::string_view key) {
  size_t j = 0;
  for (size_t i = 1; i < name.size(); ++i, ++j) {
    unsigned char c = name[i];
    if (c == '#' && i + 2 < name.size() && hex_value(name[i + 1]) >= 0 && hex_value(name[i + 2]) >= 0) {
      c = static_cast<unsigned char>(hex_value(name[i + 1]) * 16 + hex_value(name[i + 2]));
      i += 2;
    }
    if (j >= key.size() || static_cast<unsigned char>(key[j]) != c) return false;
  }
  return j == key.size();
}

bool is_name(const Token& t, std::string_view name) {
  return t.kind == Tok::Name && name_equals(t.text, name);
}

size_t dict_find(const std::vector<Token>& v, std::string_view key, size_t dict) {
  if (dict >= v.size() || v[dict].kind != Tok::DictOpen) return npos;
  size_t i = dict + 1;
  while (i + 1 < v.size() && v[i].kind != Tok::DictClose) {
    size_t value = i + 1;
    if (v[i].kind == Tok::Name && name_equals(v[i].text, key)) return value;
    i = skip_value(v, value);
  }
  return npos;
}

WorkCounts& work_counts() {
  static WorkCounts counts;
  return counts;
}

}  // namespace quorvel

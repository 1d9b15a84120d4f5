// The lexer: bytes to tokens, numbers classified and valued, strings ended
// where their parentheses (or, mended, their object) say.
#include "lexer.h"

#include <algorithm>
#include <limits>

#include "work_counts.h"

namespace quorvel {

namespace {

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
  if (pos_ >= data_.size()) return Token(Tok::Eof);
  size_t start = pos_;
  unsigned char c = data_[pos_];
  switch (c) {
    case '(':
      return literal_string();
    case '<':
      if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '<') {
        pos_ += 2;
        return Token(Tok::DictOpen, from(start));
      }
      return hex_string();
    case '>':
      if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '>') {
        pos_ += 2;
        return Token(Tok::DictClose, from(start));
      }
      ++pos_;
      return Token(Tok::Bad, from(start));
    case '[':
      ++pos_;
      return Token(Tok::ArrayOpen, from(start));
    case ']':
      ++pos_;
      return Token(Tok::ArrayClose, from(start));
    case '/':
      ++pos_;
      while (pos_ < data_.size() && is_regular(data_[pos_])) ++pos_;
      return Token(Tok::Name, from(start));
    case ')': case '{': case '}':
      ++pos_;
      return Token(Tok::Bad, from(start));
    default:
      return regular_run();
  }
}

// A string that runs past "endobj" where an object ends (another object, a
// cross-reference section or the file's end follows) has swallowed what
// follows it; "endobj" as text, as in "(endobj)", is just text. The first
// such "endobj" is where a string that ran on left its own object, so it
// alone is put to the structure around the data, which costs one question
// a string however many it holds.
bool Lexer::swallows_object_end(size_t start, size_t end) const {
  size_t at = std::string_view::npos;
  if (ends_ && ends_->matched()) {
    at = ends_->object_end_within(start, end);
  } else {
    const std::string_view text = data_.substr(0, end);
    for (at = text.find("endobj", start); at != std::string_view::npos && !ends_object_at(data_, at);)
      at = text.find("endobj", at + 6);
  }
  return at != std::string_view::npos && confirmed_object_end(at);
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
      Token t(Tok::String, from(start));
      t.num = 1;
      return t;
    }
  }
  pos_ = limit;
  ++mends_->strings_unclosed;
  return Token(Tok::Bad, from(start));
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

Token Lexer::literal_string() {
  size_t start = pos_;
  size_t end = ends_ ? ends_->end_of(data_, start) : scan_string(data_, start, data_.size());
  if (end == std::string_view::npos) ran_to_end_ = true;
  if (mends_ && (end == std::string_view::npos || swallows_object_end(start, end))) return unbalanced_string(start);
  if (end == std::string_view::npos) {
    pos_ = data_.size();
    return Token(Tok::Bad, from(start));
  }
  pos_ = end;
  return Token(Tok::String, from(start));
}

Token Lexer::hex_string() {
  size_t start = pos_++;
  if (opens_a_name(pos_)) {
    // No hex string holds a name: this is a dictionary's "<<" that lost a
    // byte. Read so also where nothing is counted, so that a skim of the
    // value ends where its parse does.
    if (mends_) ++mends_->half_opened_dicts;
    return Token(Tok::DictOpen, "<<");
  }
  while (pos_ < data_.size()) {
    unsigned char c = data_[pos_++];
    if (c == '>') return Token(Tok::HexString, from(start));
    if (!is_space(c) && hex_value(c) < 0) return Token(Tok::Bad, from(start));
  }
  return Token(Tok::Bad, from(start));
}

bool Lexer::opens_a_name(size_t at) const {
  while (at < data_.size() && is_space(data_[at])) ++at;
  return at < data_.size() && data_[at] == '/';
}

Token Lexer::regular_run() {
  size_t start = pos_;
  while (pos_ < data_.size() && is_regular(data_[pos_])) ++pos_;
  std::string_view s = from(start);
  Token t(number_kind(s), s);
  if (t.kind == Tok::Int) {
    t.num = integer_value(s);
  } else if (t.kind == Tok::Keyword) {
    if (s == "null") t.kind = Tok::Null;
    else if (s == "true") t.kind = Tok::True;
    else if (s == "false") t.kind = Tok::False;
  }
  return t;
}

}  // namespace quorvel

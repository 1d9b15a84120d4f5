// The parser: one value from tokens, references joined, containers closed
// and repeated keys dropped, every mend counted.
#include "parser.h"

#include <algorithm>
#include <string>
#include <utility>

#include "work_counts.h"

namespace quorvel {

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
  for (const DictEntry& e : DictEntries(out, dict)) keys.emplace_back(name_bytes(out[e.key()].text), e.key());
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
  // A key the end of the text cut from its value is part of the cut.
  if (f.kind == Tok::DictOpen && f.count % 2 && !cut_) count(&Mends::values_missing);
  if (f.merged) {
    if (f.count % 2) {
      if (skim_) ++skimmed_;
      else out.push_back(Token(Tok::Null, "null"));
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
    if (f.count % 2) out.push_back(Token(Tok::Null, "null"));
    out.push_back(Token(Tok::DictClose, ">>"));
    if (!f.discard) drop_repeated_keys(out, f.start);
  } else {
    out.push_back(Token(Tok::ArrayClose, "]"));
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
        if (mends_ && (!stack.empty() || out.size() == begin)) mends_->cut_short = true;
        cut_ = true;
        while (!stack.empty()) close_frame(stack, out);
        cut_ = false;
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
        t = Token(Tok::Null, "null");
        break;
      case Tok::Bad:
        // An unclosed string was counted as such by the lexer.
        if (t.text.empty() || t.text[0] != '(' || !mends_) count(&Mends::bad_tokens);
        t = Token(Tok::Null, "null");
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

}  // namespace quorvel

// Finding where strings and objects end, by scanning or, once scanning has
// cost enough, through an index of the whole buffer's parentheses.
#include "string_ends.h"

#include <algorithm>
#include <limits>

#include "tokens.h"
#include "work_counts.h"

namespace quorvel {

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

namespace {

// Opens deeper than this are not remembered; their strings count as
// unclosed. No real file nests parentheses so deep.
constexpr size_t kMaxOpenParentheses = size_t(1) << 22;

// Strings this short are found by scanning them again rather than kept in
// the index: a file full of "()" would otherwise cost 16 bytes for every 2.
constexpr size_t kShortString = 64;

}  // namespace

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

size_t StringEnds::object_end_within(size_t start, size_t end) const {
  auto it = std::lower_bound(object_ends_.begin(), object_ends_.end(), start);
  return it != object_ends_.end() && *it + 6 <= end ? *it : std::string_view::npos;
}

namespace {

// Bytes of a block of the depth index: a query walks at most two.
constexpr size_t kDepthBlock = 256;

// Moves the depth in parentheses over one byte, as match_all does: inside
// a string, a "\\" escapes the byte after it, which leaves the depth as it was.
inline void step_depth(char c, int64_t& depth, bool& escaped) {
  if (escaped) escaped = false;
  else if (c == '\\' && depth > 0) escaped = true;
  else if (c == '(') ++depth;
  else if (c == ')' && depth > 0) --depth;
}

// Walks data[from, to) as match_all does, from depth and with the first
// byte escaped or not; stops after the first byte at which the depth is
// level or less, returning where it stopped (to when none).
size_t walk_depth(std::string_view data, size_t from, size_t to, int64_t& depth, bool escaped, int64_t level) {
  for (size_t pos = from; pos < to; ++pos) {
    step_depth(data[pos], depth, escaped);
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
        step_depth(data[pos], depth, escaped);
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

}  // namespace quorvel

// Where the literal strings of a buffer end, and where its objects end: the
// lexer asks both to read strings, and to mend those that never close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {

// Just past the ")" closing the string opened at open, looking no further
// than limit; npos when it does not close there.
size_t scan_string(std::string_view data, size_t open, size_t limit);

// Whether the "endobj" at "at" closes an object: what follows it is the
// next object's "N G obj", a section of the file's structure, or nothing.
bool ends_object_at(std::string_view data, size_t at);

// Where the literal strings of one buffer end. An unclosed "(" runs to the
// end of the buffer, and a file full of them, each lexed on its own, would
// cost quadratic time; so scanning strings one by one is allowed only until
// the shared allowance is spent, after which every parenthesis of the buffer
// is matched in one pass and the ends of long strings are kept, within a
// budget tied to the buffer's size, for looking up. Both ways give the same
// ends: the allowance bounds work, never what is kept.
class StringEnds {
 public:
  explicit StringEnds(uint64_t* allowance = nullptr) : allowance_(allowance) {}
  // Just past the ")" closing the string opened at open; npos when the
  // string never closes.
  size_t end_of(std::string_view data, size_t open);
  bool matched() const { return matched_; }
  // Once matched: where the first "endobj" that closes an object and lies
  // wholly within [start, end) starts; npos when none does.
  size_t object_end_within(size_t start, size_t end) const;

 private:
  void match_all(std::string_view data);
  // Records the string opened last, now closed just before end.
  void keep_end(std::vector<size_t>& open, size_t end, size_t budget);
  // Past the index's budget: the end of the string opened at open, as a
  // scan from there finds it, found through depths_.
  size_t end_by_depth(std::string_view data, size_t open);

  uint64_t* allowance_;
  bool matched_ = false;
  bool whole_ = true;  // every string's end is in ends_ or short
  std::vector<std::pair<size_t, size_t>> ends_;  // open, end; sorted by open
  std::vector<size_t> object_ends_;  // where each "endobj" closing an object starts
  // Once past the budget, made on first need: how deep in parentheses the
  // buffer is, block by block, so that finding where a string ends costs a
  // walk of two blocks and of a tree of their least depths, not of the
  // string.
  struct Depths {
    std::vector<int64_t> start;   // by block: the depth before its first byte
    std::vector<bool> escaped;    // by block: its first byte escaped by a "\" before it
    std::vector<int64_t> least;   // a tree of the least depth after any byte of each block
    size_t leaves = 0;            // where the tree's leaves begin
  };
  std::unique_ptr<Depths> depths_;
};

}  // namespace quorvel

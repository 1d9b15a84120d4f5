// The page tree as the copy will hold it: kids that name nothing are left
// out, so the counts above them change.
#pragma once

#include <cstdint>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document.h"

namespace quorvel {

struct PageTree {
  int64_t declared = -1;  // the root node's /Count, -1 when it has none
  // Leaves under each /Pages node, by object number; empty when every kid
  // exists and every count is right.
  std::unordered_map<uint32_t, int64_t> counts;
  // Whether the copy needs a new page tree: the catalog names no usable
  // one, or one without a page while the file holds pages.
  bool rebuild = false;
  // The page objects of the file in file order, for the new tree.
  std::vector<Token> rebuilt;
  // Kids that lead back to one of their ancestors, as loop_key(node, kid).
  std::unordered_set<uint64_t> loops;
  // Kids that name no object, or one that cannot be read as a dictionary,
  // as missing_key(node, kid): the generation counts, since "3 1 R" may
  // name nothing where "3 0 R" beside it names a page.
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> missing;
};

inline uint64_t loop_key(uint32_t node, uint32_t kid) { return uint64_t(node) << 32 | kid; }
inline std::tuple<uint32_t, uint32_t, uint32_t> missing_key(uint32_t node, const Token& kid) {
  return {node, static_cast<uint32_t>(kid.num), kid.gen};
}

PageTree survey_page_tree(Document& doc, const Object& catalog);

// Whether a value names an object the document holds.
bool names_an_object(Document& doc, const Token& t);

}  // namespace quorvel

// The page tree as the copy will hold it: kids that name nothing are left
// out, so the counts above them change.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "document.h"

namespace quorvel {

struct PageTree {
  int64_t declared = -1;  // the root node's /Count, -1 when it has none
  // Leaves under each /Pages node, by object number; empty when every kid
  // exists and no count needs rewriting.
  std::unordered_map<uint32_t, int64_t> counts;
};

PageTree survey_page_tree(Document& doc, const Object& catalog);

// Whether a value names an object the document holds.
bool names_an_object(Document& doc, const Token& t);

}  // namespace quorvel

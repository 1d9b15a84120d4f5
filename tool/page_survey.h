// The survey of the page tree before the copy is written: the tree the
// catalog names, walked once from its root, with what damage did to it
// (kids naming nothing, loops, nodes listed twice, pages lost or hidden),
// or, where it is unusable, the pages of the file in file order.
#pragma once

#include "document.h"
#include "page_tree.h"

namespace quorvel {

PageTree survey_page_tree(Document& doc, const Object& catalog);

}  // namespace quorvel

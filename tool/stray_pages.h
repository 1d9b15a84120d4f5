// The pages of a file that its page tree does not reach: those of a file
// whose tree is unusable, those that damage to /Kids hid, and the top node
// of a tree no catalog names.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "document.h"

namespace quorvel {

struct TreeFindings;

// Pages whose /Parent names a node of the tree but which no kid lists, of
// one node, each in file order.
struct NodeOrphans {
  // Defined in the node's revision or a later one: damage to their entry
  // in /Kids may have hid them.
  std::vector<Token> same;
  // Defined in a revision before the node's own: an update that wrote the
  // node anew without them deleted them, as writers leave a deleted page's
  // /Parent as it was. Only a bad token where their entry was may hide
  // one.
  std::vector<Token> older;
  // The object numbers the node's /Kids listed in the revision before its
  // own, in order; empty when that definition cannot be found. Which older
  // page a bad token held shows there: the one listed between the same
  // neighbours.
  std::vector<uint32_t> earlier_kids;
};
using Orphans = std::unordered_map<uint32_t, NodeOrphans>;

// The page objects of the file in file order.
// The catalog is never one of them. A page written in place in a node's
// /Kids counts too, as a DictOpen token naming the node and, as its
// generation, the page's place in it.
std::vector<Token> pages_in_file_order(Document& doc);

// Pages of the file whose /Parent names a node the survey walked but which
// no kid lists, by node. Editors that drop a page drop it
// from /Kids and /Count alike, so only a tree that shows damage is searched,
// and only a node that shows damage itself takes them back.
Orphans find_orphans(Document& doc, const TreeFindings& survey, bool pages_in_place);

// For a file without a catalog: the /Pages node that no other node holds,
// the one declaring most pages when there are several; Eof when none.
Token top_page_tree_node(Document& doc);

}  // namespace quorvel

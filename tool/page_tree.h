// The page tree as the survey leaves it for the copy: what the copy does
// to each object of the tree and to each item of a node's /Kids.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document.h"

namespace quorvel {

// What the copy does to one object of the page tree itself, as the survey
// found it; what it does to each item of the object's /Kids is keyed by
// the item (see PageTree).
struct TreeObjectEdit {
  // A node of the tree the copy keeps: typed, counted and given its kids
  // in an array. A /Pages dictionary elsewhere (a value of a page, a node
  // of a tree that is rebuilt) is written as it stands.
  bool node = false;
  bool recount = false;  // its /Count gives way to count, the leaves the copy holds under it
  int64_t count = 0;
  bool kids_by_reference = false;  // its /Kids names an array object, written in its place
  bool untyped = false;            // a leaf lacking /Type /Page, which it is given
};

struct PageTree {
  int64_t declared = -1;  // the root node's /Count, -1 when it has none
  int64_t leaves = 0;     // pages the catalog's tree holds, as the copy lists them
  // Whether some node's kids cannot be read (its /Kids gone, no list, or
  // items that are no references): a /Count above the pages listed then
  // tells of pages lost, not merely of a wrong count.
  bool unreadable_kids = false;
  // What the copy does to each object of the tree, by object number: a
  // count is given only where some kid is missing or some count wrong.
  std::unordered_map<uint32_t, TreeObjectEdit> objects;
  // Whether the copy needs a new page tree: the catalog names no usable
  // one, or one without a page while the file holds pages.
  bool rebuild = false;
  // The page objects of the file in file order, for the new tree; a page
  // written in place in a node's /Kids as a DictOpen token whose num is the
  // node and whose gen is the page's token in it.
  std::vector<Token> rebuilt;
  // Kids that lead back to one of their ancestors, as missing_key(node,
  // kid): "6 1 R" under node 6 may name nothing rather than node 6 itself.
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> loops;
  // Kids that name no object, one that cannot be read as a dictionary, or
  // one that is neither a page nor a node of pages, as missing_key(node,
  // kid): the generation counts, since "3 1 R" may name nothing where
  // "3 0 R" beside it names a page.
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> missing;
  // Listings of a node already listed under another parent or earlier in
  // the same /Kids, as (node, position in its /Kids): listed once more, its
  // pages would show twice and its walk could double at every level, so
  // the copy leaves these listings out.
  std::set<std::pair<uint32_t, size_t>> repeated;
  // Kids that name an object the file no longer holds (or holds damaged
  // past reading), keyed like missing: each keeps its place as an empty
  // page, so that the pages after it keep their numbers.
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> empty;
  // Pages whose /Parent names a node of the tree but which no kid lists,
  // as (node, place in its /Kids) -> pages: each goes back in the place of
  // the damaged entry there (a reference to nothing or to no page, or what
  // is no reference at all); npos for those that go after the node's kids.
  // A page defined in a revision before its node's was deleted by the
  // update that wrote the node anew, and goes back only in the place of a
  // bad token.
  // An empty list marks a further piece of a damaged entry put right so.
  std::map<std::pair<uint32_t, size_t>, std::vector<Token>> restored;
  // Pages put back in the place of a bad token whose node's earlier
  // revision listed others there too, one of which an update deleted, by
  // object number: those others. Which the token held cannot be told, and
  // the copy says so.
  std::unordered_map<uint32_t, std::vector<uint32_t>> passed_over;
  // Pages put back under a node that no damaged entry took, as (node,
  // place in its /Kids) -> pages: each goes before the kid at that place,
  // where the file puts it among the kids listed.
  std::map<std::pair<uint32_t, size_t>, std::vector<Token>> placed;
  // Objects holding a node's /Kids (the node, or its array object) every
  // null of which stood in a damaged entry that a page put back took, by
  // object number: how many. Bad tokens read as those nulls lost nothing.
  std::unordered_map<uint32_t, uint32_t> nulls_filled;
  // How many items of each node's /Kids, by object number, are no
  // reference, no null and no dictionary (numbers, names left by damage),
  // not taken by a page put back: each is left out, told once per node.
  std::unordered_map<uint32_t, size_t> no_references;
  // Nodes written in place, as the catalog's /Pages or as an item of a
  // node's /Kids: the copy makes each an object of its own. Node
  // kFirstInPlaceNode + k is in_place[k]: the node whose /Kids hold it (0
  // for the catalog) and its place among them.
  std::vector<std::pair<uint32_t, size_t>> in_place;
  std::unordered_map<uint64_t, uint32_t> in_place_numbers;  // by in_place_key
  uint32_t in_place_root = 0;  // the catalog's /Pages, when written in place
  // The edit of object num; null when the copy does nothing to it as part
  // of the tree.
  const TreeObjectEdit* object(uint32_t num) const {
    auto it = objects.find(num);
    return it == objects.end() ? nullptr : &it->second;
  }
  // Objects listed in the /Kids of a node written in place: the node they
  // hang under, whatever their /Parent says.
  std::unordered_map<uint32_t, uint32_t> in_place_parents;

  // The node whose /Kids hold the node written in place, 0 for the
  // catalog's /Pages.
  uint32_t container_of(uint32_t in_place_node) const;
  // The node written in place that lists object num, 0 when none does.
  uint32_t in_place_parent(uint32_t num) const {
    auto it = in_place_parents.find(num);
    return it == in_place_parents.end() ? 0 : it->second;
  }
};

// Numbers for nodes written in place, above any object's.
constexpr uint32_t kFirstInPlaceNode = kMaxObjectNumber + 1;
inline bool is_in_place_node(uint32_t num) { return num >= kFirstInPlaceNode && num < UINT32_MAX; }
inline uint32_t PageTree::container_of(uint32_t in_place_node) const {
  return in_place[in_place_node - kFirstInPlaceNode].first;
}
inline uint64_t in_place_key(uint32_t node, size_t ordinal) { return uint64_t(node) << 32 | uint32_t(ordinal); }

inline std::tuple<uint32_t, uint32_t, uint32_t> missing_key(uint32_t node, const Token& kid) {
  return {node, static_cast<uint32_t>(kid.num), kid.gen};
}

}  // namespace quorvel

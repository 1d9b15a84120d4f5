// What the copy does to the items of an object's arrays that the page tree
// owns, decided before the object's first token is written: the serializer
// only follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "syntax.h"

namespace quorvel {

// What the copy does with one item of a node's /Kids, of a page's
// /Contents, or with the catalog's /Pages written in place.
struct ItemEdit {
  enum Kind : uint8_t {
    LeaveOut,     // names nothing, no page, or leads back up the tree
    PutBack,      // pages put back in its place (none: a further piece of an entry they took)
    HoistPage,    // a page written in place, made an object of its own
    HoistNode,    // a node written in place, made an object of its own
    DropInPlace,  // written in place, but no page nor node
  };
  ItemEdit(size_t item, Kind what, uint32_t in_place = 0, const std::vector<Token>* put_back = nullptr)
      : at(item), kind(what), node(in_place), pages(put_back) {}

  size_t at;  // where the item starts
  Kind kind;
  uint32_t node;                     // HoistNode: the node as the page edits number it
  const std::vector<Token>* pages;  // PutBack: the pages
  // LeaveOut: the warning, told where the item would have been written, so
  // that warnings keep the order of what they are about.
  std::string warning;
  bool lost = false;

  void tell(std::string line, bool loses = false) {
    warning = std::move(line);
    lost = loses;
  }
};

// An object's edits: where the /Kids of a node of the tree stand, the
// /Count that gives way to the count of pages the copy holds under the
// node, and the item edits, in the order of their items.
struct ObjectEdits {
  std::pair<size_t, size_t> kids{0, 0};
  size_t count_at = npos;
  int64_t count = 0;
  std::vector<ItemEdit> items;
  // Pages put back after the node's kids, their place in /Kids being lost.
  const std::vector<Token>* put_back_last = nullptr;
};

}  // namespace quorvel

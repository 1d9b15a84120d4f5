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

// Where a page whose node lists it nowhere is put back under it.
enum class PutBackAt : uint8_t {
  DamagedEntry,  // in the place of a damaged entry of the node's /Kids
  AmongKids,     // where the file puts it among the kids listed
  AfterKids,     // after the kids listed
};

// What the copy does with one item of a node's /Kids, of a page's
// /Contents, or with the catalog's /Pages written in place.
struct ItemEdit {
  enum Kind : uint8_t {
    LeaveOut,     // names nothing, no page, or leads back up the tree
    PutBack,      // pages put back in its place (none: a further piece of an entry they took)
    PutBefore,    // pages put back before it, which is written as it stands
    HoistPage,    // a page written in place, made an object of its own
    HoistNode,    // a node written in place, made an object of its own
    DropInPlace,  // written in place, but no page nor node
  };
  ItemEdit(size_t item, Kind what, uint32_t in_place = 0, const std::vector<Token>* put_back = nullptr)
      : at(item), kind(what), node(in_place), pages(put_back) {}

  size_t at;  // where the item starts
  Kind kind;
  uint32_t node;                     // HoistNode: the node as the page edits number it
  const std::vector<Token>* pages;  // PutBack, PutBefore: the pages
  // LeaveOut: the warning, told where the item would have been written, so
  // that warnings keep the order of what they are about.
  std::string warning;
  bool lost = false;  // the warning tells of content the copy lacks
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

// What the serializer asks of the page tree while it follows an object's
// edits: the new numbers of kids and of what is made an object of their
// own, given on first sight, each told of where it is written.
class TreeNumbering {
 public:
  // The new number of a kid of node: a page damage took is kept as an
  // empty page, and a page listed again gets a listing copy of its own.
  virtual uint32_t number_kid(const Token& ref, uint32_t node, uint32_t node_gen) = 0;
  // A page written in place in a node's /Kids becomes an object of its
  // own, since readers take only references there.
  virtual uint32_t hoist_kid(uint32_t node, uint32_t node_gen, size_t at) = 0;
  // A page tree node written in place becomes an object of its own, as
  // readers take only references for the catalog's /Pages and for kids.
  virtual uint32_t hoist_node(uint32_t node) = 0;
  // A kid written in place that is no page nor node, left out as it is met.
  virtual void leave_out_kid_in_place(uint32_t node) = 0;
  virtual void tell_of_restored(uint32_t node, const Token& page, PutBackAt where) = 0;
  // How warnings name a node: "object 5", or where it is written in place.
  virtual std::string node_name(uint32_t node) const = 0;

 protected:
  ~TreeNumbering() = default;
};

}  // namespace quorvel

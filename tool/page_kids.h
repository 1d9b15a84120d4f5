// Reading one kid of the page tree when the survey first meets it, and
// the findings the survey gathers as it meets them.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document.h"
#include "page_tree.h"

namespace quorvel {

// Whether the object numbered num is the document's catalog: never a page
// nor a node of the copy's tree, however it is typed, since the copy keeps
// it as the catalog. Numbers alone tell, as they do when objects are read.
inline bool is_catalog(const Document& doc, int64_t num) {
  const Token& root = doc.trailer().root;
  return root.kind == Tok::Ref && root.num == num;
}

inline bool well_formed(const Token& ref) { return ref.kind == Tok::Ref && ref.num > 0 && ref.num <= kMaxObjectNumber; }

inline uint64_t key_of(const Token& ref) { return well_formed(ref) ? uint64_t(ref.num) << 32 | ref.gen : 0; }

enum class Met : uint8_t { Page, Missing, Node, Empty };  // Empty: a page damage took

// What the survey finds, as it finds it: the sets the copy's edits take,
// the leaves under each node, and whether damage shows.
struct TreeFindings {
  PageTree tree;  // its sets and unreadable_kids; the rest is settled once walked
  std::unordered_map<uint32_t, int64_t> counts;  // leaves under each node
  std::unordered_set<uint32_t> untyped, kids_by_reference;  // see TreeObjectEdit
  std::unordered_map<uint64_t, Met> met;  // by number and generation
  // Whether damage may have hidden pages from a node: it has damaged
  // entries, or its /Count declares more pages than it lists.
  std::unordered_map<uint32_t, int64_t> room;
  // Leaves kept as empty pages, which a tree made of nothing else may not
  // stand for the file's pages.
  int64_t empties = 0;
  int64_t damaged_kids = 0;
  bool dangling = false;  // some kid names nothing or some count is wrong
  // Some entry of /Kids is damaged, or some node lists fewer pages than its
  // /Count: pages may hang under the tree that no kid lists.
  bool suspect = false;

  // A kid naming nothing, or no page nor node.
  void missing(uint32_t parent, const Token& ref) {
    if (well_formed(ref)) tree.missing.insert(missing_key(parent, ref));
    dangling = suspect = true;
  }
  // A node whose /Kids lists nothing it can walk.
  void kids_unreadable(uint32_t num, bool count_wrong) {
    counts[num] = 0;
    if (count_wrong) dangling = true;
    tree.unreadable_kids = true;
  }

  // Whether the walk met ref.
  bool has_met(const Token& ref) const { return met.count(key_of(ref)) > 0; }
  int64_t room_under(uint32_t node) const {
    auto it = room.find(node);
    return it == room.end() ? 0 : it->second;
  }
};

// What a kid of the tree turns out to be, met for the first time.
struct Meeting {
  Met met = Met::Missing;
  bool walk = false;   // a node whose kids are walked next: node holds it
  bool typed = false;  // a node typed /Pages
  Object node;
};

// Reads each kid of the tree when first met, and tells findings what it is.
class KidReader {
 public:
  KidReader(Document& doc, TreeFindings& found) : doc_(doc), found_(found), cut_short_(doc.cut_short()) {}

  // What ref, listed under parent (0 for the root), is.
  Meeting meet(const Token& ref, uint32_t parent);

  // Whether ref, listed under parent, names a page or a node: a kid naming
  // anything else is a damaged entry, whose place an orphan may take.
  bool names_page_or_node(const Token& ref, uint32_t parent);

 private:
  // Whether a kid lost its object to damage, so that nothing of it can be
  // read: it names no object (bytes deleted took it, or the file is cut
  // short), or the table lists it but its bytes hold no object, or it is
  // the last one of a file cut short, cut off before its dictionary shows
  // a page. Its place is kept as an empty page.
  bool lost_to_damage(const Token& ref, uint32_t parent, bool named, bool loaded, const Object& obj);

  Document& doc_;
  TreeFindings& found_;
  const bool cut_short_;
};

}  // namespace quorvel

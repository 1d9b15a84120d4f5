// What the copy does to the page tree, decided for each object before its
// first token is written: nodes counted, typed and given their kids in an
// array, pages typed and keeping what they inherited when moved (see
// page_inheritance.h), items of /Kids and /Contents that name nothing left
// out and told of (the tally in page_losses.h), pages listed twice given a
// copy for each further listing (page_listings.h); and, through
// new_catalog.h, a new catalog where the file lacks one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dict_edits.h"
#include "document.h"
#include "item_edits.h"
#include "new_catalog.h"
#include "numbering.h"
#include "page_inheritance.h"
#include "page_listings.h"
#include "page_losses.h"
#include "page_survey.h"
#include "pages.h"
#include "report.h"

namespace quorvel {

// An object of the copy as the page tree sees it, prepared before it is
// written.
struct PageRole {
  bool page = false;     // typed a page, which a catalog still is not
  bool counted = false;  // a page of the copy
  // A page listed more than once, whose listings share its values.
  bool shares_values = false;
  // A page or node listed under a node written in place, whose /Parent
  // becomes that node, since what it says names no object of the copy.
  uint32_t in_place_parent = 0;
  // In a rebuilt tree: the node whose pages share the entries at shared
  // of what it passes on (see PageInheritance::carry_inherited).
  Token node;
  std::vector<size_t> shared;
  ObjectEdits edits;
};

class PageEdits : public TreeNumbering {
 public:
  PageEdits(Document& doc, Report& report, Numbering& numbers)
      : doc_(doc),
        report_(report),
        numbers_(numbers),
        catalog_made_(doc, report),
        inheritance_(doc, tree_, [this](uint32_t num, uint32_t gen) { return node_value(num, gen); }),
        losses_(doc, report, tree_),
        listings_(doc, report, [this](uint32_t num, Object& page) { type_listed_page(num, page.value); }) {}
  // The rooms it holds keep a reference to its tree and a call back to it.
  PageEdits(const PageEdits&) = delete;
  PageEdits& operator=(const PageEdits&) = delete;

  // See NewCatalog.
  Object make_catalog() { return catalog_made_.make_catalog(); }
  const Object& made_catalog() const { return catalog_made_.made_catalog(); }
  void tell_of_new_catalog(const Object& catalog) { catalog_made_.tell_of_new_catalog(catalog); }
  bool catalog_in_place() const { return catalog_made_.catalog_in_place(); }

  // Surveys the tree that catalog names; a document whose content is all
  // in form data may have no page tree at all, and gets an empty one.
  void survey(const Object& catalog);
  const PageTree& tree() const { return tree_; }
  void tell_of_new_tree();

  // Object num as the copy takes it: a page listed more than once as it
  // was loaded for its listings, else as the document holds it.
  bool load_for_copy(uint32_t num, uint32_t gen, Object& obj) { return listings_.load_for_copy(num, gen, obj); }
  // See PageTree::nulls_filled.
  uint32_t nulls_filled(uint32_t num) const {
    auto it = tree_.nulls_filled.find(num);
    return it == tree_.nulls_filled.end() ? 0 : it->second;
  }
  // An object about to be copied, before its strings are sealed, as the
  // page tree takes it: a page moved into a rebuilt tree carries what it
  // inherited, a node is repaired, a listed page typed; its role and the
  // edits the serializer makes. catalog: the copy's catalog.
  PageRole prepare(uint32_t num, Object& obj, bool catalog, bool rebuilt);
  // The edits of object num, whose value is v, a node written in place.
  ObjectEdits edits_for(uint32_t num, const std::vector<Token>& v) {
    return edits_for(num, v, page_keys(v), object_edit(num));
  }
  // The edits of the value at v[contents], when it is a /Contents array,
  // written as part of owner: a page, or the node a page written in place
  // stands in. A content stream that names nothing is left out.
  ObjectEdits contents_edits(uint32_t owner, const std::vector<Token>& v, size_t contents);
  // The edits of a catalog made here: its /Pages written in place becomes
  // an object of its own.
  ObjectEdits catalog_edits(const std::vector<Token>& catalog) const;
  void tell_of_restored(uint32_t node, const Token& page, PutBackAt where) override;
  std::string passed_over(const Token& page) const;
  void leave_out_kid_in_place(uint32_t node) override;

  uint32_t number_kid(const Token& ref, uint32_t node, uint32_t node_gen) override;
  uint32_t hoist_kid(uint32_t node, uint32_t node_gen, size_t at) override;
  uint32_t hoist_node(uint32_t node) override;

  // The page at at of node's /Kids, written there in place, as an object
  // of its own; the entries it shares with its node are returned as
  // PageInheritance::carry_inherited returns them.
  std::vector<size_t> hoisted_page(std::pair<uint32_t, uint32_t> node, size_t at, Object& page);
  // The node whose /Kids hold the node written in place, 0 for the
  // catalog's /Pages.
  uint32_t in_place_container(uint32_t node) const { return tree_.container_of(node); }
  // A node's value as the copy writes it, repaired: an object's, or for a
  // node written in place, its part of its container's. Valid until the
  // next call; kept meanwhile, since a node's kids are written one after
  // another. Null when the node cannot be read.
  const Object* node_value(uint32_t num, uint32_t gen);
  // The inheritable entries in force at a node, as "/Key value" pairs.
  const std::vector<Token>& inherited_from(uint32_t num, uint32_t gen) { return inheritance_.inherited_from(num, gen); }
  // What a page listed more than once was loaded as, page or not; null
  // when it was not.
  const Object* listed_page(uint32_t num) const { return listings_.listed_page(num); }
  // Whether key is one the format defines for pages.
  static bool is_page_key(const Token& key) { return PageListings::is_page_key(key); }
  void tell_of_left_keys(uint32_t page, size_t left) { listings_.tell_of_left_keys(page, left); }
  // The empty page's text, under the node numbered parent in the copy.
  std::string empty_page(uint32_t parent, std::pair<uint32_t, uint32_t> node);

  std::string node_name(uint32_t node) const override;

  // Once the copy, with pages in all, is written.
  void report_lost_pages(size_t pages) { losses_.report_lost_pages(pages); }
  void sum_up(size_t pages) { losses_.sum_up(pages); }

 private:
  static constexpr TreeObjectEdit kNoEdit{};
  // What the survey found the copy does to object num as part of the tree.
  const TreeObjectEdit& object_edit(uint32_t num) const {
    const TreeObjectEdit* found = tree_.object(num);
    return found ? *found : kNoEdit;
  }
  bool restores_under(uint32_t node) const {
    auto it = tree_.restored.lower_bound({node, 0});
    auto among = tree_.placed.lower_bound({node, 0});
    return (it != tree_.restored.end() && it->first.first == node) ||
           (among != tree_.placed.end() && among->first.first == node);
  }
  // Pages put back under node before its kid at ordinal; null when none go
  // there.
  const std::vector<Token>* placed_at(uint32_t node, size_t ordinal) const {
    auto it = tree_.placed.find({node, ordinal});
    return it == tree_.placed.end() ? nullptr : &it->second;
  }
  // Pages put back under node, which names none of them, in the place of
  // its kid at ordinal (npos: after its kids); null when none go there. An
  // empty list marks a piece of a damaged entry that a page put back took.
  const std::vector<Token>* restored_at(uint32_t node, size_t ordinal) const {
    auto it = tree_.restored.find({node, ordinal});
    return it == tree_.restored.end() ? nullptr : &it->second;
  }
  ObjectEdits edits_for(uint32_t num, const std::vector<Token>& v, const PageKeys& keys,
                        const TreeObjectEdit& tree_edit);
  void add_catalog_edits(const PageKeys& keys, ObjectEdits& edits) const;
  // The edits of the items of node's /Kids in v[kids], those the copy
  // writes as they stand left out.
  std::vector<ItemEdit> edit_kids(uint32_t node, const std::vector<Token>& v, std::pair<size_t, size_t> kids);
  // The same for the /Contents array at range, written as part of owner.
  std::vector<ItemEdit> edit_contents(uint32_t owner, const std::vector<Token>& v, std::pair<size_t, size_t> range);
  // A page tree node as the copy writes it: counted, typed, kids in an array.
  void repair_node(uint32_t num, const std::vector<Token>& v, const PageKeys& keys, const TreeObjectEdit& tree_edit,
                   DictEdits& edits);
  void repair_node(uint32_t num, std::vector<Token>& v);
  // Makes edits, then reads the keys they moved.
  void make(const DictEdits& edits, std::vector<Token>& v, PageKeys& keys);
  // Asks what a page's /Kids reference names, which page_keys cannot.
  void settle_kids(const std::vector<Token>& v, PageKeys& keys);
  // A page listed in the tree without /Type /Page gets it.
  void type_listed_page(uint32_t num, const PageKeys& keys, const TreeObjectEdit& tree_edit, DictEdits& edits);
  void type_listed_page(uint32_t num, std::vector<Token>& page);
  // The node written in place at ordinal of node's /Kids (see
  // PageTree::in_place), 0 when there is none.
  uint32_t in_place_node(uint32_t node, size_t ordinal) const;
  // A kid of node that damage took, kept as an empty page.
  bool is_empty_kid(uint32_t node, const Token& ref) const { return tree_.empty.count(missing_key(node, ref)) > 0; }
  void tell_of_hoisted_kid(uint32_t node);
  void tell_of_node_in_place(uint32_t node);
  void write_kids_in_place(const std::vector<Token>& v, const PageKeys& keys, DictEdits& edits);
  bool in_place_value(uint32_t num, Object& out);
  bool leaves_out_kid(const Token& t, size_t ordinal, uint32_t node, ItemEdit& edit);
  bool leaves_out_content(const Token& t, uint32_t owner, ItemEdit& edit);
  std::string structure_named(const Token& t, uint32_t owner) const;
  bool leave_out_repeated_node(uint32_t node, const Token& t, ItemEdit& edit);

  Document& doc_;
  Report& report_;
  Numbering& numbers_;
  PageTree tree_;
  bool no_pages_ = false;  // the catalog has no /Pages and the file no page
  NewCatalog catalog_made_;
  std::vector<std::shared_ptr<const std::string>> kept_texts_;  // that spliced tokens point into
  std::vector<Token> kids_in_place_;  // the array a node's /Kids named, while it is spliced in
  std::unordered_set<uint32_t> told_retyped_;
  std::unordered_set<uint32_t> told_no_references_;
  Object catalog_;  // as surveyed: where a /Pages written in place is read
  // The values node_value gave last: a node, then the nodes written in
  // place in it, each inside the one before.
  struct NodeValue {
    uint32_t num;
    Object value;
    std::vector<size_t> kids;  // where each item of its /Kids starts, once asked
  };
  std::vector<NodeValue> node_values_;
  PageInheritance inheritance_;
  PageLosses losses_;
  PageListings listings_;
};

}  // namespace quorvel

// What the copy does to the page tree, decided for each object before its
// first token is written: nodes counted, typed and given their kids in an
// array, pages typed and keeping what they inherited when moved, items of
// /Kids and /Contents that name nothing left out, pages listed twice
// loaded once, a new catalog where the file lacks one, and the reports of
// pages lost.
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
#include "numbering.h"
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
  // of what it passes on (see carry_inherited).
  Token node;
  std::vector<size_t> shared;
  ObjectEdits edits;
};

class PageEdits : public TreeNumbering {
 public:
  PageEdits(Document& doc, Report& report, Numbering& numbers) : doc_(doc), report_(report), numbers_(numbers) {}

  // No catalog anywhere: a new one holds the top of the page tree found in
  // the file, or, without one, no /Pages, so that the pages found in the
  // file make a new tree.
  Object make_catalog();
  const Object& made_catalog() const { return new_catalog_; }
  void tell_of_new_catalog(const Object& catalog);
  // Whether the copy made the catalog from the trailer's /Root dictionary.
  bool catalog_in_place() const { return catalog_in_place_; }

  // Surveys the tree that catalog names; a document whose content is all
  // in form data may have no page tree at all, and gets an empty one.
  void survey(const Object& catalog);
  const PageTree& tree() const { return tree_; }
  void tell_of_new_tree();

  // Object num as the copy takes it: a page listed more than once as it
  // was loaded for its listings, else as the document holds it.
  bool load_for_copy(uint32_t num, uint32_t gen, Object& obj);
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
  ObjectEdits edits_for(uint32_t num, const std::vector<Token>& v) { return edits_for(num, v, page_keys(v)); }
  // The edits of the /Contents array at v[contents] (npos: none), written
  // as part of owner: a page, or the node a page written in place stands
  // in. A content stream that names nothing is left out.
  ObjectEdits contents_edits(uint32_t owner, const std::vector<Token>& v, size_t contents);
  // The edits of a catalog made here: its /Pages written in place becomes
  // an object of its own.
  ObjectEdits catalog_edits(const std::vector<Token>& catalog) const;
  void tell_of_restored(uint32_t node, const Token& page, bool in_place) override;
  void leave_out_kid_in_place(uint32_t node) override;

  uint32_t number_kid(const Token& ref, uint32_t node, uint32_t node_gen) override;
  uint32_t hoist_kid(uint32_t node, uint32_t node_gen, size_t at) override;
  uint32_t hoist_node(uint32_t node) override;

  // The page at at of node's /Kids, written there in place, as an object
  // of its own; the entries it shares with its node are returned as
  // carry_inherited returns them.
  std::vector<size_t> hoisted_page(std::pair<uint32_t, uint32_t> node, size_t at, Object& page);
  // The node whose /Kids hold the node written in place, 0 for the
  // catalog's /Pages.
  uint32_t in_place_container(uint32_t node) const { return tree_.in_place[node - kFirstInPlaceNode].first; }
  // A node's value as the copy writes it, repaired: an object's, or for a
  // node written in place, its part of its container's. Valid until the
  // next call; kept meanwhile, since a node's kids are written one after
  // another. Null when the node cannot be read.
  const Object* node_value(uint32_t num, uint32_t gen);
  // The inheritable entries in force at a node, as "/Key value" pairs.
  const std::vector<Token>& inherited_from(uint32_t num, uint32_t gen);
  // What a page listed more than once was loaded as, page or not; null
  // when it was not.
  const Object* listed_page(uint32_t num) const;
  // Whether key is one the format defines for pages.
  static bool is_page_key(const Token& key);
  void tell_of_left_keys(uint32_t page, size_t left);
  // The empty page's text, under the node numbered parent in the copy.
  std::string empty_page(uint32_t parent, std::pair<uint32_t, uint32_t> node);

  std::string node_name(uint32_t node) const override;

  // Once the copy, with pages in all, is written.
  void report_lost_pages(size_t pages);
  void sum_up(size_t pages);

 private:
  // Whether num is a node of the tree the copy keeps: only these have
  // their kids put right.
  bool keeps_node(uint32_t num) const { return tree_.nodes.count(num) > 0; }
  // Whether node's /Count gives way to the count of leaves the copy holds.
  bool recounts(uint32_t node) const { return tree_.counts.count(node) > 0; }
  int64_t count_of(uint32_t node) const { return tree_.counts.at(node); }
  bool restores_under(uint32_t node) const {
    auto it = tree_.restored.lower_bound({node, 0});
    return it != tree_.restored.end() && it->first.first == node;
  }
  // Pages put back under node, which names none of them, in the place of
  // its kid at ordinal (npos: after its kids); null when none go there. An
  // empty list marks a piece of a damaged entry that a page put back took.
  const std::vector<Token>* restored_at(uint32_t node, size_t ordinal) const {
    auto it = tree_.restored.find({node, ordinal});
    return it == tree_.restored.end() ? nullptr : &it->second;
  }
  ObjectEdits edits_for(uint32_t num, const std::vector<Token>& v, const PageKeys& keys);
  void add_catalog_edits(const PageKeys& keys, ObjectEdits& edits) const;
  // The edits of the items of node's /Kids in v[kids], those the copy
  // writes as they stand left out.
  std::vector<ItemEdit> edit_kids(uint32_t node, const std::vector<Token>& v, std::pair<size_t, size_t> kids);
  void edit_contents(uint32_t owner, const std::vector<Token>& v, std::pair<size_t, size_t> range,
                     std::vector<ItemEdit>& edits);
  // A page tree node as the copy writes it: counted, typed, kids in an array.
  void repair_node(uint32_t num, const std::vector<Token>& v, const PageKeys& keys, DictEdits& edits);
  void repair_node(uint32_t num, std::vector<Token>& v);
  // Makes edits, then reads the keys they moved.
  static void make(const DictEdits& edits, std::vector<Token>& v, PageKeys& keys);
  // A page moved out of its tree, into a rebuilt one or out of the /Kids it
  // was written in, keeps what it inherited from the nodes it hung under:
  // each such entry it lacks is written onto the page itself, except the
  // long ones, which all pages of the node share. Those are returned, as
  // places in inherited_from(node) for the caller to refer to.
  std::vector<size_t> carry_inherited(std::vector<Token>& page, const Token& node);
  // The node above page: its /Parent where that is a node, else the node
  // whose /Kids list it; a Ref of number 0 when there is none.
  Token parent_of(const std::vector<Token>& page, uint32_t num);
  // A page listed in the tree without /Type /Page gets it.
  void type_listed_page(uint32_t num, const PageKeys& keys, DictEdits& edits);
  void type_listed_page(uint32_t num, std::vector<Token>& page);
  // A page listed more than once, loaded once; null when num is no page.
  const Object* duplicated_page(uint32_t num, uint32_t gen);
  bool is_duplicated(uint32_t num) const { return duplicated_pages_.count(num) > 0; }
  // Nodes written in place (see PageTree::in_place): the one at ordinal
  // of node's /Kids, 0 when there is none; the one that lists object num,
  // 0 when none does.
  uint32_t in_place_node(uint32_t node, size_t ordinal) const;
  uint32_t in_place_parent(uint32_t num) const;
  // A kid of node that damage took, kept as an empty page.
  bool is_empty_kid(uint32_t node, const Token& ref) const { return tree_.empty.count(missing_key(node, ref)) > 0; }
  // The last page's own /MediaBox, which an empty page without an inherited
  // one takes: pages of a document mostly share their size.
  void note_media_box(const std::vector<Token>& v);

  bool load(const Token& ref, Object& obj);
  void tell_of_hoisted_kid(uint32_t node);
  void tell_of_node_in_place(uint32_t node);
  void tell_of_empty_page(uint32_t node, const Token& ref);
  void write_kids_in_place(uint32_t num, const std::vector<Token>& v, const PageKeys& keys, DictEdits& edits);
  bool is_node(const Token& ref);
  void find_listers();
  const std::vector<Token>& inherited_in_place(uint32_t num);
  bool in_place_value(uint32_t num, Object& out);
  bool leaves_out_kid(const Token& t, size_t ordinal, uint32_t node, ItemEdit& edit);
  bool leaves_out_content(const Token& t, uint32_t owner, ItemEdit& edit);
  bool leave_out_repeated_node(uint32_t node, const Token& t, ItemEdit& edit);
  bool inherits_media_box(std::pair<uint32_t, uint32_t> node);
  void note_media_box_of_a_kid(std::pair<uint32_t, uint32_t> node);

  Document& doc_;
  Report& report_;
  Numbering& numbers_;
  PageTree tree_;
  bool no_pages_ = false;  // the catalog has no /Pages and the file no page
  std::string new_catalog_text_;  // new_catalog_'s tokens point here
  Object new_catalog_;
  bool catalog_in_place_ = false;  // new_catalog_ is the trailer's /Root dictionary
  std::unordered_set<uint32_t> told_kids_in_place_;
  std::vector<std::shared_ptr<const std::string>> kept_texts_;  // that spliced tokens point into
  std::vector<Token> kids_in_place_;  // the array a node's /Kids named, while it is spliced in
  std::unordered_map<uint32_t, Token> listers_;                 // by kid: the node listing it
  std::unordered_map<uint32_t, std::vector<Token>> inherited_;  // by node: see inherited_from
  std::vector<std::shared_ptr<const std::string>> kept_alive_;  // texts the tokens of inherited_ point into
  std::unordered_map<uint32_t, Object> duplicated_pages_;       // empty value: not a page
  std::unordered_set<uint32_t> told_left_keys_;
  std::vector<bool> listed_kids_;  // by object number: listed in some node's /Kids
  size_t dropped_kids_ = 0;
  size_t repeated_listings_ = 0;  // of those, further listings of a node
  size_t repeated_pages_ = 0;     // the pages under those
  uint32_t repeated_node_ = 0;    // the first node listed again
  std::unordered_set<uint32_t> told_retyped_;
  std::unordered_set<uint32_t> told_no_references_;
  size_t empty_pages_written_ = 0;
  size_t unreadable_pages_ = 0;  // of those, pages whose object the file holds but damaged
  std::string last_media_box_;
  Object catalog_;  // as surveyed: where a /Pages written in place is read
  // The values node_value gave last: a node, then the nodes written in
  // place in it, each inside the one before.
  struct NodeValue {
    uint32_t num;
    Object value;
    std::vector<size_t> kids;  // where each item of its /Kids starts, once asked
  };
  std::vector<NodeValue> node_values_;
  std::unordered_map<uint64_t, bool> known_nodes_;       // by number and generation: whether a node
  std::unordered_set<uint32_t> inheriting_;  // nodes written in place whose entries are being found
};

// Whether a page's value v[value, end) is long enough to be written once as
// an object that pages share rather than on every page.
bool worth_sharing(const std::vector<Token>& v, size_t value, size_t end);

}  // namespace quorvel

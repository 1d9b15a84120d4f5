// The page tree as the copy writes it: repairs, moves, made parts and reports.
#include "page_edits.h"

#include <algorithm>

#include "dict_edits.h"

namespace quorvel {

void PageEdits::survey(const Object& catalog) {
  tree_ = survey_page_tree(doc_, catalog);
  if (tree_.in_place_root) catalog_ = catalog;
  // An empty dictionary in place of the tree is no tree either.
  const size_t pages = dict_find(catalog.value, "Pages");
  const bool no_tree = pages == npos || (catalog.value[pages].kind == Tok::DictOpen && !tree_.in_place_root &&
                                         skip_value(catalog.value, pages) == pages + 2);
  no_pages_ = no_tree && tree_.rebuilt.empty();
  if (no_pages_) tree_.rebuild = true;
}

void PageEdits::tell_of_new_tree() {
  if (no_pages_)
    return report_.warn("the document has no pages: its catalog names no page tree and the file holds no "
                              "page; an empty page tree is written");
  report_.warn("the page tree is unusable; rebuilt from the " + std::to_string(tree_.rebuilt.size()) +
                     " page objects found in the file");
}

void PageEdits::repair_node(uint32_t num, const std::vector<Token>& v, const PageKeys& keys,
                            const TreeObjectEdit& tree_edit, DictEdits& edits) {
  // Only nodes of the tree: a /Pages dictionary elsewhere is a value like
  // any other, written as the input holds it.
  const bool counted = tree_edit.recount;
  if (counted && told_retyped_.insert(num).second && keys.typed_page)
    report_.warn(node_name(num) + ": node of the page tree typed /Page (it lists /Kids), written as /Pages");
  if (counted) {
    // A stand-in /Count, which the writer replaces by the true one; a node
    // typed as something else would keep kids the copy cannot check.
    edits.add_if_absent("/Count", Token{Tok::Int, "0"});
    edits.make_name("/Type", "/Pages");
  }
  if (tree_edit.kids_by_reference) write_kids_in_place(v, keys, edits);
  // Readers require an array of kids, never one reference.
  if (counted) edits.wrap_reference_in_array("/Kids");
}

void PageEdits::repair_node(uint32_t num, std::vector<Token>& v) {
  DictEdits edits;
  repair_node(num, v, page_keys(v), object_edit(num), edits);
  edits.apply(v);
}

// A node's /Kids given as a reference to an array object: the array is
// written in the node, where the copy's page tree is put right. That is
// the same tree written another way, no repair: nothing is told but the
// array's own damage.
void PageEdits::write_kids_in_place(const std::vector<Token>& v, const PageKeys& keys,
                                    DictEdits& edits) {
  Object array;
  if (!keys.kids_by_reference || !array_object(doc_, v[keys.kids], array)) return;
  const uint32_t array_num = static_cast<uint32_t>(v[keys.kids].num);
  if (array.holder) kept_texts_.push_back(array.holder);
  if (array.decrypted) kept_texts_.push_back(array.decrypted);
  doc_.tell_findings(array_num, nulls_filled(array_num));
  kids_in_place_ = std::move(array.value);
  edits.replace_value("/Kids", kids_in_place_);
}

void PageEdits::type_listed_page(uint32_t num, const PageKeys& keys, const TreeObjectEdit& tree_edit,
                                 DictEdits& edits) {
  if (!tree_edit.untyped || keys.page()) return;
  // Some readers need the type to count the page.
  edits.set_name("/Type", "/Page");
  report_.warn("object " + std::to_string(num) +
               (keys.typed_node ? ": page typed /Pages (it lists no /Kids), written as /Page"
                                : ": page without /Type /Page, written with it"));
}

void PageEdits::type_listed_page(uint32_t num, std::vector<Token>& page) {
  DictEdits edits;
  type_listed_page(num, page_keys(page), object_edit(num), edits);
  edits.apply(page);
}

// The object's keys are read once, and again only after an edit moved them.
PageRole PageEdits::prepare(uint32_t num, Object& obj, bool catalog, bool rebuilt) {
  PageRole role;
  std::vector<Token>& v = obj.value;
  const TreeObjectEdit* found = tree_.object(num);
  const TreeObjectEdit& tree_edit = found ? *found : kNoEdit;
  PageKeys keys = catalog || found ? page_keys(v) : page_keys_if_typed_page(v);
  settle_kids(v, keys);
  if (rebuilt && keys.page()) {
    role.node = inheritance_.parent_of(v, num);
    role.shared = inheritance_.carry_inherited(v, role.node);
    keys = page_keys(v);
    settle_kids(v, keys);
  }
  DictEdits repairs;
  repair_node(num, v, keys, tree_edit, repairs);
  make(repairs, v, keys);
  DictEdits typed;
  type_listed_page(num, keys, tree_edit, typed);
  make(typed, v, keys);
  role.page = keys.page();
  role.counted = role.page && !catalog;
  if (role.counted) losses_.note_media_box(v, keys.media_box);
  role.shares_values = role.page && listings_.is_duplicated(num);
  const uint32_t parent = tree_.in_place_parent(num);
  if (!rebuilt && parent && v[0].kind == Tok::DictOpen && (role.page || tree_edit.node) && !listings_.is_duplicated(num))
    role.in_place_parent = parent;
  role.edits = edits_for(num, v, keys, tree_edit);
  if (catalog) add_catalog_edits(keys, role.edits);
  return role;
}

void PageEdits::make(const DictEdits& edits, std::vector<Token>& v, PageKeys& keys) {
  if (edits.empty()) return;
  edits.apply(v);
  keys = page_keys(v);
  settle_kids(v, keys);
}

// A page whose /Kids names an empty array lists no kids, as the survey
// found it.
void PageEdits::settle_kids(const std::vector<Token>& v, PageKeys& keys) {
  if (keys.typed_page && keys.kids_by_reference) keys.kids_listed = lists_kids_at(doc_, v, keys.kids);
}

ObjectEdits PageEdits::edits_for(uint32_t num, const std::vector<Token>& v, const PageKeys& keys,
                                  const TreeObjectEdit& tree_edit) {
  ObjectEdits edits;
  if (tree_edit.node) edits.kids = keys.kid_items;
  if (edits.kids.second) {
    if (tree_edit.recount) {
      edits.count_at = keys.count;
      edits.count = tree_edit.count;
    }
    edits.items = edit_kids(num, v, edits.kids);
    edits.put_back_last = restored_at(num, npos);
  }
  // A page lists no kids: its items are those of its /Contents.
  if (keys.page()) edits.items = edit_contents(num, v, keys.content_items);
  return edits;
}

ObjectEdits PageEdits::contents_edits(uint32_t owner, const std::vector<Token>& v, size_t contents) {
  ObjectEdits edits;
  if (contents > 0 && contents < v.size() && is_name(v[contents - 1], "Contents"))
    edits.items = edit_contents(owner, v, array_at(v, contents));
  return edits;
}

ObjectEdits PageEdits::catalog_edits(const std::vector<Token>& catalog) const {
  ObjectEdits edits;
  add_catalog_edits(page_keys(catalog), edits);
  return edits;
}

// The catalog's /Pages written in place is made an object of its own.
void PageEdits::add_catalog_edits(const PageKeys& keys, ObjectEdits& edits) const {
  if (!tree_.in_place_root || !keys.pages_in_place) return;
  auto& items = edits.items;
  const auto place = std::find_if(items.begin(), items.end(), [&](const ItemEdit& e) { return e.at > keys.pages; });
  items.insert(place, ItemEdit{keys.pages, ItemEdit::HoistNode, tree_.in_place_root});
}

std::vector<ItemEdit> PageEdits::edit_kids(uint32_t node, const std::vector<Token>& v, std::pair<size_t, size_t> kids) {
  std::vector<ItemEdit> edits;
  const bool restoring = restores_under(node);
  size_t k = 0;
  for (size_t at : ArrayItems(v, kids)) {
    const std::vector<Token>* pages = restoring ? restored_at(node, k) : nullptr;
    const std::vector<Token>* before = restoring ? placed_at(node, k) : nullptr;
    if (pages) {
      edits.push_back(ItemEdit{at, ItemEdit::PutBack, 0, pages});
    } else if (before) {
      edits.push_back(ItemEdit{at, ItemEdit::PutBefore, 0, before});
    } else if (ItemEdit left(at, ItemEdit::LeaveOut); leaves_out_kid(v[at], k, node, left)) {
      edits.push_back(std::move(left));
    } else if (v[at].kind == Tok::DictOpen && !is_direct_page(v, at) && in_place_node(node, k)) {
      edits.push_back(ItemEdit{at, ItemEdit::HoistNode, in_place_node(node, k)});
    } else if (v[at].kind == Tok::DictOpen && is_direct_page(v, at)) {
      edits.push_back(ItemEdit{at, ItemEdit::HoistPage});
    } else if (v[at].kind == Tok::DictOpen || v[at].kind == Tok::ArrayOpen) {
      edits.push_back(ItemEdit{at, ItemEdit::DropInPlace});
    }
    ++k;
  }
  return edits;
}

std::vector<ItemEdit> PageEdits::edit_contents(uint32_t owner, const std::vector<Token>& v,
                                               std::pair<size_t, size_t> range) {
  std::vector<ItemEdit> edits;
  if (!range.second) return edits;
  for (size_t at : ArrayItems(v, range))
    if (ItemEdit left(at, ItemEdit::LeaveOut); leaves_out_content(v[at], owner, left)) edits.push_back(std::move(left));
  return edits;
}

// Only the array's own items are left out: a value nested inside one is
// left whole, since taking a token out of a dictionary would pair its keys
// anew. Readers reject null there.
bool PageEdits::leaves_out_kid(const Token& t, size_t ordinal, uint32_t node, ItemEdit& edit) {
  const bool numbered = t.kind == Tok::Ref && t.num > 0 && t.num <= kMaxObjectNumber;
  if (numbered && tree_.loops.count(missing_key(node, t))) {
    edit.warning = node_name(node) + ": page tree entry " + std::string(t.text) + " leads back to itself, left out";
    return true;
  }
  if (t.kind == Tok::Ref && tree_.empty.count(missing_key(node, t))) return false;
  if (tree_.repeated.count({node, ordinal})) return leave_out_repeated_node(node, t, edit);
  if (t.kind != Tok::Ref && t.kind != Tok::Null && t.kind != Tok::DictOpen && t.kind != Tok::ArrayOpen) {
    // What is no reference names no page; a page it stood for, put back
    // or not, is told of where it is.
    if (!told_no_references_.insert(node).second) return true;
    auto many = tree_.no_references.find(node);
    const size_t n = many == tree_.no_references.end() ? 1 : many->second;
    edit.warning = node_name(node) + ": " +
                   (n > 1 ? std::to_string(n) + " entries of /Kids are no references (the first " +
                                std::string(t.text) + "), left out"
                          : "page tree entry " + std::string(t.text) + " is no reference, left out");
    return true;
  }
  const bool unreadable = numbered && tree_.missing.count(missing_key(node, t));
  if (!unreadable && t.kind != Tok::Null && (t.kind != Tok::Ref || names_an_object(doc_, t))) return false;
  losses_.drop_kid();
  edit.warning = node_name(node) + ": page tree entry " + (t.kind == Tok::Ref ? std::string(t.text) : "null") +
                 " names no page, left out";
  edit.lost = true;
  return true;
}

bool PageEdits::leaves_out_content(const Token& t, uint32_t owner, ItemEdit& edit) {
  if (const std::string what = structure_named(t, owner); !what.empty()) {
    edit.warning = node_name(owner) + ": content stream " + std::string(t.text) + " is " + what +
                   ", no content stream; left out";
    return true;
  }
  if (t.kind != Tok::Null && (t.kind != Tok::Ref || names_an_object(doc_, t))) return false;
  edit.warning = node_name(owner) + ": content stream " + (t.kind == Tok::Ref ? std::string(t.text) : "null") +
                 " is missing, left out";
  return true;
}

// What of the file's structure t names, which readers reject as content;
// empty when it names none of it. Known by number, without loading it.
std::string PageEdits::structure_named(const Token& t, uint32_t owner) const {
  if (t.kind != Tok::Ref || t.num <= 0) return {};
  const uint32_t num = static_cast<uint32_t>(t.num);
  if (t.num == doc_.trailer().root.num && doc_.trailer().root.kind == Tok::Ref) return "the catalog";
  if (num == doc_.encrypt_object()) return "the encryption dictionary";
  if (object_edit(num).node) return "a node of the page tree";
  if (num == owner) return "the page itself";
  return {};
}

// A node listed a second time is left out with the pages under it, which
// its first listing shows.
bool PageEdits::leave_out_repeated_node(uint32_t node, const Token& t, ItemEdit& edit) {
  losses_.drop_kid();
  const TreeObjectEdit* repeated = tree_.object(static_cast<uint32_t>(t.num));
  const int64_t pages = repeated && repeated->recount ? repeated->count : 0;
  losses_.repeat_node(static_cast<uint32_t>(t.num), pages);
  edit.warning = node_name(node) + ": page tree entry " + std::string(t.text) +
                 " lists a node already listed elsewhere in the tree, left out with the " + std::to_string(pages) +
                 (pages == 1 ? " page" : " pages") + " under it";
  edit.lost = pages > 0;
  return true;
}

void PageEdits::tell_of_restored(uint32_t node, const Token& page, PutBackAt where) {
  // A page under the catalog's /Pages written in place names the catalog.
  const bool under_catalog = is_in_place_node(node) && in_place_container(node) == 0;
  report_.warn("object " + std::to_string(page.num) + ": page names " +
                     (under_catalog ? "the catalog as its parent, whose /Pages lists it nowhere"
                                    : node_name(node) + " as its parent, which lists it nowhere") +
                     "; put back under it" +
                     (where == PutBackAt::DamagedEntry ? ", in the place of the damaged entry there"
                      : where == PutBackAt::AmongKids  ? ", where its object number places it among the pages it lists"
                                                       : ", after the pages it lists") +
                     passed_over(page));
}

// Older pages the damaged entry may have held in place of page: the
// update deleted all but one of them, and which it kept cannot be told.
std::string PageEdits::passed_over(const Token& page) const {
  auto it = tree_.passed_over.find(static_cast<uint32_t>(page.num));
  if (it == tree_.passed_over.end()) return {};
  std::string others;
  for (uint32_t num : it->second) others += (others.empty() ? "object " : ", object ") + std::to_string(num);
  return "; the node's earlier revision listed " + others + " there as well, which an update may have kept in its "
         "place: the entry is damaged past telling which, and the page put back may be one the update deleted";
}

void PageEdits::leave_out_kid_in_place(uint32_t node) {
  losses_.drop_kid();
  report_.warn(node_name(node) + ": page tree entry written in place names no page, left out", true);
}

uint32_t PageEdits::number_kid(const Token& ref, uint32_t node, uint32_t node_gen) {
  if (is_empty_kid(node, ref)) {
    // A page the file, cut short, no longer holds keeps its place in the
    // copy as an empty page under the node that lists it.
    const uint32_t n = numbers_.plan().add(Job{Job::EmptyPage, node, node_gen, 0});
    losses_.tell_of_empty_page(node_name(node), ref);
    return n;
  }
  const uint32_t n = numbers_.number(ref);
  if (n == 0) return 0;
  // A page listed twice in the page tree would be one page shown in two
  // places, which readers reject; the second listing gets its own copy.
  if (listings_.first_listing(ref)) return n;
  // Only a leaf is copied: copying an inner node of a looping tree would
  // never end.
  if (!listings_.duplicated_page(static_cast<uint32_t>(ref.num), ref.gen)) return n;
  return numbers_.plan().add(Job{Job::ListingCopy, static_cast<uint32_t>(ref.num), ref.gen, 0});
}

uint32_t PageEdits::hoist_kid(uint32_t node, uint32_t node_gen, size_t at) {
  const uint32_t n = numbers_.plan().add(Job{Job::HoistedKid, node, node_gen, at});
  tell_of_hoisted_kid(node);
  return n;
}

uint32_t PageEdits::hoist_node(uint32_t node) {
  Plan& plan = numbers_.plan();
  if (const uint32_t known = plan.number_of(node)) return known;
  const uint32_t n = plan.in_place_node(node);
  tell_of_node_in_place(node);
  return n;
}

void PageEdits::tell_of_hoisted_kid(uint32_t node) {
  report_.warn(node_name(node) + ": page written inside /Kids, made an object of its own");
}

std::vector<size_t> PageEdits::hoisted_page(std::pair<uint32_t, uint32_t> node, size_t at, Object& page) {
  // The node is read once for all its pages: read again for each, N pages
  // in place would cost N times the node.
  page = Object{};
  const Object* node_obj = node_value(node.first, node.second);
  if (!node_obj || at >= node_obj->value.size()) {
    page.value.assign(1, Token{Tok::Null, "null"});
    return {};
  }
  const auto& v = node_obj->value;
  page.value.assign(v.begin() + static_cast<long>(at), v.begin() + static_cast<long>(skip_value(v, at)));
  page.holder = node_obj->holder;
  page.decrypted = node_obj->decrypted;
  set_name(page.value, "/Type", "/Page");
  const Token parent{Tok::Ref, "", node.first, node.second};
  std::vector<size_t> shared = inheritance_.carry_inherited(page.value, parent);
  add_if_absent(page.value, "/Parent", parent);
  return shared;
}

uint32_t PageEdits::in_place_node(uint32_t node, size_t ordinal) const {
  auto it = tree_.in_place_numbers.find(in_place_key(node, ordinal));
  return it == tree_.in_place_numbers.end() ? 0 : it->second;
}

void PageEdits::tell_of_node_in_place(uint32_t node) {
  const uint32_t container = in_place_container(node);
  report_.warn(container ? node_name(container) + ": page tree node written inside /Kids, made an object of its own"
                               : "the catalog's /Pages is a dictionary rather than a reference; made an object of its own");
}

std::string PageEdits::node_name(uint32_t node) const {
  if (!is_in_place_node(node)) return "object " + std::to_string(node);
  uint32_t top = in_place_container(node);
  if (top == 0) return "the catalog's /Pages";
  while (is_in_place_node(top)) top = in_place_container(top);  // containers come before what they hold
  return "a page tree node written in place in " + (top ? "object " + std::to_string(top) : std::string("the catalog"));
}

const Object* PageEdits::node_value(uint32_t num, uint32_t gen) {
  for (size_t k = 0; k < node_values_.size(); ++k)
    if (node_values_[k].num == num) {
      node_values_.erase(node_values_.begin() + long(k) + 1, node_values_.end());
      return &node_values_[k].value;
    }
  Object value;
  if (!is_in_place_node(num)) node_values_.clear();
  if (is_in_place_node(num) ? !in_place_value(num, value) : !doc_.load(num, gen, value)) return nullptr;
  // A rebuilt tree takes its pages in place where the file has them.
  if (!tree_.rebuild) repair_node(num, value.value);
  node_values_.push_back(NodeValue{num, std::move(value), {}});
  return &node_values_.back().value;
}

// The node written in place num, cut out of its container as the copy
// writes that: the catalog, or a node whose kids are put right.
bool PageEdits::in_place_value(uint32_t num, Object& out) {
  const auto& [container, ordinal] = tree_.in_place[num - kFirstInPlaceNode];
  if (!container) node_values_.clear();
  const Object* holder =
      container ? node_value(container, is_in_place_node(container) ? 0 : doc_.gen_of(container)) : &catalog_;
  if (!holder) return false;
  const auto& v = holder->value;
  size_t at = container ? npos : dict_find(v, "Pages");
  if (container) {
    // Found once for all the container's kids, which may be many.
    std::vector<size_t>& kids = node_values_.back().kids;
    const auto range = kids_of_page_tree_node(v);
    if (kids.empty() && range.second)
      for (size_t i : ArrayItems(v, range)) kids.push_back(i);
    if (ordinal < kids.size()) at = kids[ordinal];
  }
  if (at == npos || !is_direct_node(v, at)) return false;
  out.value.assign(v.begin() + long(at), v.begin() + long(skip_value(v, at)));
  out.holder = holder->holder;
  out.decrypted = holder->decrypted;
  return true;
}

std::string PageEdits::empty_page(uint32_t parent, std::pair<uint32_t, uint32_t> node) {
  return losses_.empty_page(parent, node, inheritance_.inherits_media_box(node));
}

}  // namespace quorvel

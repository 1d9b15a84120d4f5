// The page tree as the copy writes it: repairs, moves, made parts and reports.
#include "page_edits.h"

#include <algorithm>

#include "dict_edits.h"

namespace quorvel {

namespace {

// A page takes these from the nodes above it when it lacks them.
constexpr const char* kInheritedKeys[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

// Readers take pages' values by reference as well as in place: past this,
// a value written on many pages is written once, as an object they share.
constexpr size_t kSharedValueBytes = 16;

const std::vector<Token> kNone;

// Index of key's value in a run of "/Key value" pairs; npos when absent.
size_t dict_find_in_pairs(const std::vector<Token>& pairs, std::string_view key) {
  for (size_t k = 0; k + 1 < pairs.size(); k = skip_value(pairs, k + 1))
    if (is_name(pairs[k], key)) return k + 1;
  return npos;
}

// The inheritable entries of a node whose value is node, as "/Key value"
// pairs: its own, then those of above, the entries in force above it, that
// it lacks.
std::vector<Token> inheritable_entries(const std::vector<Token>& node, const std::vector<Token>& above) {
  std::vector<Token> entries;
  for (const char* key : kInheritedKeys) {
    size_t own = dict_find(node, key), from_above = dict_find_in_pairs(above, key);
    const std::vector<Token>& source = own != npos ? node : above;
    const size_t value = own != npos ? own : from_above;
    if (value == npos) continue;
    entries.insert(entries.end(), source.begin() + long(value) - 1, source.begin() + long(skip_value(source, value)));
  }
  return entries;
}

}  // namespace

bool worth_sharing(const std::vector<Token>& v, size_t value, size_t end) {
  if (v[value].kind == Tok::Ref) return false;
  size_t n = 0;
  for (size_t i = value; i < end && n <= kSharedValueBytes; ++i) n += v[i].text.size() + 1;
  return n > kSharedValueBytes;
}

bool PageEdits::load(const Token& ref, Object& obj) {
  if (ref.num < 0 || ref.num > kMaxObjectNumber) return false;
  return doc_.load(static_cast<uint32_t>(ref.num), ref.gen, obj);
}

// The trailer's /Root written in place is the catalog, pages or none; one
// without /Pages is given the top of the page tree found in the file.
Object PageEdits::make_catalog() {
  const auto& in_place = doc_.trailer().root_dict;
  const bool has_pages = dict_find(in_place, "Pages") != npos;
  const Token top = has_pages ? Token{} : top_page_tree_node(doc_);
  new_catalog_text_ = "<</Type/Catalog";
  if (top.kind == Tok::Ref)
    new_catalog_text_ += "/Pages " + std::to_string(top.num) + " " + std::to_string(top.gen) + " R";
  new_catalog_text_ += ">>";
  Lexer lexer(new_catalog_text_);
  Parser parser(lexer);
  new_catalog_.value.clear();
  parser.parse(new_catalog_.value);
  if (!in_place.empty()) {
    // The made entries go first, where the writer puts /Type.
    new_catalog_.value.insert(new_catalog_.value.end() - 1, in_place.begin() + 1, in_place.end() - 1);
    catalog_in_place_ = true;
  }
  return new_catalog_;
}

void PageEdits::tell_of_new_catalog(const Object& catalog) {
  size_t pages = dict_find(catalog.value, "Pages");
  if (catalog_in_place_)
    return report_.warn("the trailer's /Root is a dictionary rather than a reference; written as the catalog");
  report_.warn(pages == npos ? "no document catalog; a new one made for the pages found in the file"
                                   : "no document catalog; a new one made for the page tree at object " +
                                         std::to_string(catalog.value[pages].num));
}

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

void PageEdits::repair_node(uint32_t num, const std::vector<Token>& v, const PageKeys& keys, DictEdits& edits) {
  // Only nodes of the tree: a /Pages dictionary elsewhere is a value like
  // any other, written as the input holds it.
  const bool counted = recounts(num);
  if (counted && told_retyped_.insert(num).second && keys.typed_page)
    report_.warn(node_name(num) + ": node of the page tree typed /Page (it lists /Kids), written as /Pages");
  if (counted) {
    // A stand-in /Count, which the writer replaces by the true one; a node
    // typed as something else would keep kids the copy cannot check.
    edits.add_if_absent("/Count", Token{Tok::Int, "0"});
    edits.make_name("/Type", "/Pages");
  }
  if (tree_.kids_by_reference.count(num)) write_kids_in_place(num, v, keys, edits);
  // Readers require an array of kids, never one reference.
  if (counted) edits.wrap_reference_in_array("/Kids");
}

void PageEdits::repair_node(uint32_t num, std::vector<Token>& v) {
  DictEdits edits;
  repair_node(num, v, page_keys(v), edits);
  edits.apply(v);
}

// A node's /Kids given as a reference to an array object: the array is
// written in the node, where the copy's page tree is put right.
void PageEdits::write_kids_in_place(uint32_t num, const std::vector<Token>& v, const PageKeys& keys,
                                    DictEdits& edits) {
  Object array;
  if (!keys.kids_by_reference || !array_object(doc_, v[keys.kids], array)) return;
  const uint32_t array_num = static_cast<uint32_t>(v[keys.kids].num);
  if (array.holder) kept_texts_.push_back(array.holder);
  if (array.decrypted) kept_texts_.push_back(array.decrypted);
  doc_.tell_findings(array_num, nulls_filled(array_num));
  if (told_kids_in_place_.insert(num).second)
    report_.warn(node_name(num) + ": /Kids is a reference to the array object " + std::to_string(array_num) +
                 "; written in place");
  kids_in_place_ = std::move(array.value);
  edits.replace_value("/Kids", kids_in_place_);
}

std::vector<size_t> PageEdits::carry_inherited(std::vector<Token>& page, const Token& node) {
  std::vector<size_t> shared;
  if (node.kind != Tok::Ref || page.empty() || page[0].kind != Tok::DictOpen) return shared;
  const std::vector<Token>& inherited = inherited_from(static_cast<uint32_t>(node.num), node.gen);
  std::vector<Token> add;
  for (const char* key : kInheritedKeys) {
    const size_t value = dict_find_in_pairs(inherited, key);
    if (value == npos || dict_find(page, key) != npos) continue;
    const size_t end = skip_value(inherited, value);
    if (worth_sharing(inherited, value, end))
      shared.push_back(value);
    else
      add.insert(add.end(), inherited.begin() + long(value) - 1, inherited.begin() + long(end));
  }
  page.insert(page.end() - 1, add.begin(), add.end());
  return shared;
}

Token PageEdits::parent_of(const std::vector<Token>& page, uint32_t num) {
  const uint32_t in_place = in_place_parent(num);
  if (in_place) return Token{Tok::Ref, "", in_place, 0};
  const size_t parent = dict_find(page, "Parent");
  if (parent != npos && page[parent].kind == Tok::Ref && is_node(page[parent])) return page[parent];
  if (listers_.empty()) find_listers();
  auto it = listers_.find(num);
  return it == listers_.end() ? Token{Tok::Ref, "", 0, 0} : it->second;
}

// Known once per object: the pages of a rebuilt tree mostly name the same
// few nodes, which may be big.
bool PageEdits::is_node(const Token& ref) {
  const uint64_t key = ref.num > 0 && ref.num <= kMaxObjectNumber ? uint64_t(ref.num) << 32 | ref.gen : 0;
  auto known = known_nodes_.find(key);
  if (key && known != known_nodes_.end()) return known->second;
  Object obj;
  const bool node = names_an_object(doc_, ref) && load(ref, obj) && obj.value[0].kind == Tok::DictOpen &&
                    dict_find(obj.value, "Kids") != npos;
  if (key) known_nodes_.emplace(key, node);
  return node;
}

// Which node lists each object in its /Kids, the last one read winning.
void PageEdits::find_listers() {
  listers_.emplace(0, Token{});  // found, even when nothing is listed
  Object obj;
  for (uint32_t num = 1; num < doc_.table_size(); ++num) {
    if (!doc_.exists(num, doc_.gen_of(num)) || !doc_.load(num, doc_.gen_of(num), obj)) continue;
    const auto& v = obj.value;
    const size_t kids = dict_find(v, "Kids");
    if (kids == npos) continue;
    const Token node{Tok::Ref, "", num, doc_.gen_of(num)};
    if (v[kids].kind == Tok::Ref && v[kids].num > 0) listers_[static_cast<uint32_t>(v[kids].num)] = node;
    if (v[kids].kind != Tok::ArrayOpen) continue;
    for (size_t i : ArrayItems(v, kids))
      if (v[i].kind == Tok::Ref && v[i].num > 0 && v[i].num <= kMaxObjectNumber)
        listers_[static_cast<uint32_t>(v[i].num)] = node;
  }
}

// The inheritable entries in force at a node, as "/Key value" pairs: its
// own, then those of the nodes above it that it lacks. Each node's are
// found once, going up without recursion and without a bound on depth, so
// that no valid tree is cut; a loop ends where a node comes back.
const std::vector<Token>& PageEdits::inherited_from(uint32_t num, uint32_t gen) {
  if (is_in_place_node(num)) return inherited_in_place(num);
  std::vector<std::pair<uint32_t, Object>> chain;  // from num upward, each not yet known
  std::unordered_set<uint32_t> seen;
  Token at{Tok::Ref, "", num, gen};
  while (at.num > 0 && !inherited_.count(static_cast<uint32_t>(at.num)) && seen.insert(static_cast<uint32_t>(at.num)).second) {
    Object node;
    if (!names_an_object(doc_, at) || !load(at, node) || node.value[0].kind != Tok::DictOpen) break;
    const uint32_t n = static_cast<uint32_t>(at.num);
    at = parent_of(node.value, n);
    chain.emplace_back(n, std::move(node));
  }
  const uint32_t top = static_cast<uint32_t>(at.num);
  const std::vector<Token>* above = is_in_place_node(top)               ? &inherited_in_place(top)
                                    : at.num > 0 && inherited_.count(top) ? &inherited_[top]
                                                                          : &kNone;
  for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
    const Object& node = step->second;
    std::vector<Token> entries = inheritable_entries(node.value, *above);
    if (node.holder) kept_alive_.push_back(node.holder);
    if (node.decrypted) kept_alive_.push_back(node.decrypted);
    above = &(inherited_[step->first] = std::move(entries));
  }
  auto it = inherited_.find(num);
  return it == inherited_.end() ? kNone : it->second;
}

// A node written in place inherits from the node whose /Kids hold it.
const std::vector<Token>& PageEdits::inherited_in_place(uint32_t num) {
  auto known = inherited_.find(num);
  if (known != inherited_.end()) return known->second;
  // A kid of the node leading back to its container is a loop.
  if (!inheriting_.insert(num).second) return kNone;
  const uint32_t container = in_place_container(num);
  const std::vector<Token>& above =
      container ? inherited_from(container, is_in_place_node(container) ? 0 : doc_.gen_of(container)) : kNone;
  const Object* node = node_value(num, 0);
  std::vector<Token> entries = node ? inheritable_entries(node->value, above) : above;
  if (node && node->holder) kept_alive_.push_back(node->holder);
  if (node && node->decrypted) kept_alive_.push_back(node->decrypted);
  inheriting_.erase(num);
  return inherited_[num] = std::move(entries);
}

void PageEdits::type_listed_page(uint32_t num, const PageKeys& keys, DictEdits& edits) {
  if (!tree_.untyped.count(num) || keys.page()) return;
  // Some readers need the type to count the page.
  edits.set_name("/Type", "/Page");
  report_.warn("object " + std::to_string(num) +
               (keys.typed_node ? ": page typed /Pages (it lists no /Kids), written as /Page"
                                : ": page without /Type /Page, written with it"));
}

void PageEdits::type_listed_page(uint32_t num, std::vector<Token>& page) {
  DictEdits edits;
  type_listed_page(num, page_keys(page), edits);
  edits.apply(page);
}

// Loading a page again for every listing would cost time, and spend the
// lexer's budget for strings until a big page's strings no longer load.
const Object* PageEdits::duplicated_page(uint32_t num, uint32_t gen) {
  auto it = duplicated_pages_.find(num);
  if (it == duplicated_pages_.end()) {
    Object page;
    if (doc_.load(num, gen, page)) type_listed_page(num, page.value);
    if (!is_page(page.value)) page = Object{};
    it = duplicated_pages_.emplace(num, std::move(page)).first;
  }
  return it->second.value.empty() ? nullptr : &it->second;
}

const Object* PageEdits::listed_page(uint32_t num) const {
  auto it = duplicated_pages_.find(num);
  return it == duplicated_pages_.end() ? nullptr : &it->second;
}

bool PageEdits::load_for_copy(uint32_t num, uint32_t gen, Object& obj) {
  auto it = duplicated_pages_.find(num);
  if (it == duplicated_pages_.end() || it->second.value.empty()) return doc_.load(num, gen, obj);
  obj = it->second;
  return true;
}

// The object's keys are read once, and again only after an edit moved them.
// Most objects are no part of the page tree: of them, only whether they are
// a page is asked, which their /Type answers when it is not /Page.
PageRole PageEdits::prepare(uint32_t num, Object& obj, bool catalog, bool rebuilt) {
  PageRole role;
  std::vector<Token>& v = obj.value;
  const bool in_tree = catalog || keeps_node(num) || recounts(num) || tree_.kids_by_reference.count(num) ||
                       tree_.untyped.count(num);
  const size_t type = in_tree ? npos : dict_find(v, "Type");
  PageKeys keys = in_tree || (type != npos && is_name(v[type], "Page")) ? page_keys(v) : PageKeys{};
  if (rebuilt && keys.page()) {
    role.node = parent_of(v, num);
    role.shared = carry_inherited(v, role.node);
    keys = page_keys(v);
  }
  DictEdits repairs;
  repair_node(num, v, keys, repairs);
  make(repairs, v, keys);
  DictEdits typed;
  type_listed_page(num, keys, typed);
  make(typed, v, keys);
  role.page = keys.page();
  role.counted = role.page && !catalog;
  if (role.counted) note_media_box(v);
  role.shares_values = role.page && is_duplicated(num);
  const uint32_t parent = in_place_parent(num);
  if (!rebuilt && parent && v[0].kind == Tok::DictOpen && (role.page || keeps_node(num)) && !is_duplicated(num))
    role.in_place_parent = parent;
  role.edits = edits_for(num, v, keys);
  if (catalog) add_catalog_edits(keys, role.edits);
  return role;
}

void PageEdits::make(const DictEdits& edits, std::vector<Token>& v, PageKeys& keys) {
  if (edits.empty()) return;
  edits.apply(v);
  keys = page_keys(v);
}

ObjectEdits PageEdits::edits_for(uint32_t num, const std::vector<Token>& v, const PageKeys& keys) {
  ObjectEdits edits;
  if (keeps_node(num)) edits.kids = keys.kid_items;
  if (edits.kids.second) {
    if (recounts(num)) {
      edits.count_at = keys.count;
      edits.count = count_of(num);
    }
    edits.items = edit_kids(num, v, edits.kids);
    edits.put_back_last = restored_at(num, npos);
  }
  if (keys.page()) edit_contents(num, v, keys.content_items, edits.items);
  return edits;
}

ObjectEdits PageEdits::contents_edits(uint32_t owner, const std::vector<Token>& v, size_t contents) {
  ObjectEdits edits;
  if (contents > 0 && contents < v.size() && is_name(v[contents - 1], "Contents"))
    edit_contents(owner, v, array_at(v, contents), edits.items);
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

bool PageEdits::is_page_key(const Token& key) {
  static const char* const kPageKeys[] = {
      "Type", "Parent", "LastModified", "Resources", "MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox",
      "BoxColorInfo", "Contents", "Rotate", "Group", "Thumb", "B", "Dur", "Trans", "Annots", "AA", "Metadata",
      "PieceInfo", "StructParents", "ID", "PZ", "SeparationInfo", "Tabs", "TemplateInstantiated", "PresSteps",
      "UserUnit", "VP", "AF", "OutputIntents", "DPart"};
  for (const char* k : kPageKeys)
    if (is_name(key, k)) return true;
  return false;
}

void PageEdits::tell_of_left_keys(uint32_t page, size_t left) {
  if (left && told_left_keys_.insert(page).second)
    report_.warn("object " + std::to_string(page) +
                       ": page listed more than once; its further listings share its values and leave out its " +
                       std::to_string(left) + " keys that pages do not define, kept on the page itself");
}

std::vector<ItemEdit> PageEdits::edit_kids(uint32_t node, const std::vector<Token>& v, std::pair<size_t, size_t> kids) {
  std::vector<ItemEdit> edits;
  const bool restoring = restores_under(node);
  size_t k = 0;
  for (size_t at : ArrayItems(v, kids)) {
    const std::vector<Token>* pages = restoring ? restored_at(node, k) : nullptr;
    if (pages) {
      edits.push_back(ItemEdit{at, ItemEdit::PutBack, 0, pages});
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

// Kept in the order of the items, with the edits of the node's /Kids that a
// damaged page may also hold.
void PageEdits::edit_contents(uint32_t owner, const std::vector<Token>& v, std::pair<size_t, size_t> range,
                              std::vector<ItemEdit>& edits) {
  if (!range.second) return;
  const size_t before = edits.size();
  for (size_t at : ArrayItems(v, range))
    if (ItemEdit left(at, ItemEdit::LeaveOut); leaves_out_content(v[at], owner, left)) edits.push_back(std::move(left));
  if (before == 0 || before == edits.size()) return;
  auto by_place = [](const ItemEdit& a, const ItemEdit& b) { return a.at < b.at; };
  std::inplace_merge(edits.begin(), edits.begin() + long(before), edits.end(), by_place);
}

// Only the array's own items are left out: a value nested inside one is
// left whole, since taking a token out of a dictionary would pair its keys
// anew. Readers reject null there.
bool PageEdits::leaves_out_kid(const Token& t, size_t ordinal, uint32_t node, ItemEdit& edit) {
  const bool numbered = t.kind == Tok::Ref && t.num > 0 && t.num <= kMaxObjectNumber;
  if (numbered && tree_.loops.count(missing_key(node, t))) {
    edit.tell(node_name(node) + ": page tree entry " + std::string(t.text) + " leads back to itself, left out");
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
    edit.tell(node_name(node) + ": " +
                 (n > 1 ? std::to_string(n) + " entries of /Kids are no references (the first " +
                              std::string(t.text) + "), left out"
                        : "page tree entry " + std::string(t.text) + " is no reference, left out"));
    return true;
  }
  const bool unreadable = numbered && tree_.missing.count(missing_key(node, t));
  if (!unreadable && t.kind != Tok::Null && (t.kind != Tok::Ref || names_an_object(doc_, t))) return false;
  ++dropped_kids_;
  edit.tell(node_name(node) + ": page tree entry " + (t.kind == Tok::Ref ? std::string(t.text) : "null") +
                   " names no page, left out",
               true);
  return true;
}

bool PageEdits::leaves_out_content(const Token& t, uint32_t owner, ItemEdit& edit) {
  if (t.kind != Tok::Null && (t.kind != Tok::Ref || names_an_object(doc_, t))) return false;
  edit.tell(node_name(owner) + ": content stream " + (t.kind == Tok::Ref ? std::string(t.text) : "null") +
               " is missing, left out");
  return true;
}

// A node listed a second time is left out with the pages under it, which
// its first listing shows.
bool PageEdits::leave_out_repeated_node(uint32_t node, const Token& t, ItemEdit& edit) {
  ++dropped_kids_;
  auto count = tree_.counts.find(static_cast<uint32_t>(t.num));
  const int64_t pages = count == tree_.counts.end() ? 0 : count->second;
  repeated_pages_ += static_cast<size_t>(pages);
  if (!repeated_node_) repeated_node_ = static_cast<uint32_t>(t.num);
  ++repeated_listings_;
  edit.tell(node_name(node) + ": page tree entry " + std::string(t.text) +
                         " lists a node already listed elsewhere in the tree, left out with the " +
                         std::to_string(pages) + (pages == 1 ? " page" : " pages") + " under it",
                     pages > 0);
  return true;
}

void PageEdits::tell_of_restored(uint32_t node, const Token& page, bool in_place) {
  // A page under the catalog's /Pages written in place names the catalog.
  const bool under_catalog = is_in_place_node(node) && in_place_container(node) == 0;
  report_.warn("object " + std::to_string(page.num) + ": page names " +
                     (under_catalog ? "the catalog as its parent, whose /Pages lists it nowhere"
                                    : node_name(node) + " as its parent, which lists it nowhere") +
                     "; put back under it" +
                     (in_place ? ", in the place of the damaged entry there" : ", after the pages it lists"));
}

void PageEdits::leave_out_kid_in_place(uint32_t node) {
  ++dropped_kids_;
  report_.warn(node_name(node) + ": page tree entry written in place names no page, left out", true);
}

uint32_t PageEdits::number_kid(const Token& ref, uint32_t node, uint32_t node_gen) {
  if (is_empty_kid(node, ref)) {
    // A page the file, cut short, no longer holds keeps its place in the
    // copy as an empty page under the node that lists it.
    const uint32_t n = numbers_.plan().add(Job{Job::EmptyPage, node, node_gen, 0});
    tell_of_empty_page(node, ref);
    return n;
  }
  const uint32_t n = numbers_.number(ref);
  if (n == 0) return 0;
  // A page listed twice in the page tree would be one page shown in two
  // places, which readers reject; the second listing gets its own copy.
  const size_t num = static_cast<size_t>(ref.num);
  if (listed_kids_.size() <= num) listed_kids_.resize(num + 1, false);
  if (!listed_kids_[num]) {
    listed_kids_[num] = true;
    return n;
  }
  // Only a leaf is copied: copying an inner node of a looping tree would
  // never end.
  if (!duplicated_page(static_cast<uint32_t>(ref.num), ref.gen)) return n;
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
  std::vector<size_t> shared = carry_inherited(page.value, parent);
  add_if_absent(page.value, "/Parent", parent);
  return shared;
}

uint32_t PageEdits::in_place_node(uint32_t node, size_t ordinal) const {
  auto it = tree_.in_place_numbers.find(in_place_key(node, ordinal));
  return it == tree_.in_place_numbers.end() ? 0 : it->second;
}

uint32_t PageEdits::in_place_parent(uint32_t num) const {
  auto it = tree_.in_place_parents.find(num);
  return it == tree_.in_place_parents.end() ? 0 : it->second;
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

void PageEdits::tell_of_empty_page(uint32_t node, const Token& ref) {
  const uint32_t num = static_cast<uint32_t>(ref.num);
  const bool gone = !doc_.exists(num, ref.gen);
  const bool cut = doc_.cut_short() && (gone || doc_.position_of(num) == doc_.last_definition_at());
  doc_.tell_findings(num);  // why the page cannot be read, where the empty page stands in for it
  report_.warn(node_name(node) + ": page " + std::string(ref.text) +
                         (cut    ? " lies past the end of the file, which is cut short"
                          : gone ? " names no object in the file"
                                 : " cannot be read, its object is damaged") +
                         "; kept as an empty page",
                     true);
  if (!cut) ++unreadable_pages_;
}

std::string PageEdits::empty_page(uint32_t parent, std::pair<uint32_t, uint32_t> node) {
  std::string text = "<</Type/Page/Parent " + std::to_string(parent) + " 0 R";
  if (!inherits_media_box(node)) {
    // The page before gives its size, else the first page beside it.
    if (last_media_box_.empty()) note_media_box_of_a_kid(node);
    text += "/MediaBox" + (last_media_box_.empty() ? "[0 0 612 792]" : last_media_box_);
  }
  text += "/Resources<<>>>>";
  ++empty_pages_written_;
  return text;
}

// Whether the node or one above it gives its pages a /MediaBox, found as
// the page would inherit it, however deep the tree.
bool PageEdits::inherits_media_box(std::pair<uint32_t, uint32_t> node) {
  return dict_find_in_pairs(inherited_from(node.first, node.second), "MediaBox") != npos;
}

// The /MediaBox of the first kid of node that is a page with one.
void PageEdits::note_media_box_of_a_kid(std::pair<uint32_t, uint32_t> node) {
  Object obj, kid;
  if (!load(Token{Tok::Ref, "", node.first, node.second}, obj) || obj.value[0].kind != Tok::DictOpen) return;
  const auto& v = obj.value;
  const size_t kids = dict_find(v, "Kids");
  if (kids == npos || v[kids].kind != Tok::ArrayOpen) return;
  for (size_t i : ArrayItems(v, kids)) {
    if (!last_media_box_.empty()) return;
    if (v[i].kind == Tok::Ref && names_an_object(doc_, v[i]) && load(v[i], kid) && is_page(kid.value))
      note_media_box(kid.value);
  }
}

void PageEdits::note_media_box(const std::vector<Token>& v) {
  size_t box = dict_find(v, "MediaBox");
  if (box == npos || v[box].kind != Tok::ArrayOpen || skip_value(v, box) != box + 6) return;
  std::string text = "[";
  for (size_t k = box + 1; k < box + 5; ++k) {
    if (v[k].kind != Tok::Int && v[k].kind != Tok::Real) return;
    text += std::string(v[k].text) + (k + 1 < box + 5 ? " " : "]");
  }
  last_media_box_ = text;
}

void PageEdits::report_lost_pages(size_t pages) {
  // A dropped page tree entry has been told of already.
  if (dropped_kids_ != 0 || tree_.declared <= 0 || pages >= static_cast<uint64_t>(tree_.declared)) return;
  const std::string counts = std::to_string(pages) + (pages == 1 ? " page" : " pages") + " where the input declares " +
                             std::to_string(tree_.declared);
  // A /Count above the pages the tree lists, each of them kept, is a wrong
  // count put right rather than pages lost.
  if (!tree_.rebuild && !tree_.unreadable_kids)
    return report_.warn("the page tree lists " + counts + "; every listed page kept, /Count corrected");
  report_.warn("the copy has " + counts, true);
}

// What the copy lacks and why, in a few plain words after the warnings.
void PageEdits::sum_up(size_t pages) {
  Report& r = report_;
  const std::string of_pages = " of " + std::to_string(pages) + " pages";
  const size_t cut = empty_pages_written_ - unreadable_pages_;
  if (cut) r.sum_up(std::to_string(cut) + of_pages + (cut == 1 ? " is" : " are") + " empty: the file is cut short");
  if (unreadable_pages_)
    r.sum_up(std::to_string(unreadable_pages_) + of_pages + (unreadable_pages_ == 1 ? " is" : " are") +
             " empty: damage left nothing of " + (unreadable_pages_ == 1 ? "its" : "their") + " page object");
  const size_t dropped = dropped_kids_ - repeated_listings_;
  if (dropped == 1)
    r.sum_up("1 page listed in the page tree is left out: the object it names is missing or is no page");
  else if (dropped)
    r.sum_up(std::to_string(dropped) +
             " pages listed in the page tree are left out: the objects they name are missing or are no pages");
  if (repeated_listings_ == 1)
    r.sum_up(std::to_string(repeated_pages_) + (repeated_pages_ == 1 ? " page is" : " pages are") +
             " shown once where the page tree lists them twice: node " + std::to_string(repeated_node_) +
             " is listed twice, and only its first listing is kept");
  else if (repeated_listings_)
    // Listings nested in one another would count the same pages over, so
    // no sum of pages is given.
    r.sum_up(std::to_string(repeated_listings_) + " further listings of nodes already listed in the page tree, node " +
             std::to_string(repeated_node_) + " first, are left out: their pages are shown once, where first listed");
  if (r.lost_content() && r.summary().empty())
    r.sum_up("the copy lacks some of the input's content, which is damaged; the warnings above say what");
}

}  // namespace quorvel

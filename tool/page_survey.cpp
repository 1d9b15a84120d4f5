// Walks the page tree once, before the copy, and says what the copy finds.
#include "page_survey.h"

#include "pages.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>

namespace quorvel {

namespace {

// Nodes written in place inside nodes written in place: real trees nest a
// few levels, and each level copies what it holds.
constexpr int kMaxInPlaceDepth = 64;

// Whether the object numbered num is the document's catalog: never a page
// nor a node of the copy's tree, however it is typed, since the copy keeps
// it as the catalog. Numbers alone tell, as they do when objects are read.
bool is_catalog(const Document& doc, int64_t num) {
  const Token& root = doc.trailer().root;
  return root.kind == Tok::Ref && root.num == num;
}

bool well_formed(const Token& ref) { return ref.kind == Tok::Ref && ref.num > 0 && ref.num <= kMaxObjectNumber; }

uint64_t key_of(const Token& ref) { return well_formed(ref) ? uint64_t(ref.num) << 32 | ref.gen : 0; }

// Whether a dictionary has /Kids, which makes it a node whatever its
// /Type says: one byte changed turns /Pages into /Page.
bool lists_kids(const std::vector<Token>& v) { return dict_find(v, "Kids") != npos; }

// Pages whose /Parent names a node of the tree but which no kid lists, by
// node, in file order: damage to their entry in /Kids hid them.
using Orphans = std::unordered_map<uint32_t, std::vector<Token>>;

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
  Meeting meet(const Token& ref, uint32_t parent) {
    Meeting m;
    const bool named = names_an_object(doc_, ref);
    const bool loaded = named && doc_.load(static_cast<uint32_t>(ref.num), ref.gen, m.node);
    if (lost_to_damage(ref, parent, named, loaded, m.node)) {
      found_.tree.empty.insert(missing_key(parent, ref));
      found_.suspect = true;
      m.met = Met::Empty;
      return m;
    }
    if (!loaded || m.node.value[0].kind != Tok::DictOpen || (parent != 0 && is_catalog(doc_, ref.num)) ||
        !is_page_or_node(m.node.value)) {
      // A font or resource dictionary listed as a kid is no page to show,
      // nor is the catalog, which the copy keeps as the catalog.
      found_.missing(parent, ref);
      return m;
    }
    const auto& v = m.node.value;
    const size_t type = dict_find(v, "Type");
    m.typed = type != npos && is_name(v[type], "Pages");
    const uint32_t num = static_cast<uint32_t>(ref.num);
    if (!lists_kids(v)) {
      // Listed as a kid, a dictionary without kids is a page, typed /Pages
      // or not; only the root may be a node that lost its kids.
      m.met = Met::Page;
      if (parent != 0 || !m.typed) {
        if (type == npos || !is_name(v[type], "Page")) found_.untyped.insert(num);
        return m;
      }
      // A node that lost its /Kids holds no page, whatever its /Count says.
      m.met = Met::Node;
      found_.counts[num] = 0;
      if (int_at(v, dict_find(v, "Count"), 0) != 0) found_.dangling = found_.tree.unreadable_kids = true;
      return m;
    }
    m.met = Met::Node;
    const size_t kids = dict_find(v, "Kids");
    // Anything else under /Kids, a dictionary say, lists no kids.
    if (v[kids].kind != Tok::ArrayOpen && v[kids].kind != Tok::Ref)
      found_.kids_unreadable(num, !m.typed || int_at(v, dict_find(v, "Count"), -1) != 0);
    else
      m.walk = true;
    return m;
  }

  // Whether ref, listed under parent, names a page or a node: a kid naming
  // anything else is a damaged entry, whose place an orphan may take.
  bool names_page_or_node(const Token& ref, uint32_t parent) {
    if (!well_formed(ref)) return false;
    auto known = found_.met.find(key_of(ref));
    if (known != found_.met.end()) return known->second == Met::Page || known->second == Met::Node;
    Object obj;
    return names_an_object(doc_, ref) && doc_.load(static_cast<uint32_t>(ref.num), ref.gen, obj) &&
           obj.value[0].kind == Tok::DictOpen && is_page_or_node(obj.value) && !(parent && is_catalog(doc_, ref.num));
  }

 private:
  // Whether a kid lost its object to damage, so that nothing of it can be
  // read: it names no object (bytes deleted took it, or the file is cut
  // short), or the table lists it but its bytes hold no object, or it is
  // the last one of a file cut short, cut off before its dictionary shows
  // a page. Its place is kept as an empty page.
  bool lost_to_damage(const Token& ref, uint32_t parent, bool named, bool loaded, const Object& obj) {
    if (parent == 0 || !well_formed(ref)) return false;
    if (!named || !loaded) return true;
    return cut_short_ && doc_.position_of(static_cast<uint32_t>(ref.num)) == doc_.last_definition_at() &&
           !is_page_or_node(obj.value);
  }

  Document& doc_;
  TreeFindings& found_;
  const bool cut_short_;
};

// The walk of the tree, node by node, without recursion.
class Survey {
 public:
  explicit Survey(Document& doc, Orphans orphans = {}) : doc_(doc), reader_(doc, found_), orphans_(std::move(orphans)) {}

  // Leaves under the node or page root names, as the copy will list them.
  // Each object is read once, and the tree is walked without recursion, so
  // the cost follows the number of nodes however deep they lie.
  int64_t walk(const Token& root) { return walk_from(leaves(root)); }

  // The same for the node written in place at holder's value at, the
  // catalog's /Pages.
  int64_t walk_in_place(const Object& holder, size_t at) {
    in_place_node(holder, at, 0, 0, 0);
    const Token& root = doc_.trailer().root;
    if (!walks_.empty() && walks_.back().source == 0 && well_formed(root)) {
      // Its kids lie in the catalog, whose findings are the catalog's.
      walks_.back().source = static_cast<uint32_t>(root.num);
      for (const Token& t : holder.value) walks_.back().nulls += t.kind == Tok::Null;
    }
    return walk_from(0);
  }

  TreeFindings& findings() { return found_; }
  bool met(const Token& ref) const { return found_.met.count(key_of(ref)) > 0; }
  int64_t room_under(uint32_t node) const {
    auto it = found_.room.find(node);
    return it == found_.room.end() ? 0 : it->second;
  }

 private:
  // A node whose kids are being walked.
  struct Walk {
    uint32_t num = 0;
    // The node's kids alone, as an array or one reference, and the texts
    // their tokens point into: a deep chain keeps one walk per level.
    Object kids;
    size_t next = 0, end = 0, ordinal = 0;  // the kids' items left to walk
    int64_t total = 0, declared = -1;
    bool typed = false;      // /Type /Pages
    bool in_junk = false;    // the item before was no reference
    size_t put_back_at = npos;  // where the item before was an orphan's place
    size_t orphan = 0;       // the next of the node's orphans to put back
    int64_t damaged = 0;     // damaged entries: runs of what is no reference, kids naming no page
    int in_place_depth = 0;  // nodes written in place this one lies inside, itself included
    uint32_t source = 0;     // the object holding the kids, 0 for a node written in place
    uint32_t nulls = 0;      // in the whole of that object
    uint32_t nulls_filled = 0;  // of those, in damaged entries a page put back took
    const std::vector<Token>& items() const { return kids.value; }
  };

  // Walks every node started, adding the leaves under them to total.
  int64_t walk_from(int64_t total) {
    while (!walks_.empty()) {
      Walk& w = walks_.back();
      if (w.next < w.end) {
        step();
        continue;
      }
      const int64_t under = finish();
      (walks_.empty() ? total : walks_.back().total) += under;
    }
    return total;
  }

  // Leaves under ref; a node first met starts a walk, whose leaves are
  // added once it is done.
  int64_t leaves(const Token& ref, uint32_t parent = 0, size_t ordinal = 0) {
    const uint64_t key = key_of(ref);
    auto known = found_.met.find(key);
    if (known == found_.met.end()) return first_leaves(ref, parent);
    switch (known->second) {
      case Met::Page: return 1;
      case Met::Empty:
        found_.tree.empty.insert(missing_key(parent, ref));
        ++found_.empties;
        ++found_.damaged_kids;
        return 1;
      case Met::Missing:
        found_.tree.missing.insert(missing_key(parent, ref));
        ++found_.damaged_kids;
        found_.dangling = found_.suspect = true;
        return 0;
      case Met::Node: break;
    }
    const uint32_t num = static_cast<uint32_t>(ref.num);
    if (inside_.count(num)) found_.tree.loops.insert(missing_key(parent, ref));
    else found_.tree.repeated.insert({parent, ordinal});
    found_.dangling = true;
    return 0;
  }

  // The same at the first meeting of ref.
  int64_t first_leaves(const Token& ref, uint32_t parent) {
    Meeting m = reader_.meet(ref, parent);
    const uint64_t key = key_of(ref);
    if (m.walk) {
      const uint32_t num = static_cast<uint32_t>(ref.num);
      inside_.insert(num);
      found_.met.emplace(key, Met::Node);  // so that a kid leading back here is a loop
      start_walk(num, m.typed, m.node);
    }
    if (key) found_.met.emplace(key, m.met);
    if (m.met == Met::Empty) ++found_.empties;
    if (m.met == Met::Empty || m.met == Met::Missing) ++found_.damaged_kids;
    return m.met == Met::Page || m.met == Met::Empty ? 1 : 0;
  }

  void start_walk(uint32_t num, bool typed, const Object& obj, int in_place_depth = 0) {
    Walk w;
    w.num = num;
    w.typed = typed;
    w.in_place_depth = in_place_depth;
    const auto& v = obj.value;
    const size_t kids = dict_find(v, "Kids");
    w.declared = int_at(v, dict_find(v, "Count"), -1);
    const bool by_reference = v[kids].kind == Tok::Ref && array_object(doc_, v[kids], w.kids);
    if (by_reference || !is_in_place_node(num)) {
      w.source = by_reference ? static_cast<uint32_t>(v[kids].num) : num;
      for (const Token& t : by_reference ? w.kids.value : v) w.nulls += t.kind == Tok::Null;
    }
    if (by_reference) {
      found_.kids_by_reference.insert(num);
    } else {
      if (v[kids].kind == Tok::Ref) found_.dangling = true;  // the copy wraps the lone kid in an array
      w.kids.value.assign(v.begin() + static_cast<long>(kids), v.begin() + static_cast<long>(skip_value(v, kids)));
      w.kids.holder = obj.holder;
      w.kids.decrypted = obj.decrypted;
    }
    // Walked as an array of items, a lone reference as an array of one.
    const bool array = w.kids.value[0].kind == Tok::ArrayOpen;
    w.next = array ? 1 : 0;
    w.end = array ? w.kids.value.size() - 1 : 1;
    walks_.push_back(std::move(w));
  }

  // A node written in place at holder's value at, the kid at ordinal of
  // parent (0 for the catalog's /Pages): walked as a node that is an
  // object, under a number of its own. Each level copies its value, so
  // nesting deeper than real trees go is left out.
  void in_place_node(const Object& holder, size_t at, uint32_t parent, size_t ordinal, int depth) {
    if (depth > kMaxInPlaceDepth) {
      found_.dangling = found_.tree.unreadable_kids = true;
      return;
    }
    const auto& v = holder.value;
    const uint32_t num = kFirstInPlaceNode + static_cast<uint32_t>(found_.tree.in_place.size());
    found_.tree.in_place.emplace_back(parent, ordinal);
    found_.tree.in_place_numbers.emplace(in_place_key(parent, ordinal), num);
    Object node;
    node.value.assign(v.begin() + static_cast<long>(at), v.begin() + static_cast<long>(skip_value(v, at)));
    node.holder = holder.holder;
    node.decrypted = holder.decrypted;
    const size_t type = dict_find(node.value, "Type");
    const bool typed = type != npos && is_name(node.value[type], "Pages");
    const size_t kids = dict_find(node.value, "Kids");
    if (node.value[kids].kind != Tok::ArrayOpen && node.value[kids].kind != Tok::Ref)
      return found_.kids_unreadable(num, !typed || int_at(node.value, dict_find(node.value, "Count"), -1) != 0);
    start_walk(num, typed, node, depth);  // holder may move from here on
  }

  // The objects a node written in place lists hang under it, the first
  // listing winning; not a node above it, nor one listed before, which the
  // copy leaves out there.
  void note_in_place_parents(const Walk& w) {
    const auto& v = w.items();
    const bool array = v[0].kind == Tok::ArrayOpen;
    size_t k = 0;
    for (size_t i = array ? 1 : 0, end = array ? v.size() - 1 : 1; i < end; i = skip_value(v, i), ++k) {
      if (v[i].kind != Tok::Ref || v[i].num <= 0 || v[i].num > kMaxObjectNumber) continue;
      const uint32_t kid = static_cast<uint32_t>(v[i].num);
      if (!inside_.count(kid) && !found_.tree.repeated.count({w.num, k}))
        found_.tree.in_place_parents.emplace(kid, w.num);
    }
  }

  // The next kid of the node on top, by its place in /Kids. A kid that
  // is a node starts a walk of its own on top.
  void step() {
    const size_t at = walks_.size() - 1;
    Walk& w = walks_[at];
    const auto& v = w.items();
    const size_t i = w.next, k = w.ordinal++;
    w.next = skip_value(v, i);
    const bool direct_node = is_direct_node(v, i);
    const bool direct = direct_node || is_direct_page(v, i);
    const bool junk = v[i].kind != Tok::Ref && !direct;
    if (junk) found_.dangling = found_.suspect = found_.tree.unreadable_kids = true;
    const bool more_junk = junk && w.in_junk;
    w.in_junk = junk;
    if (more_junk && w.put_back_at != npos) {
      w.nulls_filled += v[i].kind == Tok::Null;
      found_.tree.restored[{w.num, k}];  // a piece of the damaged entry an orphan took
      return;
    }
    w.put_back_at = npos;
    if (!more_junk && orphans_left(w) && (junk || (!direct && !reader_.names_page_or_node(v[i], w.num)))) {
      w.put_back_at = k;
      w.nulls_filled += v[i].kind == Tok::Null;
      return put_back(w, k);
    }
    if (junk) {
      if (!more_junk) ++w.damaged;
      const Tok kind = v[i].kind;
      if (kind != Tok::Null && kind != Tok::DictOpen && kind != Tok::ArrayOpen) ++found_.tree.no_references[w.num];
      return;
    }
    if (direct_node) return in_place_node(w.kids, i, w.num, k, w.in_place_depth + 1);
    if (v[i].kind != Tok::Ref) {
      ++w.total;  // a page written in place
      return;
    }
    const Token ref = v[i];
    const uint32_t num = w.num;
    const int64_t damaged_before = found_.damaged_kids;
    const int64_t n = leaves(ref, num, k);  // may start a walk, which moves w
    walks_[at].total += n;
    if (found_.damaged_kids != damaged_before) ++walks_[at].damaged;
  }

  bool orphans_left(const Walk& w) const {
    auto it = orphans_.find(w.num);
    return it != orphans_.end() && w.orphan < it->second.size();
  }

  // The next orphan of w's node, put back in the place of the damaged
  // entry at k, or after the listed kids (k npos). Orphans list no kids, so
  // that none starts a walk.
  void put_back(Walk& w, size_t k) {
    const Token orphan = orphans_.at(w.num)[w.orphan++];
    found_.tree.restored[{w.num, k}].push_back(orphan);
    if (is_in_place_node(w.num)) found_.tree.in_place_parents.emplace(static_cast<uint32_t>(orphan.num), w.num);
    w.total += leaves(orphan, w.num, k);
    found_.dangling = true;
  }

  // The node on top is done: its orphans left over go after its listed
  // kids, and its leaves are counted.
  int64_t finish() {
    Walk w = std::move(walks_.back());
    walks_.pop_back();
    while (orphans_left(w)) put_back(w, npos);
    if (is_in_place_node(w.num)) note_in_place_parents(w);
    if (w.nulls_filled && w.nulls_filled == w.nulls) found_.tree.nulls_filled[w.source] = w.nulls_filled;
    inside_.erase(w.num);
    found_.counts[w.num] = w.total;
    if (!w.typed) found_.dangling = true;  // the copy types it
    if (w.declared != w.total) found_.dangling = true;
    if (w.declared > w.total) found_.suspect = true;
    const int64_t room = std::max(w.damaged, w.declared - w.total);
    if (room > 0) found_.room[w.num] = room;
    return w.total;
  }

  Document& doc_;
  TreeFindings found_;
  KidReader reader_;
  std::vector<Walk> walks_;  // from the root down
  Orphans orphans_;
  std::unordered_set<uint32_t> inside_;  // nodes whose walk is under way
};

}  // namespace

namespace {

// The catalog is never one of them. A page written in place in a node's
// /Kids counts too, as a DictOpen token naming the node and, as its
// generation, the page's place in it.
std::vector<Token> pages_in_file_order(Document& doc) {
  std::vector<std::tuple<uint64_t, uint32_t, size_t>> found;  // where, object, place in it (0: the object)
  Object obj;
  for (uint32_t num = 1; num < doc.table_size(); ++num) {
    if (is_catalog(doc, num)) continue;
    if (!doc.exists(num, doc.gen_of(num)) || !doc.load(num, doc.gen_of(num), obj)) continue;
    const auto& v = obj.value;
    size_t type = dict_find(v, "Type");
    if (type != npos && is_name(v[type], "Page") && !lists_kids(v)) {
      found.emplace_back(doc.position_of(num), num, 0);
      continue;
    }
    const size_t kids = dict_find(v, "Kids");
    if (kids == npos || v[kids].kind != Tok::ArrayOpen) continue;
    for (size_t i = kids + 1, end = skip_value(v, kids) - 1; i < end; i = skip_value(v, i))
      if (is_direct_page(v, i)) found.emplace_back(doc.position_of(num), num, i);
  }
  std::sort(found.begin(), found.end());
  std::vector<Token> refs;
  for (const auto& [at, num, place] : found)
    refs.push_back(place ? Token{Tok::DictOpen, "", num, static_cast<uint32_t>(place)}
                         : Token{Tok::Ref, "", num, doc.gen_of(num)});
  return refs;
}

// Pages of the file whose /Parent names a node the survey walked but which
// no kid lists, by node, in file order. Editors that drop a page drop it
// from /Kids and /Count alike, so only a tree that shows damage is searched,
// and only a node that shows damage itself takes them back.
Orphans find_orphans(Document& doc, Survey& survey, bool pages_in_place) {
  std::map<uint32_t, std::vector<std::pair<uint64_t, Token>>> found;
  Object obj;
  for (uint32_t num = 1; num < doc.table_size(); ++num) {
    const Token ref{Tok::Ref, "", num, doc.gen_of(num)};
    if (is_catalog(doc, num) || survey.met(ref)) continue;
    if (!doc.exists(num, ref.gen) || !doc.load(num, ref.gen, obj) || obj.value[0].kind != Tok::DictOpen) continue;
    const auto& v = obj.value;
    const size_t parent = dict_find(v, "Parent");
    if (parent == npos || !well_formed(v[parent]) || lists_kids(v) || !is_page_or_node(v)) continue;
    uint32_t node = static_cast<uint32_t>(v[parent].num);
    // The pages of a /Pages written in place in the catalog can name no
    // parent but the catalog.
    const bool in_place_root = pages_in_place && is_catalog(doc, node);
    if (in_place_root) node = kFirstInPlaceNode;
    if (survey.room_under(node) > 0 && (in_place_root || survey.met(v[parent])))
      found[node].emplace_back(doc.position_of(num), ref);
  }
  Orphans orphans;
  for (auto& f : found) {
    std::sort(f.second.begin(), f.second.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& page : f.second) orphans[f.first].push_back(page.second);
  }
  return orphans;
}

// The survey's findings about each object, as the edits the copy makes.
void fill_object_edits(const TreeFindings& found, PageTree& tree) {
  for (const auto& [num, count] : found.counts) {
    TreeObjectEdit& edit = tree.objects[num];
    edit.node = !tree.rebuild;
    edit.recount = found.dangling;  // else every count is right
    edit.count = count;
  }
  for (uint32_t num : found.untyped) tree.objects[num].untyped = true;
  for (uint32_t num : found.kids_by_reference) tree.objects[num].kids_by_reference = true;
}

}  // namespace

PageTree survey_page_tree(Document& doc, const Object& catalog) {
  PageTree tree;
  size_t pages = dict_find(catalog.value, "Pages");
  Object node;
  const bool usable = pages != npos && names_an_object(doc, catalog.value[pages]) &&
                      doc.load(static_cast<uint32_t>(catalog.value[pages].num), catalog.value[pages].gen, node) &&
                      node.value[0].kind == Tok::DictOpen;
  if (usable) tree.declared = int_at(node.value, dict_find(node.value, "Count"), -1);
  const bool in_place = !usable && pages != npos && is_direct_node(catalog.value, pages);
  if (in_place) tree.declared = int_at(catalog.value, dict_find(catalog.value, "Count", pages), -1);
  auto walk = [&](Survey& survey) -> int64_t {
    if (usable) return survey.walk(catalog.value[pages]);
    return in_place ? survey.walk_in_place(catalog, pages) : 0;
  };
  std::unique_ptr<Survey> survey_ptr = std::make_unique<Survey>(doc);
  int64_t leaves = walk(*survey_ptr);
  if (survey_ptr->findings().suspect) {
    // Damage hid some pages from the tree: walked again, they go back in.
    Orphans orphans = find_orphans(doc, *survey_ptr, in_place);
    if (!orphans.empty()) {
      survey_ptr = std::make_unique<Survey>(doc, std::move(orphans));
      leaves = walk(*survey_ptr);
    }
  }
  TreeFindings& found = survey_ptr->findings();
  const int64_t declared = tree.declared;
  tree = std::move(found.tree);
  tree.declared = declared;
  tree.leaves = leaves;
  // Outside a file cut short, empty pages alone stand for no page the file
  // still holds: lost kids there may be a tree's damage, not its pages'.
  if (leaves == 0 || (leaves == found.empties && !doc.cut_short())) tree.rebuilt = pages_in_file_order(doc);
  tree.rebuild = (pages != npos && !usable && !in_place) || !tree.rebuilt.empty();
  if (in_place && !tree.rebuild) tree.in_place_root = kFirstInPlaceNode;
  fill_object_edits(found, tree);
  return tree;
}

Token top_page_tree_node(Document& doc) {
  Token top;
  int64_t most = -1;
  Object obj;
  for (uint32_t num = 1; num < doc.table_size(); ++num) {
    if (!doc.exists(num, doc.gen_of(num)) || !doc.load(num, doc.gen_of(num), obj)) continue;
    const auto& v = obj.value;
    size_t type = dict_find(v, "Type");
    if (type == npos || !is_name(v[type], "Pages") || dict_find(v, "Parent") != npos) continue;
    const int64_t count = int_at(v, dict_find(v, "Count"), 0);
    if (count > most) {
      most = count;
      top = Token{Tok::Ref, "", num, doc.gen_of(num)};
    }
  }
  return top;
}

}  // namespace quorvel

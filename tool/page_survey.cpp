// Walks the page tree once, before the copy, and says what the copy finds.
#include "page_survey.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "page_kids.h"
#include "pages.h"
#include "stray_pages.h"

namespace quorvel {

namespace {

// Nodes written in place inside nodes written in place: real trees nest a
// few levels, and each level copies what it holds.
constexpr int kMaxInPlaceDepth = 64;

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
  size_t same = 0;  // the next of the node's orphans of its revision to put back
  std::vector<uint32_t> older_taken;  // its older orphans put back so far
  // The kids listed by reference that the copy keeps, as (place in /Kids,
  // object number): an orphan with no damaged entry to take goes among
  // them.
  std::vector<std::pair<size_t, uint32_t>> listed;
  int64_t damaged = 0;     // damaged entries: runs of what is no reference, kids naming no page
  int in_place_depth = 0;  // nodes written in place this one lies inside, itself included
  uint32_t source = 0;     // the object holding the kids, 0 for a node written in place
  uint32_t nulls = 0;      // in the whole of that object
  uint32_t nulls_filled = 0;  // of those, in damaged entries a page put back took
  const std::vector<Token>& items() const { return kids.value; }
};

// The objects a node written in place lists hang under it, the first
// listing winning; not a node above it, nor one listed before, which the
// copy leaves out there.
void note_in_place_parents(const Walk& w, const std::unordered_set<uint32_t>& inside, PageTree& tree) {
  const auto& v = w.items();
  const bool array = v[0].kind == Tok::ArrayOpen;
  size_t k = 0;
  for (size_t i = array ? 1 : 0, end = array ? v.size() - 1 : 1; i < end; i = skip_value(v, i), ++k) {
    if (v[i].kind != Tok::Ref || v[i].num <= 0 || v[i].num > kMaxObjectNumber) continue;
    const uint32_t kid = static_cast<uint32_t>(v[i].num);
    if (!inside.count(kid) && !tree.repeated.count({w.num, k}))
      tree.in_place_parents.emplace(kid, w.num);
  }
}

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

 private:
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
    if (!more_junk && orphans_left(w, junk, i) && (junk || (!direct && !reader_.names_page_or_node(v[i], w.num)))) {
      w.put_back_at = k;
      w.nulls_filled += v[i].kind == Tok::Null;
      return put_back(w, next_orphan(w, junk, i), found_.tree.restored[{w.num, k}], k);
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
    const size_t left_out = found_.tree.repeated.size() + found_.tree.loops.size();
    const int64_t n = leaves(ref, num, k);  // may start a walk, which moves w
    walks_[at].total += n;
    if (found_.damaged_kids != damaged_before) ++walks_[at].damaged;
    auto met = found_.met.find(key_of(ref));
    if (met != found_.met.end() && met->second != Met::Missing &&
        found_.tree.repeated.size() + found_.tree.loops.size() == left_out)
      walks_[at].listed.emplace_back(k, static_cast<uint32_t>(ref.num));
  }

  // Whether w's node has orphans left that the damaged entry at i may
  // take: a bad token one of those older than the node that stood there,
  // another damaged entry those of the node's revision alone.
  bool orphans_left(const Walk& w, bool bad_token, size_t i) const {
    auto it = orphans_.find(w.num);
    if (it == orphans_.end()) return false;
    if (w.same < it->second.same.size()) return true;
    return bad_token && w.older_taken.size() < it->second.older.size() && !older_gap(w, i).candidates.empty();
  }

  // The next of those, those of the node's revision first.
  Token next_orphan(Walk& w, bool bad_token, size_t i) {
    const NodeOrphans& of_node = orphans_.at(w.num);
    if (w.same < of_node.same.size() || !bad_token) return of_node.same[w.same++];
    const Gap gap = older_gap(w, i);
    const Token taken = gap.candidates.front();
    w.older_taken.push_back(static_cast<uint32_t>(taken.num));
    // More pages stood there than damaged entries stand now: the update
    // deleted some, and which the token held cannot be told. The first is
    // taken, and the copy names the others, so that neither a page the
    // update kept is lost nor one it deleted comes back untold.
    if (gap.candidates.size() > gap.entries)
      for (size_t c = 1; c < gap.candidates.size(); ++c)
        found_.tree.passed_over[static_cast<uint32_t>(taken.num)].push_back(static_cast<uint32_t>(gap.candidates[c].num));
    return taken;
  }

  // The older orphans the bad token at i of w's /Kids may have held, and
  // the damaged entries from it on that may hold them. An update that
  // drops a page keeps the order of the others, so the node's earlier
  // revision shows which pages stood between the kids listed on either
  // side of the token that it lists too: those alone. Without that
  // revision, any; the surviving characters of a token are too weak to
  // choose by.
  struct Gap {
    std::vector<Token> candidates;  // in the order the earlier revision listed them
    size_t entries = 1;
  };
  Gap older_gap(const Walk& w, size_t i) const {
    const NodeOrphans& of_node = orphans_.at(w.num);
    const auto& earlier = of_node.earlier_kids;
    auto untaken = [&](uint32_t num) {
      return std::find(w.older_taken.begin(), w.older_taken.end(), num) == w.older_taken.end();
    };
    auto place_in_earlier = [&](const Token& t) {
      if (t.kind != Tok::Ref) return npos;
      auto it = std::find(earlier.begin(), earlier.end(), static_cast<uint32_t>(t.num));
      return it == earlier.end() ? npos : static_cast<size_t>(it - earlier.begin());
    };
    const auto& v = w.items();
    size_t from = 0, to = earlier.size(), entries = 0;
    bool in_junk = false;
    for (size_t j = v[0].kind == Tok::ArrayOpen ? 1 : 0; j < w.end; j = skip_value(v, j)) {
      const size_t place = place_in_earlier(v[j]);
      if (place != npos && j < i) from = place + 1;
      if (place != npos && j > i) {
        to = place;
        break;
      }
      const bool junk = v[j].kind != Tok::Ref && !is_direct_node(v, j) && !is_direct_page(v, j);
      if (junk && !in_junk && j >= i) ++entries;
      in_junk = junk;
    }
    Gap gap;
    if (earlier.empty() || from > to) {
      for (const Token& t : of_node.older)
        if (untaken(static_cast<uint32_t>(t.num))) gap.candidates.push_back(t);
      return gap;
    }
    gap.entries = entries;
    for (size_t p = from; p < to; ++p) {
      auto it = std::find_if(of_node.older.begin(), of_node.older.end(),
                             [&](const Token& t) { return t.num == earlier[p]; });
      if (it != of_node.older.end() && untaken(earlier[p])) gap.candidates.push_back(*it);
    }
    return gap;
  }

  // An orphan of w's node put back in pages, the list of those going at k
  // of its /Kids. Orphans list no kids, so that none starts a walk.
  void put_back(Walk& w, const Token& orphan, std::vector<Token>& pages, size_t k) {
    pages.push_back(orphan);
    if (is_in_place_node(w.num)) found_.tree.in_place_parents.emplace(static_cast<uint32_t>(orphan.num), w.num);
    w.total += leaves(orphan, w.num, k);
    found_.dangling = true;
  }

  // Orphans of the node's revision that no damaged entry took, a shortfall
  // of its /Count, go where the file puts them among its listed kids: by
  // object number, which an update that rewrites a page keeps while it
  // moves the page's bytes. Each goes before the first listed kid numbered
  // above it, when the listed kids' numbers rise as writers number pages;
  // else, and past the last, after the kids.
  void place_leftovers(Walk& w) {
    auto it = orphans_.find(w.num);
    if (it == orphans_.end() || w.same >= it->second.same.size()) return;
    std::vector<Token> left(it->second.same.begin() + long(w.same), it->second.same.end());
    w.same = it->second.same.size();
    std::sort(left.begin(), left.end(), [](const Token& a, const Token& b) { return a.num < b.num; });
    const auto& listed = w.listed;
    const bool rising = std::is_sorted(listed.begin(), listed.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const Token& orphan : left) {
      auto above = std::find_if(listed.begin(), listed.end(),
                                [&](const auto& kid) { return kid.second > orphan.num; });
      if (!rising || above == listed.end())
        put_back(w, orphan, found_.tree.restored[{w.num, npos}], npos);
      else
        put_back(w, orphan, found_.tree.placed[{w.num, above->first}], above->first);
    }
  }

  // The node on top is done: its orphans left over are placed, and its
  // leaves are counted.
  int64_t finish() {
    Walk w = std::move(walks_.back());
    walks_.pop_back();
    place_leftovers(w);
    if (is_in_place_node(w.num)) note_in_place_parents(w, inside_, found_.tree);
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
    Orphans orphans = find_orphans(doc, survey_ptr->findings(), in_place);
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

}  // namespace quorvel

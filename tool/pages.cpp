#include "pages.h"

#include <algorithm>
#include <unordered_set>

namespace quorvel {

namespace {

// Deeper trees are loops or damage; real ones are a few levels deep.
constexpr int kMaxTreeDepth = 64;

// Whether the object numbered num is the document's catalog: never a page
// nor a node of the copy's tree, however it is typed, since the copy keeps
// it as the catalog. Numbers alone tell, as they do when objects are read.
bool is_catalog(const Document& doc, int64_t num) {
  const Token& root = doc.trailer().root;
  return root.kind == Tok::Ref && root.num == num;
}

class Survey {
 public:
  explicit Survey(Document& doc) : doc_(doc), cut_short_(doc.cut_short()) {}

  // Leaves under the node or page ref names, as the copy will list them.
  // Each object is read once: a kid met again costs what was learnt of it
  // the first time, and a node met again (a loop, or a node that several
  // parents list) is never walked again.
  int64_t leaves(const Token& ref, int depth, uint32_t parent = 0, size_t ordinal = 0) {
    if (depth > kMaxTreeDepth) {
      // Too deep here may be shallow enough through another parent.
      if (ref.kind == Tok::Ref && ref.num > 0 && ref.num <= kMaxObjectNumber) missing_.insert(missing_key(parent, ref));
      dangling_ = true;
      return 0;
    }
    const bool numbered = ref.kind == Tok::Ref && ref.num > 0 && ref.num <= kMaxObjectNumber;
    const uint64_t key = numbered ? uint64_t(ref.num) << 32 | ref.gen : 0;
    auto known = met_.find(key);
    const Met met = known != met_.end() ? known->second : survey(ref, depth, parent);
    if (known == met_.end()) {
      if (key) met_.emplace(key, met);
      return met == Met::Page || met == Met::Empty ? 1 : met == Met::Node ? last_total_ : 0;
    }
    switch (met) {
      case Met::Page: return 1;
      case Met::Empty:
        empty_.insert(missing_key(parent, ref));
        return 1;
      case Met::Missing:
        missing_.insert(missing_key(parent, ref));
        dangling_ = true;
        return 0;
      case Met::Node: break;
    }
    const uint32_t num = static_cast<uint32_t>(ref.num);
    if (inside_.count(num)) loops_.insert(missing_key(parent, ref));
    else repeated_.insert({parent, ordinal});
    dangling_ = true;
    return 0;
  }

  // Leaves under the node written in place at v[at], the kid at ordinal
  // of parent (0 for the catalog's /Pages): walked as a node that is an
  // object, under a number of its own.
  int64_t in_place_node(const std::vector<Token>& v, size_t at, int depth, uint32_t parent, size_t ordinal) {
    if (depth > kMaxTreeDepth) {
      dangling_ = true;
      return 0;
    }
    const uint32_t num = kFirstInPlaceNode + static_cast<uint32_t>(in_place_.size());
    in_place_.emplace_back(parent, ordinal);
    in_place_numbers_.emplace(in_place_key(parent, ordinal), num);
    const size_t kids = dict_find(v, "Kids", at);
    int64_t total = 0;
    Object array;
    if (v[kids].kind == Tok::ArrayOpen) {
      total = leaves_in(v, kids, depth, num);
      note_in_place_parent(v, kids, num);
    } else if (v[kids].kind == Tok::Ref && array_object(doc_, v[kids], array)) {
      kids_by_reference_.insert(num);
      total = leaves_in(array.value, 0, depth, num);
      note_in_place_parent(array.value, 0, num);
    } else if (v[kids].kind == Tok::Ref) {
      total = leaves(v[kids], depth + 1, num, 0);
      in_place_parents_.emplace(static_cast<uint32_t>(v[kids].num), num);
      dangling_ = true;  // the copy wraps the lone kid in an array
    }
    counts_[num] = total;
    const size_t type = dict_find(v, "Type", at);
    if (type == npos || !is_name(v[type], "Pages")) dangling_ = true;  // the copy types it
    if (int_at(v, dict_find(v, "Count", at), -1) != total) dangling_ = true;
    return total;
  }

  std::vector<std::pair<uint32_t, size_t>>& in_place() { return in_place_; }
  std::unordered_map<uint64_t, uint32_t>& in_place_numbers() { return in_place_numbers_; }
  std::unordered_map<uint32_t, uint32_t>& in_place_parents() { return in_place_parents_; }

  // Whether some kid names nothing or some count is wrong.
  bool dangling() const { return dangling_; }
  std::unordered_set<uint32_t>& kids_by_reference() { return kids_by_reference_; }
  std::unordered_map<uint32_t, int64_t>& counts() { return counts_; }
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>>& loops() { return loops_; }
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>>& missing() { return missing_; }
  std::unordered_set<uint32_t>& untyped() { return untyped_; }
  std::set<std::pair<uint32_t, size_t>>& repeated() { return repeated_; }
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>>& empty() { return empty_; }

 private:
  enum class Met : uint8_t { Page, Missing, Node, Empty };  // Empty: a page damage took

  // The first meeting of ref; a Node leaves its leaves in last_total_.
  Met survey(const Token& ref, int depth, uint32_t parent) {
    Object obj;
    const bool named = names_an_object(doc_, ref);
    const bool loaded = named && doc_.load(static_cast<uint32_t>(ref.num), ref.gen, obj);
    if (lost_to_damage(ref, parent, named, loaded, obj)) {
      empty_.insert(missing_key(parent, ref));
      return Met::Empty;
    }
    if (!loaded || obj.value[0].kind != Tok::DictOpen) {
      if (ref.kind == Tok::Ref && ref.num > 0 && ref.num <= kMaxObjectNumber)
        missing_.insert(missing_key(parent, ref));
      dangling_ = true;
      return Met::Missing;
    }
    const auto& v = obj.value;
    size_t kids = dict_find(v, "Kids");
    size_t type = dict_find(v, "Type");
    if ((parent != 0 && is_catalog(doc_, ref.num)) || !is_page_or_node(v)) {
      // A font or resource dictionary listed as a kid is no page to show,
      // nor is the catalog, which the copy keeps as the catalog.
      missing_.insert(missing_key(parent, ref));
      dangling_ = true;
      return Met::Missing;
    }
    const bool node = type != npos && is_name(v[type], "Pages");
    const bool page = type != npos && is_name(v[type], "Page");
    if (kids == npos && !node && !page) untyped_.insert(static_cast<uint32_t>(ref.num));
    if (!node && (kids == npos || page)) return Met::Page;
    const uint32_t num = static_cast<uint32_t>(ref.num);
    if (kids == npos) {
      // A node that lost its /Kids holds no page, whatever its /Count says.
      counts_[num] = 0;
      if (int_at(v, dict_find(v, "Count"), 0) != 0) dangling_ = true;
      last_total_ = 0;
      return Met::Node;
    }
    inside_.insert(num);
    const uint64_t key = uint64_t(ref.num) << 32 | ref.gen;
    met_.emplace(key, Met::Node);  // so that a kid leading back here is a loop
    int64_t total = 0;
    Object array;
    if (v[kids].kind == Tok::Ref && array_object(doc_, v[kids], array)) {
      kids_by_reference_.insert(num);
      total = leaves_in(array.value, 0, depth, num);
    } else if (v[kids].kind == Tok::Ref) {
      total = leaves(v[kids], depth + 1, num, 0);
      dangling_ = true;  // the copy wraps the lone kid in an array
    } else if (v[kids].kind == Tok::ArrayOpen) {
      total = leaves_in(v, kids, depth, num);
    }
    inside_.erase(num);
    counts_[num] = total;
    if (!node) dangling_ = true;  // the copy types it
    if (int_at(v, dict_find(v, "Count"), -1) != total) dangling_ = true;
    last_total_ = total;
    return Met::Node;
  }

  // Whether a kid lost its object to damage, so that nothing of it can be
  // read: the table lists it but its bytes hold no object, or the file is
  // cut short and it names no object, or the last one, cut off before its
  // dictionary shows a page. Its place is kept as an empty page.
  bool lost_to_damage(const Token& ref, uint32_t parent, bool named, bool loaded, const Object& obj) {
    if (parent == 0 || ref.kind != Tok::Ref || ref.num <= 0 || ref.num > kMaxObjectNumber) return false;
    if (!named) return cut_short_;
    if (!loaded) return true;
    return cut_short_ && doc_.position_of(static_cast<uint32_t>(ref.num)) == doc_.last_definition_at() &&
           !is_page_or_node(obj.value);
  }

  // The kids of node in the array at v[array], each by its place in it.
  int64_t leaves_in(const std::vector<Token>& v, size_t array, int depth, uint32_t node) {
    int64_t total = 0;
    size_t k = 0;
    for (size_t i = array + 1, end = skip_value(v, array) - 1; i < end; i = skip_value(v, i), ++k) {
      if (v[i].kind == Tok::Ref) total += leaves(v[i], depth + 1, node, k);
      else if (is_direct_page(v, i)) ++total;
      else if (is_direct_node(v, i)) total += in_place_node(v, i, depth + 1, node, k);
      else dangling_ = true;
    }
    return total;
  }

  // The objects the array at v[array] lists hang under node, the first
  // listing winning; not a node above it, nor one listed before, which the
  // copy leaves out here.
  void note_in_place_parent(const std::vector<Token>& v, size_t array, uint32_t node) {
    size_t k = 0;
    for (size_t i = array + 1, end = skip_value(v, array) - 1; i < end; i = skip_value(v, i), ++k) {
      if (v[i].kind != Tok::Ref || v[i].num <= 0 || v[i].num > kMaxObjectNumber) continue;
      const uint32_t kid = static_cast<uint32_t>(v[i].num);
      if (!inside_.count(kid) && !repeated_.count({node, k})) in_place_parents_.emplace(kid, node);
    }
  }

  Document& doc_;
  std::vector<std::pair<uint32_t, size_t>> in_place_;
  std::unordered_map<uint64_t, uint32_t> in_place_numbers_;
  std::unordered_map<uint32_t, uint32_t> in_place_parents_;
  std::unordered_map<uint64_t, Met> met_;  // by number and generation
  int64_t last_total_ = 0;
  std::set<std::pair<uint32_t, size_t>> repeated_;
  const bool cut_short_;
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> empty_;
  std::unordered_set<uint32_t> inside_;
  std::unordered_map<uint32_t, int64_t> counts_;
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> loops_;
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> missing_;
  std::unordered_set<uint32_t> untyped_;
  std::unordered_set<uint32_t> kids_by_reference_;
  bool dangling_ = false;
};

}  // namespace

bool is_page_or_node(const std::vector<Token>& v, size_t dict) {
  size_t type = dict_find(v, "Type", dict);
  if (type != npos && (is_name(v[type], "Page") || is_name(v[type], "Pages"))) return true;
  // Untyped or mistyped: keys that only pages and nodes hold tell. A Type 3
  // font has /Resources too, so that key alone does not.
  for (const char* key : {"Kids", "Parent", "Contents", "MediaBox"})
    if (dict_find(v, key, dict) != npos) return true;
  return type == npos && dict_find(v, "Resources", dict) != npos;
}

bool is_direct_page(const std::vector<Token>& v, size_t i) {
  if (i >= v.size() || v[i].kind != Tok::DictOpen || dict_find(v, "Kids", i) != npos) return false;
  size_t type = dict_find(v, "Type", i);
  return type == npos ? is_page_or_node(v, i) : is_name(v[type], "Page");
}

bool is_direct_node(const std::vector<Token>& v, size_t i) {
  if (i >= v.size() || v[i].kind != Tok::DictOpen || dict_find(v, "Kids", i) == npos) return false;
  size_t type = dict_find(v, "Type", i);
  return type == npos || !is_name(v[type], "Page");
}

namespace {

// Puts /Type name in the dictionary v, in place of whatever /Type it has.
void set_type(std::vector<Token>& v, std::string_view name) {
  size_t type = dict_find(v, "Type");
  if (type == npos) {
    v.insert(v.begin() + 1, {Token{Tok::Name, "/Type"}, Token{Tok::Name, name}});
    return;
  }
  if (v[type].kind == Tok::DictOpen || v[type].kind == Tok::ArrayOpen)
    v.erase(v.begin() + static_cast<long>(type) + 1, v.begin() + static_cast<long>(skip_value(v, type)));
  v[type] = Token{Tok::Name, name};
}

}  // namespace

void give_page_type(std::vector<Token>& v) {
  if (v.empty() || v[0].kind != Tok::DictOpen) return;
  set_type(v, "/Page");
}

void complete_node(std::vector<Token>& v) {
  if (v.empty() || v[0].kind != Tok::DictOpen) return;
  if (dict_find(v, "Count") == npos) v.insert(v.begin() + 1, {Token{Tok::Name, "/Count"}, Token{Tok::Int, "0"}});
  // A node typed as something else would keep kids the copy cannot check.
  size_t type = dict_find(v, "Type");
  if (type == npos || !is_name(v[type], "Pages")) set_type(v, "/Pages");
}

void wrap_lone_kid(std::vector<Token>& v) {
  size_t type = dict_find(v, "Type");
  size_t kids = dict_find(v, "Kids");
  if (type == npos || !is_name(v[type], "Pages") || kids == npos || v[kids].kind != Tok::Ref) return;
  v.insert(v.begin() + static_cast<long>(kids) + 1, Token{Tok::ArrayClose, "]"});
  v.insert(v.begin() + static_cast<long>(kids), Token{Tok::ArrayOpen, "["});
}

bool array_object(Document& doc, const Token& ref, Object& array) {
  return names_an_object(doc, ref) && doc.load(static_cast<uint32_t>(ref.num), ref.gen, array) &&
         array.value[0].kind == Tok::ArrayOpen;
}

bool names_an_object(Document& doc, const Token& t) {
  return t.kind == Tok::Ref && t.num > 0 && t.num <= kMaxObjectNumber &&
         doc.reaches(static_cast<uint32_t>(t.num), t.gen);
}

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
    if (type != npos && is_name(v[type], "Page")) {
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
  Survey survey(doc);
  const int64_t leaves = usable     ? survey.leaves(catalog.value[pages], 0)
                         : in_place ? survey.in_place_node(catalog.value, pages, 0, 0, 0)
                                    : 0;
  tree.in_place.swap(survey.in_place());
  tree.in_place_numbers.swap(survey.in_place_numbers());
  tree.in_place_parents.swap(survey.in_place_parents());
  std::unordered_set<uint32_t> nodes;
  for (const auto& node : survey.counts()) nodes.insert(node.first);
  if (survey.dangling()) tree.counts.swap(survey.counts());
  tree.loops.swap(survey.loops());
  tree.missing.swap(survey.missing());
  tree.untyped.swap(survey.untyped());
  tree.repeated.swap(survey.repeated());
  tree.empty.swap(survey.empty());
  tree.kids_by_reference.swap(survey.kids_by_reference());
  tree.leaves = leaves;
  if (leaves == 0) tree.rebuilt = pages_in_file_order(doc);
  tree.rebuild = (pages != npos && !usable && !in_place) || !tree.rebuilt.empty();
  if (in_place && !tree.rebuild) tree.in_place_root = kFirstInPlaceNode;
  if (!tree.rebuild) tree.nodes.swap(nodes);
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

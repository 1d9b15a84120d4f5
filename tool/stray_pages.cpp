// Finds the pages of a file that its page tree does not reach.
#include "stray_pages.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "page_kids.h"
#include "page_tree.h"
#include "pages.h"

namespace quorvel {

std::vector<Token> pages_in_file_order(Document& doc) {
  std::vector<std::tuple<uint64_t, uint32_t, size_t>> found;  // where, object, place in it (0: the object)
  Object obj;
  for (uint32_t num = 1; num < doc.table_size(); ++num) {
    if (is_catalog(doc, num)) continue;
    if (!doc.exists(num, doc.gen_of(num)) || !doc.load(num, doc.gen_of(num), obj)) continue;
    const auto& v = obj.value;
    if (is_page(v, &doc)) {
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

namespace {

// Where the node's definition in force lies: the catalog's, for a /Pages
// written in place in it.
uint64_t position_of_node(Document& doc, uint32_t node) {
  const Token& root = doc.trailer().root;
  return is_in_place_node(node) ? doc.position_of(static_cast<uint32_t>(root.num)) : doc.position_of(node);
}

// Whether the object at page was defined in a revision before the one
// defining the node at node: the scan that tells revisions apart is made
// only for a page lying before its node.
bool older_than(Document& doc, uint64_t page, uint64_t node) {
  return page < node && doc.revisions_before(page) < doc.revisions_before(node);
}

// The object numbers the node's definition before the one at node_at
// lists in its /Kids, in order.
std::vector<uint32_t> earlier_kids(Document& doc, uint32_t node, uint64_t node_at) {
  std::vector<uint32_t> kids;
  Object earlier;
  if (is_in_place_node(node) || !doc.load_earlier(node, node_at, earlier)) return kids;
  const auto& v = earlier.value;
  const size_t at = dict_find(v, "Kids");
  if (at == npos || v[at].kind != Tok::ArrayOpen) return kids;
  for (size_t i = at + 1, end = skip_value(v, at) - 1; i < end; i = skip_value(v, i))
    if (v[i].kind == Tok::Ref && v[i].num > 0) kids.push_back(static_cast<uint32_t>(v[i].num));
  return kids;
}

}  // namespace

Orphans find_orphans(Document& doc, const TreeFindings& survey, bool pages_in_place) {
  std::map<uint32_t, std::vector<std::pair<uint64_t, Token>>> found;
  Object obj;
  for (uint32_t num = 1; num < doc.table_size(); ++num) {
    const Token ref{Tok::Ref, "", num, doc.gen_of(num)};
    if (is_catalog(doc, num) || survey.has_met(ref)) continue;
    if (!doc.exists(num, ref.gen) || !doc.load(num, ref.gen, obj) || obj.value[0].kind != Tok::DictOpen) continue;
    const auto& v = obj.value;
    const size_t parent = dict_find(v, "Parent");
    if (parent == npos || !well_formed(v[parent]) || is_node_object(doc, v) || !is_page_or_node(v)) continue;
    uint32_t node = static_cast<uint32_t>(v[parent].num);
    // The pages of a /Pages written in place in the catalog can name no
    // parent but the catalog.
    const bool in_place_root = pages_in_place && is_catalog(doc, node);
    if (in_place_root) node = kFirstInPlaceNode;
    if (survey.room_under(node) > 0 && (in_place_root || survey.has_met(v[parent])))
      found[node].emplace_back(doc.position_of(num), ref);
  }
  Orphans orphans;
  for (auto& f : found) {
    std::sort(f.second.begin(), f.second.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const uint64_t node_at = position_of_node(doc, f.first);
    NodeOrphans& of_node = orphans[f.first];
    for (const auto& [at, page] : f.second) (older_than(doc, at, node_at) ? of_node.older : of_node.same).push_back(page);
    if (!of_node.older.empty()) of_node.earlier_kids = earlier_kids(doc, f.first, node_at);
  }
  return orphans;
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

#include "pages.h"

#include <algorithm>
#include <unordered_set>

namespace quorvel {

namespace {

// Deeper trees are loops or damage; real ones are a few levels deep.
constexpr int kMaxTreeDepth = 64;

class Survey {
 public:
  explicit Survey(Document& doc) : doc_(doc) {}

  // Leaves under the node or page ref names, as the copy will list them.
  int64_t leaves(const Token& ref, int depth, uint32_t parent = 0) {
    Object obj;
    if (depth > kMaxTreeDepth || !names_an_object(doc_, ref) ||
        !doc_.load(static_cast<uint32_t>(ref.num), ref.gen, obj) || obj.value[0].kind != Tok::DictOpen) {
      if (ref.kind == Tok::Ref && ref.num > 0 && ref.num <= kMaxObjectNumber)
        missing_.insert(missing_key(parent, ref));
      dangling_ = true;
      return 0;
    }
    const auto& v = obj.value;
    size_t kids = dict_find(v, "Kids");
    size_t type = dict_find(v, "Type");
    if (kids == npos || (type != npos && !is_name(v[type], "Pages"))) return 1;
    const uint32_t num = static_cast<uint32_t>(ref.num);
    if (!inside_.insert(num).second) {
      loops_.insert(loop_key(parent, num));
      dangling_ = true;
      return 0;
    }
    int64_t total = 0;
    if (v[kids].kind == Tok::ArrayOpen) {
      for (size_t i = kids + 1, end = skip_value(v, kids) - 1; i < end; i = skip_value(v, i)) {
        if (v[i].kind == Tok::Ref) total += leaves(v[i], depth + 1, num);
        else dangling_ = true;
      }
    }
    inside_.erase(num);
    counts_[num] = total;
    if (int_at(v, dict_find(v, "Count"), -1) != total) dangling_ = true;
    return total;
  }

  // Whether some kid names nothing or some count is wrong.
  bool dangling() const { return dangling_; }
  std::unordered_map<uint32_t, int64_t>& counts() { return counts_; }
  std::unordered_set<uint64_t>& loops() { return loops_; }
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>>& missing() { return missing_; }

 private:
  Document& doc_;
  std::unordered_set<uint32_t> inside_;
  std::unordered_map<uint32_t, int64_t> counts_;
  std::unordered_set<uint64_t> loops_;
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> missing_;
  bool dangling_ = false;
};

}  // namespace

bool names_an_object(Document& doc, const Token& t) {
  return t.kind == Tok::Ref && t.num > 0 && t.num <= kMaxObjectNumber &&
         doc.exists(static_cast<uint32_t>(t.num), t.gen);
}

namespace {

std::vector<Token> pages_in_file_order(Document& doc) {
  std::vector<std::pair<uint64_t, uint32_t>> found;
  Object obj;
  for (uint32_t num = 1; num < doc.table_size(); ++num) {
    if (!doc.exists(num, doc.gen_of(num)) || !doc.load(num, doc.gen_of(num), obj)) continue;
    size_t type = dict_find(obj.value, "Type");
    if (type != npos && is_name(obj.value[type], "Page")) found.emplace_back(doc.position_of(num), num);
  }
  std::sort(found.begin(), found.end());
  std::vector<Token> refs;
  for (const auto& f : found) refs.push_back(Token{Tok::Ref, "", f.second, doc.gen_of(f.second)});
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
  Survey survey(doc);
  const int64_t leaves = usable ? survey.leaves(catalog.value[pages], 0) : 0;
  if (survey.dangling()) tree.counts.swap(survey.counts());
  tree.loops.swap(survey.loops());
  tree.missing.swap(survey.missing());
  if (leaves == 0) tree.rebuilt = pages_in_file_order(doc);
  tree.rebuild = (pages != npos && !usable) || !tree.rebuilt.empty();
  return tree;
}

}  // namespace quorvel

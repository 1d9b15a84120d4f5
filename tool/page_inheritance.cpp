// What a page inherits from the nodes above it, found once per node.
#include "page_inheritance.h"

#include "pages.h"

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

std::vector<size_t> PageInheritance::carry_inherited(std::vector<Token>& page, const Token& node) {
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

Token PageInheritance::parent_of(const std::vector<Token>& page, uint32_t num) {
  const uint32_t in_place = tree_.in_place_parent(num);
  if (in_place) return Token{Tok::Ref, "", in_place, 0};
  const size_t parent = dict_find(page, "Parent");
  if (parent != npos && page[parent].kind == Tok::Ref && is_node(page[parent])) return page[parent];
  if (listers_.empty()) find_listers();
  auto it = listers_.find(num);
  return it == listers_.end() ? Token{Tok::Ref, "", 0, 0} : it->second;
}

// Known once per object: the pages of a rebuilt tree mostly name the same
// few nodes, which may be big.
bool PageInheritance::is_node(const Token& ref) {
  const uint64_t key = ref.num > 0 && ref.num <= kMaxObjectNumber ? uint64_t(ref.num) << 32 | ref.gen : 0;
  auto known = known_nodes_.find(key);
  if (key && known != known_nodes_.end()) return known->second;
  Object obj;
  const bool node = names_an_object(doc_, ref) && load_ref(doc_, ref, obj) && is_node_object(doc_, obj.value);
  if (key) known_nodes_.emplace(key, node);
  return node;
}

// Which node lists each object in its /Kids, the last one read winning.
void PageInheritance::find_listers() {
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
const std::vector<Token>& PageInheritance::inherited_from(uint32_t num, uint32_t gen) {
  if (is_in_place_node(num)) return inherited_in_place(num);
  std::vector<std::pair<uint32_t, Object>> chain;  // from num upward, each not yet known
  std::unordered_set<uint32_t> seen;
  Token at{Tok::Ref, "", num, gen};
  while (at.num > 0 && !inherited_.count(static_cast<uint32_t>(at.num)) && seen.insert(static_cast<uint32_t>(at.num)).second) {
    Object node;
    if (!names_an_object(doc_, at) || !load_ref(doc_, at, node) || node.value[0].kind != Tok::DictOpen) break;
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
const std::vector<Token>& PageInheritance::inherited_in_place(uint32_t num) {
  auto known = inherited_.find(num);
  if (known != inherited_.end()) return known->second;
  // A kid of the node leading back to its container is a loop.
  if (!inheriting_.insert(num).second) return kNone;
  const uint32_t container = tree_.container_of(num);
  const std::vector<Token>& above =
      container ? inherited_from(container, is_in_place_node(container) ? 0 : doc_.gen_of(container)) : kNone;
  const Object* node = node_value_(num, 0);
  std::vector<Token> entries = node ? inheritable_entries(node->value, above) : above;
  if (node && node->holder) kept_alive_.push_back(node->holder);
  if (node && node->decrypted) kept_alive_.push_back(node->decrypted);
  inheriting_.erase(num);
  return inherited_[num] = std::move(entries);
}

// Whether the node or one above it gives its pages a /MediaBox, found as
// the page would inherit it, however deep the tree.
bool PageInheritance::inherits_media_box(std::pair<uint32_t, uint32_t> node) {
  return dict_find_in_pairs(inherited_from(node.first, node.second), "MediaBox") != npos;
}

}  // namespace quorvel

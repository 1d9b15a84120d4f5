// The tests that tell pages from nodes of the page tree.
#include "pages.h"

namespace quorvel {

namespace {

// Whether a key starting with c may be one page_keys reads: most keys
// differ from all of them in their first byte, or its #xx spelling.
bool may_be_page_key(char c) {
  switch (c) {
    case 'T': case 'K': case 'C': case 'P': case 'M': case '#': return true;
    default: return false;
  }
}

}  // namespace

PageKeys page_keys(const std::vector<Token>& v) {
  PageKeys keys;
  if (v.empty() || v[0].kind != Tok::DictOpen) return keys;
  struct Slot {
    const char* name;
    size_t* at;
  };
  const Slot slots[] = {{"Type", &keys.type},         {"Kids", &keys.kids},   {"Count", &keys.count},
                        {"Contents", &keys.contents}, {"Pages", &keys.pages}, {"MediaBox", &keys.media_box}};
  for (const DictEntry& e : DictEntries(v)) {
    const Token& key = v[e.key()];
    if (key.kind != Tok::Name || key.text.size() < 2 || !may_be_page_key(key.text[1])) continue;
    const bool escaped = key.text.find('#') != std::string_view::npos;
    for (const Slot& slot : slots)
      if (*slot.at == npos && (escaped ? is_name(key, slot.name) : key.text.substr(1) == slot.name)) {
        *slot.at = e.value();
        break;
      }
  }
  keys.typed_page = keys.type != npos && is_name(v[keys.type], "Page");
  keys.typed_node = keys.type != npos && !keys.typed_page && is_name(v[keys.type], "Pages");
  keys.kids_by_reference = keys.kids != npos && v[keys.kids].kind == Tok::Ref;
  keys.kids_listed = lists_kids_at(v, keys.kids);
  keys.pages_in_place = keys.pages != npos && v[keys.pages].kind == Tok::DictOpen;
  // Anything else under /Kids, a dictionary say, lists no kids: it is
  // written as it stands.
  if (keys.typed_node && keys.kids != npos && (keys.kids_by_reference || v[keys.kids].kind == Tok::ArrayOpen))
    keys.kid_items = {keys.kids, skip_value(v, keys.kids)};
  keys.content_items = array_at(v, keys.contents);
  return keys;
}

PageKeys page_keys_if_typed_page(const std::vector<Token>& v) {
  const size_t type = dict_find(v, "Type");
  return type != npos && is_name(v[type], "Page") ? page_keys(v) : PageKeys{};
}

// As PageKeys::page() says, from two keys alone: this is asked of pages
// one by one, where reading all their keys would cost more.
bool is_page(const std::vector<Token>& v, Document* doc) {
  const size_t type = dict_find(v, "Type");
  if (type == npos || !is_name(v[type], "Page")) return false;
  const size_t kids = dict_find(v, "Kids");
  return doc ? !lists_kids_at(*doc, v, kids) : !lists_kids_at(v, kids);
}

bool lists_kids_at(const std::vector<Token>& v, size_t kids) {
  if (kids == npos) return false;
  if (v[kids].kind == Tok::Ref) return true;
  return v[kids].kind == Tok::ArrayOpen && kids + 1 < v.size() && v[kids + 1].kind != Tok::ArrayClose;
}

bool lists_kids_at(Document& doc, const std::vector<Token>& v, size_t kids) {
  if (kids == npos || v[kids].kind != Tok::Ref) return lists_kids_at(v, kids);
  Object array;
  return array_object(doc, v[kids], array) && lists_kids_at(array.value, 0);
}

bool is_node_shape(const std::vector<Token>& v, size_t dict, size_t kids, bool kids_listed) {
  if (kids == npos) return false;
  if (kids_listed) return true;
  const size_t type = dict_find(v, "Type", dict);
  if (type != npos && is_name(v[type], "Pages")) return true;
  return (type == npos || !is_name(v[type], "Page")) && dict_find(v, "Contents", dict) == npos;
}

bool is_node_object(Document& doc, const std::vector<Token>& v) {
  if (v.empty() || v[0].kind != Tok::DictOpen) return false;
  const size_t kids = dict_find(v, "Kids");
  return is_node_shape(v, 0, kids, lists_kids_at(doc, v, kids));
}

std::pair<size_t, size_t> kids_of_page_tree_node(const std::vector<Token>& v) { return page_keys(v).kid_items; }

std::pair<size_t, size_t> array_at(const std::vector<Token>& v, size_t i) {
  if (i == npos || v[i].kind != Tok::ArrayOpen) return {0, 0};
  return {i, skip_value(v, i)};
}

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
  if (i >= v.size() || v[i].kind != Tok::DictOpen || is_direct_node(v, i)) return false;
  size_t type = dict_find(v, "Type", i);
  return type == npos ? is_page_or_node(v, i) : is_name(v[type], "Page");
}

bool is_direct_node(const std::vector<Token>& v, size_t i) {
  if (i >= v.size() || v[i].kind != Tok::DictOpen) return false;
  const size_t kids = dict_find(v, "Kids", i);
  return is_node_shape(v, i, kids, lists_kids_at(v, kids));
}

bool array_object(Document& doc, const Token& ref, Object& array) {
  return names_an_object(doc, ref) && doc.load(static_cast<uint32_t>(ref.num), ref.gen, array) &&
         array.value[0].kind == Tok::ArrayOpen;
}

bool load_ref(Document& doc, const Token& ref, Object& obj) {
  if (ref.num < 0 || ref.num > kMaxObjectNumber) return false;
  return doc.load(static_cast<uint32_t>(ref.num), ref.gen, obj);
}

bool names_an_object(Document& doc, const Token& t) {
  return t.kind == Tok::Ref && t.num > 0 && t.num <= kMaxObjectNumber &&
         doc.reaches(static_cast<uint32_t>(t.num), t.gen);
}

}  // namespace quorvel

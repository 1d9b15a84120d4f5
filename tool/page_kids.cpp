// Reads a kid of the page tree when first met and says what it is.
#include "page_kids.h"

#include "pages.h"

namespace quorvel {

Meeting KidReader::meet(const Token& ref, uint32_t parent) {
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
  if (!is_node_object(doc_, v)) {
    // Listed as a kid, a dictionary that lists no kids is a page, typed
    // /Pages without /Kids or not; only the root may be a node that lost
    // its kids.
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

bool KidReader::names_page_or_node(const Token& ref, uint32_t parent) {
  if (!well_formed(ref)) return false;
  auto known = found_.met.find(key_of(ref));
  if (known != found_.met.end()) return known->second == Met::Page || known->second == Met::Node;
  Object obj;
  return names_an_object(doc_, ref) && doc_.load(static_cast<uint32_t>(ref.num), ref.gen, obj) &&
         obj.value[0].kind == Tok::DictOpen && is_page_or_node(obj.value) && !(parent && is_catalog(doc_, ref.num));
}

bool KidReader::lost_to_damage(const Token& ref, uint32_t parent, bool named, bool loaded, const Object& obj) {
  if (parent == 0 || !well_formed(ref)) return false;
  if (!named || !loaded) return true;
  return cut_short_ && doc_.position_of(static_cast<uint32_t>(ref.num)) == doc_.last_definition_at() &&
         !is_page_or_node(obj.value);
}

}  // namespace quorvel

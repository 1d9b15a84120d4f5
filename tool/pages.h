// What the pages and nodes of the page tree look like: the tests that
// tell a page from a node, whether written as objects or in place.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "document.h"

namespace quorvel {

// Where the keys that tell a page from a node, and that the copy edits on
// them, stand in a dictionary: found in one walk over its entries, the
// first of a repeated key counting. npos where absent.
struct PageKeys {
  size_t type = npos, kids = npos, count = npos, contents = npos, pages = npos, media_box = npos;
  bool typed_page = false;  // /Type /Page
  bool typed_node = false;  // /Type /Pages
  bool kids_by_reference = false;
  // Whether /Kids lists any kid (see lists_kids_at); a reference counts
  // until the document says what it names.
  bool kids_listed = false;
  bool pages_in_place = false;  // /Pages written as a dictionary
  // A /Pages node's /Kids, an array or a reference, as a token range.
  std::pair<size_t, size_t> kid_items{0, 0};
  std::pair<size_t, size_t> content_items{0, 0};  // the /Contents array, if it is one

  // Whether the dictionary is a page: typed so, and listing no kids.
  bool page() const { return typed_page && !kids_listed; }
};
PageKeys page_keys(const std::vector<Token>& v);
// The same, read only when v is typed /Page: for an object the page tree
// does not name, of which only whether it is a page is asked, and which
// its /Type mostly answers at once.
PageKeys page_keys_if_typed_page(const std::vector<Token>& v);

// Whether a dictionary is a page: typed so, and listing no kids. With a
// document, a /Kids reference is asked what it names.
bool is_page(const std::vector<Token>& v, Document* doc = nullptr);

// Whether the /Kids value at v[kids] lists any kid: an array holding
// something, or a reference, which may name one. /Kids [] or null, a
// number or a dictionary lists none, and neither does a missing /Kids
// (kids npos).
bool lists_kids_at(const std::vector<Token>& v, size_t kids);
// The same, where the document says what a reference names: an array
// object holding something.
bool lists_kids_at(Document& doc, const std::vector<Token>& v, size_t kids);

// Whether the dictionary at v[dict], with /Kids at kids, is a node of
// pages by its shape; kids_listed says whether that /Kids lists any kid.
// One that lists kids is a node whatever its /Type says: one byte changed
// turns /Pages into /Page. One whose /Kids lists none is an empty node when
// typed /Pages, or when neither typed a page nor holding /Contents, which
// only pages hold; else it is a page, as readers show a page with /Kids []
// or /Kids null. Every test of node or page goes through here.
bool is_node_shape(const std::vector<Token>& v, size_t dict, size_t kids, bool kids_listed);
// The same for a dictionary that is an object, its /Kids reference asked
// what it names.
bool is_node_object(Document& doc, const std::vector<Token>& v);

// The /Kids array of a /Pages node, as a token range; empty elsewhere.
std::pair<size_t, size_t> kids_of_page_tree_node(const std::vector<Token>& v);

// The array at v[i], as a token range; empty when v[i] is none.
std::pair<size_t, size_t> array_at(const std::vector<Token>& v, size_t i);

// Whether a dictionary is a page or a node of the page tree: typed so, or
// with a key that only those hold.
bool is_page_or_node(const std::vector<Token>& v, size_t dict = 0);

// Whether the value at i of a node's /Kids is a page written in place
// rather than referred to; the copy makes it an object of its own.
bool is_direct_page(const std::vector<Token>& v, size_t i);

// Whether the value at i is a node of pages written in place: a dictionary
// of the shape of a node (see is_node_shape).
bool is_direct_node(const std::vector<Token>& v, size_t i);

// Whether ref names an array object, which array then holds: some writers
// give a node's /Kids so.
bool array_object(Document& doc, const Token& ref, Object& array);

// The object ref names, loaded; false where its number is none an object
// can have.
bool load_ref(Document& doc, const Token& ref, Object& obj);

// Whether a value names an object the document holds.
bool names_an_object(Document& doc, const Token& t);

}  // namespace quorvel

// The catalog the copy makes: the trailer's /Root written in place, or one
// naming the top of the page tree found in the file.
#include "new_catalog.h"

#include "stray_pages.h"

namespace quorvel {

// The trailer's /Root written in place is the catalog, pages or none; one
// without /Pages is given the top of the page tree found in the file.
Object NewCatalog::make_catalog() {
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

void NewCatalog::tell_of_new_catalog(const Object& catalog) {
  size_t pages = dict_find(catalog.value, "Pages");
  if (catalog_in_place_)
    return report_.warn("the trailer's /Root is a dictionary rather than a reference; written as the catalog");
  report_.warn(pages == npos ? "no document catalog; a new one made for the pages found in the file"
                                   : "no document catalog; a new one made for the page tree at object " +
                                         std::to_string(catalog.value[pages].num));
}

}  // namespace quorvel

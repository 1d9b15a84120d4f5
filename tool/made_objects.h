// The objects a copy makes rather than copies: a catalog where the file has
// none, a page tree where the catalog names no usable one, empty pages for
// those damage took, the trailer's /Info written in place, and the
// trailer's entries.
#pragma once

#include <cstdint>
#include <string>

#include "copy_parts.h"

namespace quorvel {

class MadeObjects {
 public:
  explicit MadeObjects(CopyParts& copy) : copy_(copy) {}

  // The new number of the trailer's /Info, 0 for none: one written in
  // the trailer itself is planned as an object of its own.
  uint32_t plan_info();
  // The catalog names no usable page tree: a new one holds the pages found
  // in the file, and the catalog and pages point to it.
  void plan_new_page_tree();
  // The trailer's entries besides those the copy makes, as their text.
  void write_other_trailer_entries();

  void write_new_catalog(uint32_t new_num);
  void write_new_page_tree(uint32_t new_num);
  void write_info_in_place(uint32_t new_num);
  void write_empty_page(uint32_t new_num, const Job& job);

  // The trailer's entries after /Size, as XrefOutput takes them.
  std::string trailer_entries(uint32_t info, const std::string& encrypt_entry) const;

 private:
  CopyParts& copy_;
  std::string other_entries_;
};

}  // namespace quorvel

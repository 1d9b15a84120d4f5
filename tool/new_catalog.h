// The catalog the copy makes where the file has none that it can use.
#pragma once

#include <string>

#include "document.h"
#include "report.h"

namespace quorvel {

class NewCatalog {
 public:
  NewCatalog(Document& doc, Report& report) : doc_(doc), report_(report) {}

  // No catalog anywhere: a new one holds the top of the page tree found in
  // the file, or, without one, no /Pages, so that the pages found in the
  // file make a new tree.
  Object make_catalog();
  const Object& made_catalog() const { return new_catalog_; }
  void tell_of_new_catalog(const Object& catalog);
  // Whether the copy made the catalog from the trailer's /Root dictionary.
  bool catalog_in_place() const { return catalog_in_place_; }

 private:
  Document& doc_;
  Report& report_;
  std::string new_catalog_text_;  // new_catalog_'s tokens point here
  Object new_catalog_;
  bool catalog_in_place_ = false;  // new_catalog_ is the trailer's /Root dictionary
};

}  // namespace quorvel

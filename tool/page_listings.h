// Pages the page tree lists more than once: each listing after the first
// is a copy of its own that shares the page's values, the page loaded once
// for them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document.h"
#include "report.h"

namespace quorvel {

// A page listed in the tree, typed /Page where it lacks the type.
using TypeListedPage = std::function<void(uint32_t num, Object& page)>;

class PageListings {
 public:
  PageListings(Document& doc, Report& report, TypeListedPage type_page)
      : doc_(doc), report_(report), type_page_(std::move(type_page)) {}

  // Whether ref is listed in some node's /Kids for the first time; it is
  // counted listed from then on.
  bool first_listing(const Token& ref);
  // A page listed more than once, loaded once; null when num is no page.
  const Object* duplicated_page(uint32_t num, uint32_t gen);
  bool is_duplicated(uint32_t num) const { return duplicated_pages_.count(num) > 0; }
  // What a page listed more than once was loaded as, page or not; null
  // when it was not.
  const Object* listed_page(uint32_t num) const;
  // Object num as the copy takes it: a page listed more than once as it
  // was loaded for its listings, else as the document holds it.
  bool load_for_copy(uint32_t num, uint32_t gen, Object& obj);

  // Whether key is one the format defines for pages.
  static bool is_page_key(const Token& key);
  void tell_of_left_keys(uint32_t page, size_t left);

 private:
  Document& doc_;
  Report& report_;
  TypeListedPage type_page_;
  std::unordered_map<uint32_t, Object> duplicated_pages_;  // empty value: not a page
  std::unordered_set<uint32_t> told_left_keys_;
  std::vector<bool> listed_kids_;  // by object number: listed in some node's /Kids
};

}  // namespace quorvel

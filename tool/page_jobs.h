// The objects of the copy that the page edits make out of parts of others:
// pages and nodes written in place in /Kids, made objects of their own;
// values shared by a page's listings or by the pages of a node; further
// listings of a page listed more than once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "contents.h"
#include "copy_parts.h"

namespace quorvel {

class PageJobs {
 public:
  PageJobs(CopyParts& copy, ContentWatch& contents) : copy_(copy), contents_(contents) {}

  void write_hoisted_kid(uint32_t new_num, const Job& job, Object& page);
  void write_in_place_node(uint32_t new_num, const Job& job, Object& obj);
  void write_shared_value(uint32_t new_num, const Job& job, Object& obj);
  void write_inherited_value(uint32_t new_num, const Job& job, Object& obj);
  // A further listing of a page listed many times, written as the first
  // further listing was; false when none was yet.
  bool write_known_listing_copy(uint32_t new_num, const Job& job);

  // The page v listed more than once, its values written once in all, as
  // objects its listings share; copy: a further listing of it.
  void append_page_sharing_values(std::pair<uint32_t, uint32_t> page, const std::vector<Token>& v, bool copy);
  // The text just made of a further listing of page, for the others.
  void keep_listing_text(uint32_t page) { copy_texts_[page] = copy_.text(); }
  // The entries a page shares with the other pages of node.
  void append_shared_inherited(const Token& node, const std::vector<size_t>& shared);
  // The new number of a node of the tree, an object or written in place;
  // given now when it has none yet.
  uint32_t number_of_node(uint32_t node);

 private:
  CopyParts& copy_;
  ContentWatch& contents_;
  std::unordered_map<uint32_t, std::string> copy_texts_;  // by page: the text of its further listings
};

}  // namespace quorvel

// The pages the copy loses or keeps only as empty pages: told as they are
// met, tallied, and summed up once the copy is written; and the empty
// page's text, sized as the pages beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document.h"
#include "page_survey.h"
#include "report.h"

namespace quorvel {

class PageLosses {
 public:
  PageLosses(Document& doc, Report& report, const PageTree& tree) : doc_(doc), report_(report), tree_(tree) {}

  // An entry of some node's /Kids left out, told where it stood.
  void drop_kid() { ++dropped_kids_; }
  // A further listing of node left out with the pages under it.
  void repeat_node(uint32_t node, int64_t pages);
  // A kid that damage took, kept as an empty page under the node named so.
  void tell_of_empty_page(const std::string& node_name, const Token& ref);
  // The empty page's text, under the node numbered parent in the copy;
  // inherits_media_box: the node or one above it gives its pages a size.
  std::string empty_page(uint32_t parent, std::pair<uint32_t, uint32_t> node, bool inherits_media_box);
  // The last page's own /MediaBox, which an empty page without an inherited
  // one takes: pages of a document mostly share their size. box: where
  // the page v's /MediaBox stands, npos for none.
  void note_media_box(const std::vector<Token>& v, size_t box);

  // Once the copy, with pages in all, is written.
  void report_lost_pages(size_t pages);
  void sum_up(size_t pages);

 private:
  void note_media_box_of_a_kid(std::pair<uint32_t, uint32_t> node);

  Document& doc_;
  Report& report_;
  const PageTree& tree_;
  size_t dropped_kids_ = 0;
  size_t repeated_listings_ = 0;  // of those, further listings of a node
  size_t repeated_pages_ = 0;     // the pages under those
  uint32_t repeated_node_ = 0;    // the first node listed again
  size_t empty_pages_written_ = 0;
  size_t unreadable_pages_ = 0;  // of those, pages whose object the file holds but damaged
  std::string last_media_box_;
};

}  // namespace quorvel

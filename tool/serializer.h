// Turns an object's tokens into the text of the copy: each reference under
// its new number, and the items of a node's /Kids or a page's /Contents as
// the page edits decide them, once for each such array, before its first
// item is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document.h"
#include "numbering.h"
#include "page_edits.h"
#include "report.h"

namespace quorvel {

class Serializer {
 public:
  Serializer(Report& report, Numbering& numbers, PageEdits& pages) : report_(report), numbers_(numbers), pages_(pages) {}

  // The text so far, which the writer may add to or take.
  std::string& text() { return text_; }

  // Starts the text of input object num, whose tokens are v, to be written
  // with edits.
  void start_object(uint32_t num, uint32_t gen, const std::vector<Token>& v, const ObjectEdits& edits);
  // Starts the text of an object made here rather than copied, which holds
  // no page-tree entries or contents of its own. Warnings name the object
  // num stands for, or else what (the last one given, when none is).
  void start_made_object(const char* what = nullptr, uint32_t num = 0);
  // Starts the text of the value at v[value] of page, which its listings
  // share.
  void start_shared_value(uint32_t page, const std::vector<Token>& v, size_t value);
  // Starts the text of page, written in place in node's /Kids.
  void start_hoisted_page(uint32_t node, const std::vector<Token>& page);
  // The catalog just started, whose /Pages, when written in place, is
  // written as a reference to it made an object of its own.
  void hoist_pages_of_catalog(const std::vector<Token>& catalog);

  // Tokens [from, to) of v. Tokens need a space between them only where
  // both touching ends are regular characters, or after the empty name
  // "/"; everything else delimits itself.
  void append(const std::vector<Token>& v, size_t from, size_t to);
  // The dictionary v with key's entry replaced by entry.
  void append_replacing(const std::vector<Token>& v, std::string_view key, const std::string& entry);
  // The entries of the dictionary v whose key keep(key) takes, without the
  // dictionary's brackets.
  template <class Keep>
  void append_entries(const std::vector<Token>& v, Keep keep) {
    for (const DictEntry& e : DictEntries(v))
      if (keep(v[e.key()])) append(v, e.key(), e.end());
  }
  // The new number of a kid of the object last started.
  uint32_t number_kid(const Token& ref) { return pages_.number_kid(numbers_, ref, current_, current_gen_); }

 private:
  // The edit of the item at i, once its array's edits are known.
  const ItemEdit* edit_at(const std::vector<Token>& v, size_t i);
  // Writes the item at i as edit says; the index of its last token.
  size_t apply(const std::vector<Token>& v, size_t i, const ItemEdit& edit);
  void tell_of_null_reference(const Token& ref);
  void put_back_pages(const std::vector<Token>& pages, bool in_place);
  void put(std::string_view s);
  void put_reference(uint32_t n) { put(std::to_string(n) + " 0 R"); }

  Report& report_;
  Numbering& numbers_;
  PageEdits& pages_;
  std::string text_;
  std::pair<size_t, size_t> kids_{0, 0};
  std::vector<size_t> kid_items_, content_items_;
  size_t contents_at_ = npos;  // where the /Contents array being written opens
  std::vector<ItemEdit> edits_;  // of the array opened last, in order
  size_t next_edit_ = 0;
  size_t count_at_ = npos;
  int64_t count_ = 0;  // what the value at count_at_ gives way to
  bool restoring_ = false;  // some pages go back under the node being written
  size_t catalog_pages_at_ = npos;  // the catalog's /Pages written in place
  uint32_t current_ = 0;
  uint32_t current_gen_ = 0;
  const char* made_ = "the catalog";  // what a made object stands for, in warnings
  // The last reference written outside /Kids, and how: it stays numbered so.
  std::pair<int64_t, uint32_t> last_ref_{-1, 0};
  std::string last_ref_text_;
};

}  // namespace quorvel

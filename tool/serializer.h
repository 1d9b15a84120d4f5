// Turns an object's tokens into the text of the copy: each reference under
// its new number, and the items of a node's /Kids or a page's /Contents as
// the page edits decided them before the object's first token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "item_edits.h"
#include "numbering.h"
#include "report.h"

namespace quorvel {

class Serializer {
 public:
  Serializer(Report& report, Numbering& numbers, TreeNumbering& tree) : report_(report), numbers_(numbers), tree_(tree) {}

  // The text so far, which the writer may add to or take.
  std::string& text() { return text_; }

  // Starts the text of input object num, to be written with edits.
  void start_object(uint32_t num, uint32_t gen, ObjectEdits edits);
  // Starts the text of an object made here rather than copied, with the
  // edits of what it holds of a page (its /Contents) or of a catalog (its
  // /Pages), none by default. Warnings name the object num stands for, or
  // else what (the last one given, when none is).
  void start_made_object(const char* what = nullptr, uint32_t num = 0, ObjectEdits edits = {});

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
  uint32_t number_kid(const Token& ref) { return tree_.number_kid(ref, current_, current_gen_); }

 private:
  // The edit of the item at i; null when it is written as it stands.
  const ItemEdit* edit_at(size_t i);
  // Writes the item at i as edit says; the index of its last token.
  size_t apply(const std::vector<Token>& v, size_t i, const ItemEdit& edit);
  void tell_of_null_reference(const Token& ref);
  void put_back_pages(const std::vector<Token>& pages, PutBackAt where);
  void put(std::string_view s);
  void put_reference(uint32_t n) { put(std::to_string(n) + " 0 R"); }

  Report& report_;
  Numbering& numbers_;
  TreeNumbering& tree_;
  std::string text_;
  ObjectEdits edits_;
  size_t next_edit_ = 0;
  uint32_t current_ = 0;
  uint32_t current_gen_ = 0;
  const char* made_ = "the catalog";  // what a made object stands for, in warnings
  // The last reference written outside /Kids, and how: it stays numbered so.
  std::pair<int64_t, uint32_t> last_ref_{-1, 0};
  std::string last_ref_text_;
};

}  // namespace quorvel

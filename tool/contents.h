// Content streams (of pages, forms, patterns and glyphs) whose filters
// break off: the copy keeps the part before the damage, as whole operators;
// and the watch over which objects are content, checked within a budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "object.h"
#include "report.h"

namespace quorvel {

// Where the last whole operator of content ends, such that everything
// before lexes as whole tokens, no string, array, dictionary or inline
// image left open; 0 when no operator is whole. An unknown operator
// outside BX ... EX, or a token that makes no sense there, ends the
// readable part: past the damage, decoders often yield garbage first.
size_t end_of_whole_operators(std::string_view content);

struct ContentCheck {
  bool damaged = false;  // the stream's filters break off before its end
  // A stream of the file's structure (a cross-reference or object stream)
  // named as content: the copy writes an empty stream in its place.
  bool structural = false;
  size_t kept = 0;       // bytes of decoded content kept
  size_t sure = 0;       // of those, how many surely decoded before the damage (see decode_readable)
  size_t decoded = 0;    // bytes decoded to check the stream, whole or not
  std::string data;      // those bytes, Flate-compressed
};

// What a stream of the file's structure, by its dictionary, is: "a
// cross-reference stream", "an object stream"; empty for any other stream.
std::string_view structural_stream(const std::vector<Token>& dict);

// Checks a content stream; a damaged one gets its readable part, cut back
// to the last whole operator. A stream with a filter not decoded here, or
// that decodes to more than limit, counts as whole: it stays as stored.
ContentCheck check_content(const Object& stream, size_t limit);

// Which objects of the copy are content, as pages and glyph procedures name
// them, and the check of those within a budget of decoding.
class ContentWatch {
 public:
  // checks_all: every content stream is decoded, not only where the file
  // shows damage (shows_damage says, when asked).
  ContentWatch(Report& report, bool checks_all, uint64_t file_size)
      : report_(report),
        checks_all_(checks_all),
        budget_(kContentBudget + kContentBudgetPerByte * file_size) {}

  // The objects a page's /Contents names, or a Type 3 font's /CharProcs:
  // content streams, or arrays and dictionaries of them.
  void note_contents(const std::vector<Token>& v, std::string_view key);
  // What input object num names as content, when it lists content itself
  // or is a Type 3 font.
  void note_glyphs(uint32_t num, const Object& obj);
  // The stream num as the copy keeps it, damaged or not; the damage told.
  ContentCheck check_if_content(uint32_t num, const Object& obj, bool shows_damage);
  // Once the copy is written: the streams cut back, in plain words.
  void sum_up() const;

 private:
  bool is_content(uint32_t num, const std::vector<Token>& v) const;
  ContentCheck instead_of_structure(uint32_t num, std::string_view what);
  static std::string unsure_end(const ContentCheck& content);

  // Content is checked up to a size, beyond which it is stored as it is:
  // the check holds the content and its new compression in memory. A file
  // of many streams that each inflate to that size stops being checked
  // once a budget proportional to its size is spent.
  static constexpr size_t kMaxContent = size_t(16) << 20;
  static constexpr uint64_t kContentBudget = uint64_t(256) << 20, kContentBudgetPerByte = 64;

  Report& report_;
  const bool checks_all_;
  uint64_t budget_;
  std::unordered_set<uint32_t> contents_;  // input objects named as content streams, or lists of them
  size_t cut_ = 0;                         // content streams cut back to their readable part
};

}  // namespace quorvel

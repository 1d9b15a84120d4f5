// Cuts a buffer into tokens; with a Mends to count into, reads a string
// whose "(" never closes as a reader would rather than to the buffer's end.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "mends.h"
#include "string_ends.h"
#include "tokens.h"

namespace quorvel {

class Lexer {
 public:
  // ends, when given, answers where literal strings end (see StringEnds).
  explicit Lexer(std::string_view data, size_t pos = 0, StringEnds* ends = nullptr)
      : data_(data), pos_(pos), ends_(ends) {}
  Token next();
  size_t pos() const { return pos_; }
  void seek(size_t pos) { pos_ = pos; }
  std::string_view data() const { return data_; }
  // From here on a string whose "(" never closes, or closes only past the
  // end of its object, is mended and counted in mends; without, it runs on
  // as far as its parentheses say, which a scan of the file needs.
  void mend_into(Mends* mends) { mends_ = mends; }
  // Where the structure around the data is known, an "endobj" inside a
  // string that closes ends an object only where ends_object says so of
  // the "endobj" at that offset of the file (the data's first byte being at
  // origin): a valid string may hold "endobj 9 0 obj". Without, every
  // "endobj" followed by what starts an object or a table ends one.
  void confirm_object_ends(const std::function<bool(size_t)>* ends_object, size_t origin = 0) {
    ends_object_ = ends_object;
    origin_ = origin;
  }
  // Whether something read so far ran on to the end of the data: a string
  // that never closed in it, even where it was mended to end earlier. Read
  // through a window, that means the window was too small to tell.
  bool ran_to_end() const { return ran_to_end_ || pos_ >= data_.size(); }

 private:
  void skip_space_and_comments();
  Token literal_string();
  Token hex_string();
  // Whether the first byte from at on that is no white space starts a name.
  bool opens_a_name(size_t at) const;
  bool swallows_object_end(size_t start, size_t end) const;
  bool confirmed_object_end(size_t at) const { return !ends_object_ || (*ends_object_)(origin_ + at); }
  Token unbalanced_string(size_t start);
  // Where the first "endobj" from from on starts; npos when none does.
  size_t next_endobj(size_t from);
  Token regular_run();
  std::string_view from(size_t start) const { return data_.substr(start, pos_ - start); }

  std::string_view data_;
  size_t pos_;
  StringEnds* ends_;
  Mends* mends_ = nullptr;
  const std::function<bool(size_t)>* ends_object_ = nullptr;
  size_t origin_ = 0;
  bool ran_to_end_ = false;
  size_t endobj_from_ = std::string_view::npos;  // the last search for "endobj": from where
  size_t endobj_at_ = std::string_view::npos;    // and what it found
};

}  // namespace quorvel

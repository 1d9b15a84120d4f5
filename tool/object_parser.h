// Parsing the object that an "N G obj" at an offset of the file defines:
// its value and, for a stream, where its data starts and how long it really
// is, whatever its /Length says.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "byte_source.h"
#include "findings.h"
#include "object.h"
#include "object_source.h"
#include "syntax.h"

namespace quorvel {

class ObjectParser {
 public:
  // findings: told of the damaged syntax read in each object, and of what
  // was wrong with a stream's extent. objects: where an indirect /Length
  // is loaded from.
  ObjectParser(ByteSource& source, StringEnds& strings, Findings& findings, ObjectSource& objects)
      : source_(source), bytes_(source.bytes()), strings_(strings), findings_(findings), objects_(objects) {}

  // Which /Length a stream's extent trusts: a scan of the file, which
  // builds the table that an indirect one needs, takes direct ones only.
  enum class Lengths : bool { Followed, DirectOnly };
  // Parses the object defined at offset into out; false when none numbered
  // expected_num (any number when -1) is defined there. A stream's data is
  // found unless value_only; depth: references followed to get here.
  bool parse_at(size_t offset, int64_t expected_num, Object& out, int depth, bool value_only,
                Lengths lengths = Lengths::Followed);
  // From here on, an "endobj" inside a string that closes ends an object
  // only where ends_object says so of its offset (see Lexer).
  void confirm_object_ends(std::function<bool(size_t)> ends_object) { ends_object_ = std::move(ends_object); }

 private:
  enum class Parsed { Yes, No, RanOut };
  struct How {
    int depth;
    bool value_only;
    Lengths lengths;
  };
  // Parses the object at start in text, whose first byte is the file's
  // byte at origin; RanOut when text ended before the object did.
  Parsed parse_in(std::string_view text, size_t origin, size_t start, StringEnds* ends, int64_t expected_num,
                  Object& out, const How& how);
  // What was wrong with the extent, null when nothing was.
  const char* read_stream_extent(size_t after_keyword, Object& out, const How& how);
  // The /Length that a stream's dictionary declares; -1 when it declares
  // none that can be read.
  int64_t declared_length(const std::vector<Token>& dict, const How& how);
  const char* damaged_end_at(size_t end);
  bool object_header_at(size_t at);
  size_t cut_keyword_before(size_t end, size_t start);
  // Whether the Flate data of len bytes at start ends exactly there.
  bool ends_exactly(const std::vector<Token>& dict, size_t start, size_t len);

  ByteSource& source_;
  std::string_view bytes_;
  StringEnds& strings_;
  Findings& findings_;
  ObjectSource& objects_;
  ByteSource::Memo endstream_, endobj_;
  std::unordered_map<size_t, bool> ends_exactly_;  // by where the data starts
  std::function<bool(size_t)> ends_object_;
};

}  // namespace quorvel

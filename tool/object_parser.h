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
#include "object.h"
#include "syntax.h"

namespace quorvel {

class ObjectParser {
 public:
  // The /Length that a stream's dictionary declares, references followed
  // depth deep already; -1 when it declares none that can be read.
  using DeclaredLength = std::function<int64_t(const std::vector<Token>& dict, int depth)>;
  // Told of the damaged syntax read in object num, and how it was mended.
  using TellMends = std::function<void(uint32_t num, const Mends& mends)>;
  ObjectParser(ByteSource& source, StringEnds& strings, DeclaredLength declared_length, TellMends tell_mends)
      : source_(source),
        bytes_(source.bytes()),
        strings_(strings),
        declared_length_(std::move(declared_length)),
        tell_mends_(std::move(tell_mends)) {}

  // Parses the object defined at offset into out; false when none numbered
  // expected_num (any number when -1) is defined there. A stream's data is
  // found unless value_only.
  bool parse_at(size_t offset, int64_t expected_num, Object& out, int depth, bool value_only);

 private:
  enum class Parsed { Yes, No, RanOut };
  // Parses the object at start in text, whose first byte is the file's
  // byte at origin; RanOut when text ended before the object did.
  Parsed parse_in(std::string_view text, size_t origin, size_t start, StringEnds* ends, int64_t expected_num,
                  Object& out, int depth, bool value_only);
  void read_stream_extent(size_t after_keyword, Object& out, int depth);
  const char* damaged_end_at(size_t end);
  bool object_header_at(size_t at);
  size_t cut_keyword_before(size_t end, size_t start);
  // Whether the Flate data of len bytes at start ends exactly there.
  bool ends_exactly(const std::vector<Token>& dict, size_t start, size_t len);

  ByteSource& source_;
  std::string_view bytes_;
  StringEnds& strings_;
  DeclaredLength declared_length_;
  TellMends tell_mends_;
  ByteSource::Memo endstream_, endobj_;
  std::unordered_map<size_t, bool> ends_exactly_;  // by where the data starts
};

}  // namespace quorvel

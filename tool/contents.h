// Content streams (of pages, forms, patterns and glyphs) whose filters
// break off: the copy keeps the part before the damage, as whole operators.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "object.h"

namespace quorvel {

// Where the last whole operator of content ends, such that everything
// before lexes as whole tokens, no string, array, dictionary or inline
// image left open; 0 when no operator is whole. An unknown operator
// outside BX ... EX, or a token that makes no sense there, ends the
// readable part: past the damage, decoders often yield garbage first.
size_t end_of_whole_operators(std::string_view content);

struct ContentCheck {
  bool damaged = false;  // the stream's filters break off before its end
  size_t kept = 0;       // bytes of decoded content kept
  size_t decoded = 0;    // bytes decoded to check the stream, whole or not
  std::string data;      // those bytes, Flate-compressed
};

// Checks a content stream; a damaged one gets its readable part, cut back
// to the last whole operator. A stream with a filter not decoded here, or
// that decodes to more than limit, counts as whole: it stays as stored.
ContentCheck check_content(const Object& stream, size_t limit);

}  // namespace quorvel

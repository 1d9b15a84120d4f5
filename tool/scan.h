// Searching the raw bytes of a file, for repair and for streams whose
// declared length is wrong.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel {

// Where needle first occurs in hay[from, to); npos when it does not.
size_t find(std::string_view hay, std::string_view needle, size_t from, size_t to = std::string_view::npos);
// For "obj" at pos: where the "N G obj" header starts, or npos.
size_t object_header_start(std::string_view s, size_t pos);
// Whether an "N G obj" header lies wholly inside [from, to).
bool has_object_header(std::string_view s, size_t from, size_t to);

}  // namespace quorvel

// Where a PDF file's header starts and the version it gives; offsets in the
// file count from that start.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel {

struct Header {
  size_t base = 0;  // where the header starts
  int major = 1, minor = 4;
  bool found = true;
};

// The header, also when misspelt "%PDF1.4", "%PDF.1.4" or "%1.4"; without
// one, found is false and offsets count from the file's first byte.
Header read_header(std::string_view bytes);

}  // namespace quorvel

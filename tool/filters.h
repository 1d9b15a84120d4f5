// Stream filters: what the tool decodes itself (object streams and
// cross-reference streams), never the content it copies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"

namespace quorvel {

// Decodes a stream whose filters this program understands (none, or Flate
// with or without a predictor); false otherwise, with the reason in why.
// Never grows past limit.
bool decode_stream(const Object& stream, std::string& out, size_t limit, std::string* why = nullptr);

// Whether data is Flate data (by the stream dictionary) that ends exactly at
// its last byte, which tells a trailing "\r" of data from an end of line.
bool flate_ends_exactly(const std::vector<Token>& dict, std::string_view data);

}  // namespace quorvel

// Cross-reference output: where each object of the copy is, written as a
// classic table or as a compressed cross-reference stream, with the trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output.h"

namespace quorvel {

// Where each object of the copy is, as a cross-reference stream says it.
struct Place {
  uint8_t type = 0;  // 0 free, 1 at an offset, 2 inside an object stream
  uint64_t where = 0;
  uint32_t index = 0;
};

class XrefOutput {
 public:
  // The place of object num of the copy; room grows to at least reserve.
  Place& place(uint32_t num, size_t reserve) {
    if (places_.size() <= num) places_.resize(num + 1 > reserve ? num + 1 : reserve);
    return places_[num];
  }

  // Whether offsets allow a classic table, whose offsets have ten digits.
  bool fits_table() const;

  // entries: the trailer's entries after /Size, each after a space, and a
  // space after the last. A table lists objects 1 to objects.
  void write_table(Sink& out, size_t objects, const std::string& entries);
  // The stream is object self of the copy, the last one, and never encrypted.
  void write_stream(Sink& out, uint32_t self, const std::string& entries);

 private:
  std::vector<Place> places_;  // by new number
};

}  // namespace quorvel

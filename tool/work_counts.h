// Steps of the loops whose number a small hostile file could make grow far
// faster than the file, counted so that tests can tell the work stays in
// proportion to what the file holds.
#pragma once

#include <cstdint>

namespace quorvel {

struct WorkCounts {
  uint64_t trailer_keys_compared = 0;  // keys of trailers matched against those kept
  uint64_t members_compared = 0;       // object stream members looked at to find one by number
  uint64_t tokens_moved = 0;           // tokens moved to drop a dictionary's repeated keys
  // Bytes searched to tell where strings end: for "endobj", or for the
  // ")" of a string the index of string ends does not hold.
  uint64_t bytes_searched = 0;
};

// The counts of this process; tests reset them.
WorkCounts& work_counts();

}  // namespace quorvel

// Where rooms of the reader load the objects they need from: an indirect
// /Length, an object stream's own object, the values an /Encrypt
// dictionary names. Loading one may load another, so this is the one
// recursion of reading, and depth counts it.
#pragma once

#include <cstdint>

#include "object.h"

namespace quorvel {

class ObjectSource {
 public:
  // Loads object num gen, references followed depth deep already; false
  // when it does not exist, cannot be read or lies too deep. A stream's
  // data is found unless value_only.
  virtual bool load(uint32_t num, uint32_t gen, Object& out, int depth, bool value_only) = 0;

 protected:
  ~ObjectSource() = default;
};

}  // namespace quorvel

// What a written copy holds, in figures the command reports.
#pragma once

#include <cstddef>

namespace quorvel {

struct Summary {
  size_t objects = 0;
  size_t pages = 0;
  size_t repairs = 0;  // a rebuilt table counts one, each stream length one
};

}  // namespace quorvel

// The one set of work counts of the process.
#include "work_counts.h"

namespace quorvel {

WorkCounts& work_counts() {
  static WorkCounts counts;
  return counts;
}

}  // namespace quorvel

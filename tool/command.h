// The tool's command line, apart from the process's entry point, so that
// tests and the fuzzer can run it whole.
#pragma once

#include <vector>

#include "files.h"

namespace quorvel {

enum Exit {
  kOk = 0,
  kInternal = 1,
  kUsage = 2,
  kUnreadable = 3,
  kNotRepairable = 4,
  kEncrypted = 5,
  kUnwritable = 6,
};

// Runs "[--verbose] [--plain] INPUT output OUTPUT" and returns the exit status. lost
// tells that a copy was written without some of the input's content.
int run(const std::vector<FileName>& args, bool& lost);

}  // namespace quorvel

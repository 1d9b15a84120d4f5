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

// What a run left behind, for the line that tells a person at the desktop.
struct Outcome {
  // Set by the caller when a person at the desktop reads the output: the line
  // that says where the copy went then comes first, with what it lacks under it.
  bool tell_saved = false;
  FileName output;
  size_t pages = 0;
  bool lost = false;  // the copy was written without some of the input's content
  bool warned = false;  // warning or quorvel: lines were printed under the Saved line
};

// Runs "[--verbose] [--plain] INPUT output OUTPUT" and returns the exit status.
int run(const std::vector<FileName>& args, Outcome& outcome);
int run(const std::vector<FileName>& args, bool& lost);

}  // namespace quorvel

// The whole command over any input, through the file layer: it may refuse
// the input, but must never crash or call its own failure internal.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command.h"

namespace {

const std::string& work_dir() {
  static const std::string dir = [] {
    char name[] = "/tmp/quorvel-fuzz-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    return std::string(name);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = work_dir() + "/in.pdf", output = work_dir() + "/out.pdf";
  std::FILE* f = std::fopen(input.c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
  bool lost = false;
  int status = quorvel::run({input, "output", output}, lost);
  if (status != quorvel::kOk && status != quorvel::kNotRepairable && status != quorvel::kEncrypted) std::abort();
  if (status == quorvel::kOk && access(output.c_str(), R_OK) != 0) std::abort();
  std::remove(output.c_str());
  return 0;
}

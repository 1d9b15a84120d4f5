// quorvel INPUT output OUTPUT: writes a clean, repaired copy of a PDF file.
#include <cstdio>
#include <vector>

#include "command.h"

#if defined(_WIN32)
#include <windows.h>
#include <conio.h>
#endif

using namespace quorvel;

namespace {

#if defined(_WIN32)
// Started from the desktop, the tool has a console of its own that vanishes
// with it; keep a failure readable there, but never stall a script.
void wait_if_console_is_ours() {
  DWORD ids[2];
  if (GetConsoleProcessList(ids, 2) != 1) return;
  std::fputs("Press any key to close this window.\n", stderr);
  _getch();
}
#endif

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  std::vector<FileName> args(argv + 1, argv + argc);
  bool lost = false;
  int code = run(args, lost);
  // A copy that lost content is as worth reading about as a failure.
  if (code != kOk || lost) wait_if_console_is_ours();
  return code;
}
#else
int main(int argc, char** argv) {
  std::vector<FileName> args(argv + 1, argv + argc);
  bool lost = false;
  return run(args, lost);
}
#endif

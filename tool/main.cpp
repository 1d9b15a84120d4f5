// quorvel INPUT output OUTPUT: writes a clean, repaired copy of a PDF file.
#include <vector>

#include "command.h"

#if defined(_WIN32)
#include <windows.h>

#include "console.h"
#endif

using namespace quorvel;

namespace {

#if defined(_WIN32)
// The desktop program sets this for the tool it starts; no other caller does,
// so a script, a service or another program gets its exit status and no wait.
bool pause_asked_for() {
  wchar_t value[2];
  return GetEnvironmentVariableW(L"QUORVEL_PAUSE", value, 2) == 1 && value[0] == L'1';
}

// A person sees the console only when its window is shown and it is the
// tool's own, so that it vanishes with the tool; a key reaches the tool only
// when its input is that console. A console started hidden, or with no window
// at all, has nobody to press a key. Asked once at start: that is how it was
// started, whoever attaches to the console later.
bool person_sees_console() {
  HWND window = GetConsoleWindow();
  DWORD ids[2];
  DWORD mode;
  return window && IsWindowVisible(window) && GetConsoleProcessList(ids, 2) == 1 &&
         GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
}

// Waits for a key that ends the wait (see ends_the_wait), at most timeout_ms
// (INFINITE: for as long as it takes).
void wait_for_key(DWORD timeout_ms) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  FlushConsoleInputBuffer(in);
  DWORD start = GetTickCount();
  for (;;) {
    DWORD waited = GetTickCount() - start;
    if (timeout_ms != INFINITE && waited >= timeout_ms) return;
    if (WaitForSingleObject(in, timeout_ms == INFINITE ? INFINITE : timeout_ms - waited) != WAIT_OBJECT_0) return;
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(in, &record, 1, &read)) return;
    if (read != 1 || record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (ends_the_wait({key.bKeyDown != FALSE, key.wVirtualKeyCode, key.uChar.UnicodeChar})) return;
  }
}

// On the desktop a clean copy has said so and the window closes by itself; a
// failure, or a copy with repairs or losses to read, stays until a key is pressed.
void finish_on_desktop(int code, const Outcome& outcome) {
  if (code == kOk && !outcome.lost && !outcome.warned) {
    wait_for_key(2000);
    return;
  }
  print_line(Stream::Err, "Press any key to close this window.");
  wait_for_key(INFINITE);
}
#endif

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  // Looking at a name on a drive with no medium must not bring up the system's "no disk" box.
  SetErrorMode(SEM_FAILCRITICALERRORS);
  bool on_desktop = pause_asked_for() && person_sees_console();
  std::vector<FileName> args(argv + 1, argv + argc);
  Outcome outcome;
  outcome.tell_saved = on_desktop;
  int code = run(args, outcome);
  if (on_desktop) finish_on_desktop(code, outcome);
  return code;
}
#else
int main(int argc, char** argv) {
  std::vector<FileName> args(argv + 1, argv + argc);
  Outcome outcome;
  return run(args, outcome);
}
#endif

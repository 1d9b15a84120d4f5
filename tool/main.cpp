// quorvel INPUT output OUTPUT: writes a clean, repaired copy of a PDF file.
#include <vector>

#include "command.h"

#if defined(_WIN32)
#include <windows.h>

#include <string>

#include "console.h"
#endif

using namespace quorvel;

namespace {

#if defined(_WIN32)
// Started from the desktop, the tool has a console of its own that vanishes
// with it. From a console or a script it shares one, and must neither stall
// nor add to what it prints. Asked once at start: that is how it was started,
// whoever attaches to the console later.
bool console_is_ours() {
  DWORD ids[2];
  return GetConsoleProcessList(ids, 2) == 1;
}

// Waits for a key press, at most timeout_ms (INFINITE: for as long as it takes).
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
    if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

// "Saved output.pdf in C:\Users\me\Documents (3 pages)".
std::string saved_line(const Outcome& outcome) {
  std::wstring full(32768, L'\0');
  wchar_t* name = nullptr;
  DWORD n = GetFullPathNameW(outcome.output.c_str(), static_cast<DWORD>(full.size()), &full[0], &name);
  std::wstring folder = n > 0 && n < full.size() && name ? full.substr(0, name - full.data()) : std::wstring();
  if (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  std::wstring file = n > 0 && n < full.size() && name ? std::wstring(name) : outcome.output;
  std::string pages = std::to_string(outcome.pages) + (outcome.pages == 1 ? " page" : " pages");
  return "Saved " + display_name(file) + " in " + display_name(folder) + " (" + pages + ")";
}

// On the desktop a copy that worked says so and the window closes by itself;
// a failure, or a copy that lost content, stays until a key is pressed.
void finish_on_desktop(int code, const Outcome& outcome) {
  if (code == kOk && !outcome.lost) {
    print_line(Stream::Out, saved_line(outcome));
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
  bool on_desktop = console_is_ours();
  std::vector<FileName> args(argv + 1, argv + argc);
  Outcome outcome;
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

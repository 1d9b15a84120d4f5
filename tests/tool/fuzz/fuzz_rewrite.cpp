// Any input either fails cleanly or rewrites into a file that reads back
// without repair and rewrites again to the same bytes (to as many bytes when
// encrypted, since AES takes fresh IVs each time); its plain form reads back
// without repair too. Read through small windows, as the tool reads files,
// the input rewrites to the same bytes as read whole.
#include "rewrite_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The window's size, 8 bytes to 4 KiB, comes from the input, so that its
  // edges fall everywhere over a campaign.
  check_rewrites(std::string_view(reinterpret_cast<const char*>(data), size), size ? data[size - 1] : 0);
  return 0;
}

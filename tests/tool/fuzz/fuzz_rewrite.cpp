// Any input either fails cleanly or rewrites into a file that reads back
// without repair and rewrites again to the same bytes (to as many bytes when
// encrypted, since AES takes fresh IVs each time); its plain form reads back
// without repair too. Read through small windows, as the tool reads files,
// the input rewrites to the same bytes as read whole.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "document.h"
#include "writer.h"

namespace {

struct MemorySink : quorvel::Sink {
  std::string bytes;
  void write(std::string_view s) override { bytes.append(s); }
  uint64_t offset() const override { return bytes.size(); }
  void restart() override { bytes.clear(); }
};

bool rewrite(std::string_view input, std::string& output, bool* repaired, bool* encrypted,
             quorvel::Form form = quorvel::Form::AsInput, size_t window = 0) {
  quorvel::Document doc(input);
  if (window)
    doc.read_through(
        [input](uint64_t at, char* to, size_t n) {
          n = std::min<size_t>(n, input.size() - at);
          std::copy_n(input.data() + at, n, to);
          return n;
        },
        window);
  MemorySink sink;
  try {
    doc.open();
    quorvel::write_document(doc, sink, {}, form);
  } catch (const quorvel::Damage&) {
    return false;
  } catch (const quorvel::Refused&) {
    return false;
  }
  *repaired = doc.repaired();
  *encrypted = doc.security() != nullptr;
  output = std::move(sink.bytes);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string first, second;
  bool repaired = false, encrypted = false;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!rewrite(input, first, &repaired, &encrypted)) return 0;
  // The window's size, 8 bytes to 4 KiB, comes from the input, so that its
  // edges fall everywhere over a campaign.
  const size_t window = size_t(8) << (size ? data[size - 1] % 10 : 0);
  if (!rewrite(input, second, &repaired, &encrypted, quorvel::Form::AsInput, window)) std::abort();
  if (encrypted ? first.size() != second.size() : first != second) std::abort();
  if (!rewrite(first, second, &repaired, &encrypted) || repaired) std::abort();
  if (encrypted ? first.size() != second.size() : first != second) std::abort();
  if (!rewrite(first, second, &repaired, &encrypted, quorvel::Form::Plain) || repaired) std::abort();
  return 0;
}

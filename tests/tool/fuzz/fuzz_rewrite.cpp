// Any input either fails cleanly or rewrites into a file that reads back
// without repair and rewrites again to the same bytes; its plain form reads
// back without repair too.
#include <cstddef>
#include <cstdint>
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

bool rewrite(std::string_view input, std::string& output, bool* repaired,
             quorvel::Form form = quorvel::Form::AsInput) {
  quorvel::Document doc(input);
  MemorySink sink;
  try {
    doc.open();
    if (doc.trailer().encrypted) return false;
    quorvel::write_document(doc, sink, {}, form);
  } catch (const quorvel::Damage&) {
    return false;
  }
  *repaired = doc.repaired();
  output = std::move(sink.bytes);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string first, second;
  bool repaired = false;
  if (!rewrite(std::string_view(reinterpret_cast<const char*>(data), size), first, &repaired)) return 0;
  if (!rewrite(first, second, &repaired) || repaired || first != second) std::abort();
  if (!rewrite(first, second, &repaired, quorvel::Form::Plain) || repaired) std::abort();
  return 0;
}

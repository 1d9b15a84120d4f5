// The checks every rewritten input must pass, shared by the fuzz targets:
// it fails cleanly or rewrites into a file that reads back without repair
// and rewrites again to the same bytes (to as many bytes when encrypted,
// since AES takes fresh IVs each time); its plain form reads back without
// repair too; read through small windows it rewrites to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "document.h"
#include "writer.h"

struct MemorySink : quorvel::Sink {
  std::string bytes;
  void write(std::string_view s) override { bytes.append(s); }
  uint64_t offset() const override { return bytes.size(); }
};

inline bool rewrite(std::string_view input, std::string& output, bool* repaired, bool* encrypted,
                    quorvel::Form form = quorvel::Form::AsInput, size_t window = 0) {
  quorvel::Report doc_report;
  quorvel::Document doc(input, doc_report);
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
    quorvel::write_document(doc, doc_report, sink, {}, form);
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

// window_byte picks the read window's size, 8 bytes to 4 KiB.
inline void check_rewrites(std::string_view input, uint8_t window_byte) {
  std::string first, second;
  bool repaired = false, encrypted = false;
  if (!rewrite(input, first, &repaired, &encrypted)) return;
  const size_t window = size_t(8) << (window_byte % 10);
  if (!rewrite(input, second, &repaired, &encrypted, quorvel::Form::AsInput, window)) std::abort();
  if (encrypted ? first.size() != second.size() : first != second) std::abort();
  if (!rewrite(first, second, &repaired, &encrypted) || repaired) std::abort();
  if (encrypted ? first.size() != second.size() : first != second) std::abort();
  if (!rewrite(first, second, &repaired, &encrypted, quorvel::Form::Plain) || repaired) std::abort();
}

// Buffered output that appears under its final name only when complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "files.h"

namespace quorvel {

// Where the writer puts bytes.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(std::string_view s) = 0;
  virtual uint64_t offset() const = 0;
  // Writes n bytes of file at offset, as many as it can without passing
  // them through memory; returns how many. Throws on write errors.
  virtual uint64_t copy_from(const ReadOnlyFile&, uint64_t /*offset*/, uint64_t /*n*/) { return 0; }
};

// OUTPUT could not be replaced because another program holds it open.
struct TargetHeldOpen : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class AtomicOutput : public Sink {
 public:
  // Creates a temporary file beside target; throws std::runtime_error.
  explicit AtomicOutput(FileName target);
  ~AtomicOutput() override;
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  void write(std::string_view s) override;
  uint64_t offset() const override { return offset_; }
  uint64_t copy_from(const ReadOnlyFile& file, uint64_t offset, uint64_t n) override;
  // Flushes, closes and renames over the target; throws TargetHeldOpen, or
  // std::runtime_error for any other failure.
  void commit();

 private:
  void flush();

  FileName target_;
  FileName temp_;
  NewFile file_;
  // Left uninitialised, so that only the part in use becomes resident.
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  uint64_t offset_ = 0;
};

}  // namespace quorvel

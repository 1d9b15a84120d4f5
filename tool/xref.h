// Reading the cross-reference chain into the table: classic tables, a hybrid
// file's streams and cross-reference streams, from the last startxref back
// through /Prev, each section's trailer handed on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "byte_source.h"
#include "findings.h"
#include "object.h"
#include "object_parser.h"
#include "report.h"
#include "syntax.h"
#include "trailer.h"
#include "xref_table.h"

namespace quorvel {

// Sections in the chain of updates.
constexpr size_t kMaxSections = 4096;

class XrefReader {
 public:
  // Offsets in the file's sections count from base, where its header
  // starts. parser parses cross-reference streams, what it finds damaged
  // told at once to findings; each section's trailer goes into trailer,
  // the newest section's first.
  XrefReader(ByteSource& source, size_t base, StringEnds* strings, XrefTable& table, Report& report,
             ObjectParser& parser, Findings& findings, Trailer& trailer);

  // Reads every section into the table, newer entries winning; false when
  // the chain is unusable, with reason saying why.
  bool read_chain(std::string& reason);
  // Whether a section read was a cross-reference stream.
  bool read_a_stream() const { return read_a_stream_; }
  // Where in the file each section read starts, its "xref" or its stream's
  // object header.
  const std::vector<size_t>& section_starts() const { return section_starts_; }
  // The texts that the trailers handed on point into, when not the file's
  // bytes: to be kept as long as those trailers.
  std::vector<std::shared_ptr<const std::string>> take_kept_texts() { return std::move(kept_texts_); }

 private:
  bool read_section(uint64_t offset, std::vector<uint64_t>& next);
  bool read_table(Lexer& lexer, std::vector<std::pair<uint64_t, Entry>>& entries, std::vector<Token>& trailer);
  bool read_xref_stream(uint64_t offset, std::vector<Token>& trailer);
  uint64_t rows_that_can_name_objects(const std::vector<std::pair<int64_t, int64_t>>& ranges, bool indexed) const;
  bool decode_rows(const Object& xs, uint64_t rows, size_t row, std::string& data);
  bool numbered_one_too_high(int64_t start, const std::vector<std::pair<uint64_t, Entry>>& entries,
                             size_t first) const;
  // The number of the object defined at offset, -1 when none is.
  int64_t object_number_at(uint64_t offset) const;

  std::string_view bytes_;
  ByteSource& source_;
  size_t base_;
  StringEnds* strings_;
  XrefTable& table_;
  Report& report_;
  ObjectParser& parser_;
  Findings& findings_;
  Trailer& trailer_;
  bool read_a_stream_ = false;
  std::vector<size_t> section_starts_;
  std::unordered_set<uint64_t> streams_read_;  // by offset, /XRefStm ones
  std::vector<std::shared_ptr<const std::string>> kept_texts_;
};

}  // namespace quorvel

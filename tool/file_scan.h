// Reading the whole file with the lexer, once: every object definition and
// every trailer it holds, for rebuilding the cross-reference table and for
// entries that point astray. Text inside strings, comments and stream data
// is never taken for an object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "byte_source.h"
#include "object.h"
#include "object_parser.h"
#include "syntax.h"
#include "xref_table.h"

namespace quorvel {

class FileScan {
 public:
  struct Definition {
    uint32_t num;
    uint16_t gen;
    bool xref_stream;
    bool object_stream;
    bool encryption;  // a dictionary written as an /Encrypt dictionary is
    uint64_t at;
  };
  // Reads the file from base on, the first time only, parsing each object
  // defined with parser; objects numbered past most_objects are found but
  // never looked up.
  void run(ByteSource& source, size_t base, StringEnds* strings, uint64_t most_objects, ObjectParser& parser);
  bool done() const { return scanned_; }
  // Where the last definition of num starts; kNowhere when there is none.
  uint64_t definition_of(uint32_t num) const {
    return num < last_definition_.size() ? last_definition_[num] : kNowhere;
  }
  // The generation of that definition.
  uint16_t generation_of(uint32_t num) const { return last_generation_[num]; }
  // In file order.
  const std::vector<Definition>& definitions() const { return definitions_; }
  // The trailers found, an xref stream's entries among them, by where they
  // stand in the file.
  const std::vector<std::pair<size_t, std::vector<Token>>>& trailers_in_file_order() const { return found_trailers_; }

 private:
  // A stream whose /Length is a reference, which the scan could not
  // follow: its data was taken up to the first end it found.
  struct UnfollowedLength {
    size_t data_start, data_end;
    Token length;
  };
  void scan_pass(ByteSource& source, size_t base, StringEnds* strings, ObjectParser& parser);
  void scan_object(ByteSource& source, Lexer& lexer, const Token& num, const Token& gen, ObjectParser& parser);
  void scan_trailer(Lexer& lexer, size_t at);
  bool spans_objects(std::string_view bytes, std::string_view text);
  bool settle_unfollowed_lengths(ByteSource& source, ObjectParser& parser);
  size_t end_by_length(const UnfollowedLength& stream, const std::vector<const Definition*>& definitions,
                       ByteSource& source, ObjectParser& parser);

  bool scanned_ = false;
  // Streams whose data runs past the first end the scan found, as their
  // /Length says: where each one's data starts, and where it ends.
  std::unordered_map<size_t, size_t> known_ends_;
  std::vector<UnfollowedLength> unfollowed_;
  std::vector<Definition> definitions_;
  std::vector<std::pair<size_t, std::vector<Token>>> found_trailers_;
  // The texts of trailers kept past the objects they came from, when not
  // the file's bytes.
  std::vector<std::shared_ptr<const std::string>> kept_texts_;
  std::vector<uint64_t> last_definition_;  // by object number
  std::vector<uint16_t> last_generation_;  // of that definition
  // The first "endobj" from boundary_from_ on that another object's header
  // follows, and where that header ends; npos for none.
  size_t boundary_from_ = npos, boundary_ = npos, boundary_end_ = npos;
};

}  // namespace quorvel

// Reading a PDF file: where each object lives, and its value and stream.
//
// The cross-reference sections are trusted first; when they are missing or
// point at the wrong bytes, the table is rebuilt by scanning the file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "crypt.h"
#include "object.h"
#include "report.h"
#include "syntax.h"

namespace quorvel {

// The input cannot become a PDF: not one at all, or no catalog to be found.
struct Damage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Entry {
  enum Type : uint8_t { Unset, Free, InFile, InStream };
  uint8_t type = Unset;
  uint16_t gen = 0;
  uint32_t index = 0;  // position inside the object stream
  uint64_t where = 0;  // file offset, or the object stream's number
};

struct Trailer {
  Token root;             // a Ref, or Eof when absent
  std::vector<Token> root_dict;  // a /Root written in place, as a dictionary
  Token info;             // likewise
  std::vector<Token> info_dict;  // an /Info written in place, as a dictionary
  // The trailer's other keys that the copy keeps, as key and value runs,
  // newest update first.
  std::vector<Token> other;
  std::vector<Token> id;  // the /ID array, or empty
  bool encrypted = false;
  std::vector<Token> encrypt;  // the /Encrypt value: a Ref or a dictionary

};

// An object stream, decoded once: each member's text is cut out and kept,
// the rest of the decoded bytes let go.
struct ObjectStream {
  struct Member {
    uint32_t num;
    size_t offset;  // in text; npos when the stream's header points nowhere
    size_t size;
  };
  std::shared_ptr<const std::string> text;
  std::vector<Member> members;  // in the header's order
};

// Object numbers above this are not real objects.
constexpr uint32_t kMaxObjectNumber = 8388607;
// References followed while loading one object (an indirect /Length, an
// object stream inside an object stream).
constexpr int kMaxResolveDepth = 16;
// Sections in the chain of updates.
constexpr size_t kMaxSections = 4096;
// Bytes of the members' text kept from all object streams.
constexpr size_t kStreamCacheBudget = size_t(256) << 20;

class Document {
 public:
  explicit Document(std::string_view bytes)
      : bytes_(bytes), string_allowance_(16 * uint64_t(bytes.size()) + (1 << 20)), strings_(&string_allowance_) {}

  // Reads the header and the cross-reference chain, rebuilding the table
  // when the chain is unusable. Throws Damage.
  void open();
  // Rebuilds the table by scanning the whole file.
  void repair();

  // Loads an object; false when it does not exist or cannot be read. An
  // entry that points at the wrong bytes is looked up in a scan of the file.
  bool load(uint32_t num, uint32_t gen, Object& out) { return load(num, gen, out, 0, false); }
  bool exists(uint32_t num, uint32_t gen) const;
  // Whether num gen names an object, as exists(), but an object the table
  // does not list, or lists under another generation, is looked up in a
  // scan of the file and taken, with a warning.
  bool reaches(uint32_t num, uint32_t gen);
  size_t table_size() const { return table_.size(); }
  // The generation under which num is stored, and where in the file it
  // lies (for objects in an object stream, where that stream lies).
  uint32_t gen_of(uint32_t num) const { return num < table_.size() && table_[num].type == Entry::InFile ? table_[num].gen : 0; }
  uint64_t position_of(uint32_t num) const;

  const Trailer& trailer() const { return trailer_; }
  // How an encrypted file's strings and streams are encrypted; null for a
  // file that is not. Strings and streams come out of load() decrypted.
  const Security* security() const { return security_.get(); }
  // The /Encrypt dictionary as stored, and its object number (0 when direct).
  const std::vector<Token>& encrypt_dict() const { return encrypt_.value; }
  uint32_t encrypt_object() const { return encrypt_num_; }
  // Whether num is the /Encrypt dictionary or an object its values name:
  // read and written as stored, never encrypted nor packed, since a reader
  // needs them to decrypt anything.
  bool is_encryption_part(uint32_t num) const {
    return security_ && (num == encrypt_num_ || encrypt_parts_.count(num));
  }
  int header_major() const { return major_; }
  int header_minor() const { return minor_; }
  bool repaired() const { return repaired_; }
  // Whether the table had to be rebuilt and the file does not end as a PDF
  // file ends: its tail, with objects and the last table, is gone.
  bool cut_short() const;
  // Where the file's last object definition starts, as the scan found it.
  uint64_t last_definition_at() const { return definitions_.empty() ? kNowhere : definitions_.back().at; }
  // Table entries that pointed astray and were found by a scan.
  size_t corrected_entries() const { return corrected_entries_; }
  // How many times an object stream was decoded: once each at most.
  size_t object_streams_decoded() const { return decodes_; }
  // Whether a section in force was a cross-reference stream or held objects
  // in object streams: the copy then keeps that compact form.
  bool used_compact_form() const;
  // Warnings about this document's copy, from reading and from writing.
  Report& report() { return report_; }
  // Told of each range of the file read while parsing and scanning, so that
  // the input can let go of the pages behind.
  void on_read(std::function<void(size_t, size_t)> read) { read_ = std::move(read); }
  // From here on, objects are parsed from windows of the file filled by
  // read_at (which answers how many bytes it placed) rather than from the
  // bytes given above: on a mapped file, a page fault for each object scattered
  // between big streams costs more than copying a small window. The bytes
  // above still place stream data and serve whatever runs past a window.
  using ReadAt = std::function<size_t(uint64_t at, char* to, size_t size)>;
  void read_through(ReadAt read_at, size_t window_size = kWindowSize);
  static constexpr size_t kWindowSize = size_t(32) << 10;
  // The bytes of part, a small range of the file's bytes such as a short
  // stream's data, from a read window, which likely holds them already
  // since the object's dictionary was read there; empty when reading
  // through windows does not serve them.
  std::string_view window_bytes(std::string_view part);

 private:
  bool load(uint32_t num, uint32_t gen, Object& out, int depth, bool value_only);
  bool parse_at(size_t offset, int64_t expected_num, Object& out, int depth, bool value_only);
  enum class Parsed { Yes, No, RanOut };
  // Parses the object at start in text, whose first byte is the file's
  // byte at origin; RanOut when text ended before the object did.
  Parsed parse_in(std::string_view text, size_t origin, size_t start, StringEnds* ends, int64_t expected_num,
                  Object& out, int depth, bool value_only);
  // The file's bytes from at on, at least ahead of them unless the file
  // ends first; valid until the next call.
  std::string_view view_at(size_t at, size_t ahead);
  bool text_at(size_t at, std::string_view text) { return view_at(at, text.size()).substr(0, text.size()) == text; }
  // The first position from at on whose byte is not skipped.
  size_t skip_bytes(size_t at, bool (*skipped)(unsigned char));
  void read_stream_extent(size_t after_keyword, Object& out, int depth);
  // Whether the Flate data of len bytes at start ends exactly there.
  bool ends_exactly(const std::vector<Token>& dict, size_t start, size_t len);
  int64_t declared_length(const std::vector<Token>& dict, int depth);
  std::shared_ptr<const ObjectStream> object_stream(uint32_t num, int depth);
  bool load_from_stream(uint32_t num, const Entry& e, Object& out, int depth);
  bool load_found_in_object_stream(uint32_t num, uint32_t gen, Object& out, int depth);
  Entry packed_member(uint32_t num);
  std::shared_ptr<const ObjectStream> read_object_stream(uint32_t num, const Object& stream);

  // Throws Refused when the file cannot be decrypted.
  void open_security();
  void decrypt(uint32_t num, uint32_t gen, Object& out);
  std::vector<Token> with_security_values_inline(const std::vector<Token>& dict);
  std::vector<Token> with_values_inline(const std::vector<Token>& v, int depth, std::unordered_set<uint32_t>& inlined);

  void find_header();
  size_t header_start() const;
  void decide_encryption();
  bool read_chain();
  bool defined_after_last_startxref();
  bool read_section(uint64_t offset, std::vector<uint64_t>& next);
  bool read_table(Lexer& lexer, std::vector<std::pair<uint64_t, Entry>>& entries, std::vector<Token>& trailer);
  bool read_xref_stream(uint64_t offset, std::vector<Token>& trailer);
  uint64_t rows_that_can_name_objects(const std::vector<std::pair<int64_t, int64_t>>& ranges, bool indexed) const;
  bool decode_rows(const Object& xs, uint64_t rows, size_t row, std::string& data);
  bool numbered_one_too_high(int64_t start, const std::vector<std::pair<uint64_t, Entry>>& entries,
                             size_t first) const;
  // The number of the object defined at offset, -1 when none is.
  int64_t object_number_at(uint64_t offset) const;
  void absorb_trailer(const std::vector<Token>& dict, bool override_older);
  void keep_other_trailer_keys(const std::vector<Token>& dict, bool override_older);
  uint64_t most_objects() const;
  // False when num is beyond what this file can hold.
  bool set_entry(uint64_t num, const Entry& e, bool override_older);
  void free_past_end(uint64_t num);
  bool is_free_past_end(uint64_t num) const;
  void find_catalog();
  bool root_is_catalog();

  // Object definitions and trailers found by reading the whole file with
  // the lexer, once, for repair and for table entries that point astray.
  struct Definition {
    uint32_t num;
    uint16_t gen;
    bool xref_stream;
    bool object_stream;
    uint64_t at;
  };
  void scan_file();
  void tell_mends(uint32_t num, const Mends& mends);
  void scan_object(Lexer& lexer, const Token& num, const Token& gen);
  void scan_trailer(Lexer& lexer, size_t at);
  // Where the last definition of num starts; kNowhere when there is none.
  uint64_t definition_of(uint32_t num);
  bool take_unlisted(uint32_t num, uint32_t gen);
  static constexpr uint64_t kNowhere = UINT64_MAX;

  struct Memo {
    size_t from = std::string_view::npos;
    size_t found = std::string_view::npos;
  };
  size_t search(Memo& memo, std::string_view needle, size_t from);
  // find() through the file in steps, each told as read, so that a long
  // scan lets go of the pages behind it.
  size_t scan_for(std::string_view needle, size_t from);
  void scanned(size_t from, size_t to) {
    if (read_ && to > from) read_(from, to);
  }
  // For long reads through the map (a whole-file scan, a big table): tells
  // what was read since told once it passes a megabyte, so that the pages
  // behind are let go.
  void reading(size_t& told, size_t pos) {
    if (pos - told < (size_t(1) << 20)) return;
    scanned(told, pos);
    told = pos;
  }

  std::string_view bytes_;
  Memo endstream_, endobj_;
  std::unordered_map<size_t, bool> ends_exactly_;  // by where the data starts
  uint64_t string_allowance_;  // see StringEnds
  StringEnds strings_;
  size_t base_ = 0;  // where the header starts; offsets count from it
  int major_ = 1, minor_ = 4;
  std::vector<Entry> table_;
  // Runs [first, end) of numbers that sections read so far mark free, past
  // the table's end when they were read.
  std::map<uint64_t, uint64_t> free_runs_;
  Trailer trailer_;
  bool repaired_ = false;
  // Why the table is rebuilt, for the warning that says so.
  std::string rebuild_reason_ = "a cross-reference entry points at the wrong object";
  bool scanned_ = false;
  bool scanning_ = false;
  std::unordered_set<uint32_t> mended_told_;  // objects whose mends were told
  std::unordered_set<uint32_t> undecryptable_told_;  // objects with strings kept as stored
  bool has_header_ = true;
  bool encrypt_decided_ = false;  // the trailer in force has been seen
  size_t corrected_entries_ = 0;
  std::vector<Definition> definitions_;  // in file order
  std::vector<std::pair<size_t, std::vector<Token>>> found_trailers_;
  // The texts of trailers kept past the objects they came from, when not
  // the file's bytes.
  std::vector<std::shared_ptr<const std::string>> kept_texts_;
  std::vector<uint64_t> last_definition_;  // by object number
  std::vector<uint16_t> last_generation_;  // of that definition
  // Objects referred to under a generation other than the table's, taken
  // as the file defines them, as num << 16 | gen.
  std::unordered_set<uint64_t> other_generations_;
  bool read_xref_stream_ = false;
  std::unordered_set<uint64_t> xref_streams_read_;  // by offset, /XRefStm ones
  Report report_;
  // Every object stream read so far, null for those that could not be.
  std::unordered_map<uint32_t, std::shared_ptr<const ObjectStream>> streams_;
  std::unordered_set<uint32_t> streams_in_progress_;
  // Members of the object streams the scan found, by number, for entries
  // that point astray.
  std::unordered_map<uint32_t, Entry> packed_members_;
  bool packed_members_ready_ = false;
  bool finding_packed_members_ = false;
  bool reading_encryption_ = false;  // while the key is not yet known
  size_t cached_bytes_ = 0;  // members' text kept
  size_t decodes_ = 0;
  std::function<void(size_t, size_t)> read_;
  struct Window {
    uint64_t last_use = 0;
    size_t base = 0;
    size_t size = 0;
    std::unique_ptr<char[]> bytes;
  };
  ReadAt read_at_;
  size_t window_size_ = kWindowSize;
  std::array<Window, 4> windows_;
  uint64_t window_clock_ = 0;
  std::unique_ptr<Security> security_;
  Object encrypt_;
  uint32_t encrypt_num_ = 0;
  std::unordered_set<uint32_t> encrypt_parts_;
  std::vector<std::shared_ptr<const std::string>> encrypt_holders_;
};

}  // namespace quorvel

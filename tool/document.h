// Reading a PDF file: where each object lives, and its value and stream.
//
// The cross-reference sections are trusted first; when they are missing or
// point at the wrong bytes, the table is rebuilt by scanning the file.
// Document opens the file, keeps its trailer, and loads objects; its parts
// each do one job: the bytes (ByteSource), parsing an object at an offset
// (ObjectParser), the table (XrefTable, read by XrefReader, rebuilt by the
// table repair), the whole-file scan (FileScan), object streams, the
// security (Encryption) and what reading found damaged (Findings). It is
// the ObjectSource those parts load the objects they need from.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "byte_source.h"
#include "crypt.h"
#include "encryption.h"
#include "file_scan.h"
#include "findings.h"
#include "header.h"
#include "object.h"
#include "object_parser.h"
#include "object_source.h"
#include "object_streams.h"
#include "report.h"
#include "syntax.h"
#include "trailer.h"
#include "xref_table.h"

namespace quorvel {

// The input cannot become a PDF: not one at all, or no catalog to be found.
struct Damage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Document : private ObjectSource {
 public:
  // report: where warnings about the copy go; the run owns it.
  Document(std::string_view bytes, Report& report)
      : report_(report),
        findings_(report),
        source_(bytes),
        string_allowance_(16 * uint64_t(bytes.size()) + (1 << 20)),
        strings_(&string_allowance_),
        parser_(source_, strings_, findings_, *this),
        encryption_(report, findings_, *this, parser_),
        table_(bytes.size()),
        streams_(table_, report_, findings_, *this) {}
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Reads the header and the cross-reference chain, rebuilding the table
  // when the chain is unusable. Throws Damage.
  void open();
  // Rebuilds the table by scanning the whole file.
  void repair();

  // Loads an object; false when it does not exist or cannot be read. An
  // entry that points at the wrong bytes is looked up in a scan of the file.
  bool load(uint32_t num, uint32_t gen, Object& out) { return load(num, gen, out, 0, false); }
  bool exists(uint32_t num, uint32_t gen) const { return table_.exists(num, gen); }
  // Whether num gen names an object, as exists(), but an object the table
  // does not list, or lists under another generation, is looked up in a
  // scan of the file and taken, with a warning.
  bool reaches(uint32_t num, uint32_t gen);
  // Whether the table marks num free, or lists it under a generation newer
  // than gen: an update deleted the object, and a reference to it is null
  // by design, no loss.
  bool deleted(uint32_t num, uint32_t gen) const;
  size_t table_size() const { return table_.size(); }
  // The generation under which num is stored, and where in the file it
  // lies (for objects in an object stream, where that stream lies).
  uint32_t gen_of(uint32_t num) const { return table_.gen_of(num); }
  uint64_t position_of(uint32_t num) const { return table_.position_of(num); }

  const Trailer& trailer() const { return trailer_; }
  // How an encrypted file's strings and streams are encrypted; null for a
  // file that is not. Strings and streams come out of load() decrypted.
  const Security* security() const { return encryption_.security(); }
  // The /Encrypt dictionary with the values it names read in, and its
  // object number (0 when direct).
  const std::vector<Token>& encrypt_dict() const { return encryption_.dict(); }
  uint32_t encrypt_object() const { return encryption_.object(); }
  const Encryption& encryption() const { return encryption_; }
  size_t file_size() const { return bytes_.size(); }
  int header_major() const { return header_.major; }
  int header_minor() const { return header_.minor; }
  bool repaired() const { return repaired_; }
  // Whether the table had to be rebuilt and the file does not end as a PDF
  // file ends: its tail, with objects and the last table, is gone.
  bool cut_short() const;
  // Where the file's last object definition starts, as the scan found it.
  uint64_t last_definition_at() const {
    return scan_.definitions().empty() ? kNowhere : scan_.definitions().back().at;
  }
  // How many of the file's revisions end before position: the trailers,
  // an xref stream's among them, that a scan of the file finds before it.
  // An object that lies before more of them than another was written by
  // a later update.
  size_t revisions_before(uint64_t position);
  // The definition of num that stands last before position, as a scan of
  // the file finds it written on its own: what an earlier revision held
  // under that number. False when there is none, or it cannot be read.
  bool load_earlier(uint32_t num, uint64_t position, Object& out) {
    scan_file();
    uint64_t at = kNowhere;
    for (const auto& d : scan_.definitions())
      if (d.num == num && d.at < position && !d.object_stream && !d.xref_stream) at = d.at;
    return at != kNowhere && at < bytes_.size() && parse_at(static_cast<size_t>(at), num, out, 0, false);
  }
  // Table entries that pointed astray and were found by a scan.
  size_t corrected_entries() const { return table_.corrected_entries(); }
  // How many times an object was loaded, for tests of cost.
  size_t loads() const { return loads_; }
  // How many times an object stream was decoded: once each at most.
  size_t object_streams_decoded() const { return streams_.decodes(); }
  // Whether a section in force was a cross-reference stream or held objects
  // in object streams: the copy then keeps that compact form.
  bool used_compact_form() const;
  // Tells what reading object num found damaged, once the copy holds it:
  // damage to an object that never reaches the copy is no news about the
  // copy (see Findings).
  // nulls_filled: how many nulls of the object, all it holds, a repair
  // filled again, so that bad tokens read as null are no loss up to that.
  // A stream the copy writes as a dictionary (the catalog, the encryption
  // dictionary) has no extent to tell of.
  void tell_findings(uint32_t num, uint32_t nulls_filled = 0);
  // The same for the encryption dictionary and the objects read into it.
  void tell_findings_of_encryption();
  // Stream extents repaired, as told: each counts as one repair.
  size_t stream_extents_repaired() const { return findings_.extents_told(); }
  // Objects cut short by the end of their text, as told: each counts as one
  // repair.
  size_t objects_cut_short() const { return findings_.cuts_told(); }
  // Whether reading showed damage anywhere so far: a rebuilt or corrected
  // table, damaged syntax, anything warned of.
  bool shows_damage() const {
    return repaired_ || corrected_entries() > 0 || findings_.any() || report_.total() > 0;
  }
  // Told of each range of the file read while parsing and scanning, so that
  // the input can let go of the pages behind.
  void on_read(std::function<void(size_t, size_t)> read) { source_.on_read(std::move(read)); }
  // From here on, objects are parsed from windows of the file filled by
  // read_at (see ByteSource::read_through).
  using ReadAt = ByteSource::ReadAt;
  void read_through(ReadAt read_at, size_t window_size = kWindowSize) {
    source_.read_through(std::move(read_at), window_size);
  }
  static constexpr size_t kWindowSize = ByteSource::kWindowSize;
  // The bytes of part, a short stream's data, from a read window (see
  // ByteSource::window_bytes).
  std::string_view window_bytes(std::string_view part) { return source_.window_bytes(part); }

 private:
  bool load(uint32_t num, uint32_t gen, Object& out, int depth, bool value_only) override;
  bool parse_at(size_t offset, int64_t expected_num, Object& out, int depth, bool value_only) {
    return parser_.parse_at(offset, expected_num, out, depth, value_only);
  }
  bool load_from_stream(uint32_t num, const Entry& e, Object& out, int depth);
  bool load_found_in_object_stream(uint32_t num, uint32_t gen, Object& out, int depth);
  Entry packed_member(uint32_t num);
  void decrypt_unless_part(uint32_t num, uint32_t gen, Object& out);

  // Throws Refused when the file cannot be decrypted.
  void open_security() { encryption_.open(trailer_, scan_.definitions()); }

  void decide_encryption();
  void name_streams_kept_apart();
  bool defined_after_last_startxref();
  bool root_is_catalog();
  // Whether the "endobj" at "at" ends an object, as a sound table tells.
  bool table_ends_object_at(size_t at);
  bool section_starts_at(size_t at) const;
  bool startxref_names_a_section(std::string_view after) const;

  void scan_file();
  // Where the last definition of num starts, as a scan of the file finds;
  // kNowhere when there is none.
  uint64_t definition_of(uint32_t num);
  bool take_unlisted(uint32_t num, uint32_t gen);
  bool written_as_dictionary(uint32_t num) const;
  bool take_packed(uint32_t num, uint32_t gen);
  // Whether the file is encrypted and its key not yet known: object
  // streams decoded now would be decoded from ciphertext, and kept so.
  bool key_pending() const { return encryption_.opening() || (!trailer_.encrypt.empty() && !security()); }

  Report& report_;
  Findings findings_;
  ByteSource source_;
  std::string_view bytes_ = source_.bytes();
  uint64_t string_allowance_;  // see StringEnds
  StringEnds strings_;
  ObjectParser parser_;
  Encryption encryption_;
  Header header_;
  XrefTable table_;
  Trailer trailer_;
  bool repaired_ = false;
  bool table_read_ = false;  // the chain's table was read whole and is in use
  size_t loads_ = 0;
  // Why the table is rebuilt, for the warning that says so.
  std::string rebuild_reason_ = "a cross-reference entry points at the wrong object";
  FileScan scan_;
  // The texts that the trailers of the chain's sections point into, when
  // not the file's bytes.
  std::vector<std::shared_ptr<const std::string>> kept_texts_;
  bool read_xref_stream_ = false;
  // Where the sections of the chain read start, in order, and where the
  // file's last "%%EOF" stands: what alone ends an object's string at a
  // table (see table_ends_object_at).
  std::vector<size_t> section_starts_;
  size_t last_eof_ = npos;
  ObjectStreams streams_;
};

}  // namespace quorvel

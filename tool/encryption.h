// An encrypted file's security: its /Encrypt dictionary, with the values
// that decryption needs read into it; the handler that decrypts strings and
// streams; which objects the dictionary reaches; and whether a dictionary
// that no trailer names still applies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "crypt.h"
#include "file_scan.h"
#include "findings.h"
#include "object.h"
#include "object_parser.h"
#include "object_source.h"
#include "report.h"
#include "trailer.h"
#include "xref_table.h"

namespace quorvel {

class Encryption {
 public:
  // objects: where the dictionary and its values are loaded from; parser:
  // what parses the file's first objects to tell whether they are stored
  // in clear.
  Encryption(Report& report, Findings& findings, ObjectSource& objects, ObjectParser& parser)
      : report_(report), findings_(findings), objects_(objects), parser_(parser) {}
  Encryption(const Encryption&) = delete;
  Encryption& operator=(const Encryption&) = delete;

  // Opens the handler for the trailer's /Encrypt, if it has one. One found
  // in the file, no trailer naming it, that the first objects among
  // definitions show left behind is dropped from trailer. A file without /ID whose key needs none gets one made.
  // Throws Refused when the file cannot be decrypted.
  void open(Trailer& trailer, const std::vector<FileScan::Definition>& definitions);

  // Null for a file that is not encrypted.
  const Security* security() const { return security_.get(); }
  // The /Encrypt dictionary with its values read in, and its object number
  // (0 when direct).
  const std::vector<Token>& dict() const { return dict_.value; }
  uint32_t object() const { return num_; }
  // Whether num is the dictionary or an object read into it: read and
  // written as stored, never encrypted nor packed, since a reader needs
  // them to decrypt anything.
  bool is_part(uint32_t num) const { return security_ && (num == num_ || parts_.count(num)); }
  // The dictionary and its parts, in order of number.
  std::vector<uint32_t> parts() const;
  // Whether the dictionary is being read: the key is not yet known.
  bool opening() const { return opening_; }

  // Decrypts object num gen's strings and stream data in place; a string
  // that does not decrypt is kept as stored, and that is a finding.
  void decrypt(uint32_t num, uint32_t gen, Object& out);

  // The streams the document names as embedded files or as its metadata,
  // by input object number: they may be encrypted otherwise than their
  // dictionaries alone tell.
  void name_streams(std::unordered_map<uint32_t, Named> named) { named_ = std::move(named); }
  // The method for input object num's stream, given its dictionary.
  Method stream_method(uint32_t num, const std::vector<Token>& dict) const {
    const auto it = named_.find(num);
    return security_->stream_method(dict, it == named_.end() ? Named::Nothing : it->second);
  }

 private:
  void forget();
  void read_dictionary(const std::vector<Token>& value);
  bool open_unnamed(std::string_view first_id, const std::vector<FileScan::Definition>& definitions);
  enum class Reading { Clear, Sealed, Undecided };
  Reading how_objects_are_stored(const std::vector<FileScan::Definition>& definitions);
  struct Inlining {
    std::unordered_set<uint32_t> path;       // objects being read in, outermost first
    std::unordered_set<uint32_t> left_as_is;  // past the budget, or unreadable
    size_t budget;                            // tokens still to be read in
  };
  std::vector<Token> with_security_values_inline(const std::vector<Token>& dict);
  std::vector<Token> with_values_inline(const std::vector<Token>& v, int depth, Inlining& in);
  void give_made_id(Trailer& trailer);

  Report& report_;
  Findings& findings_;
  ObjectSource& objects_;
  ObjectParser& parser_;
  bool opening_ = false;
  std::unique_ptr<Security> security_;
  Object dict_;
  uint32_t num_ = 0;
  std::unordered_set<uint32_t> parts_;
  std::vector<std::shared_ptr<const std::string>> holders_;  // the parts' texts
  std::unordered_set<uint32_t> undecryptable_;  // objects with strings kept as stored
  std::unordered_map<uint32_t, Named> named_;  // see name_streams
  std::string made_id_;  // an /ID made for the copy: the trailer's tokens point here
};

// Notes the streams that value names as embedded files (the values of an
// /EF dictionary) and, when it is a catalog, as its metadata; the numbers
// of /EF dictionaries given by reference go to ef_lists.
void note_named_streams(const std::vector<Token>& value, std::unordered_map<uint32_t, Named>& named,
                        std::unordered_set<uint32_t>& ef_lists);
// Notes the values of the /EF dictionary that opens at value[at] as
// embedded files.
void note_embedded_files(const std::vector<Token>& value, size_t at, std::unordered_map<uint32_t, Named>& named);

// Where the trailers of a file cut short are lost, the newest definition of
// an encryption dictionary that the table holds: its objects are still
// encrypted. A reference to it, or Eof when there is none, or when a
// trailer after the last object names the catalog: that is the file's own
// trailer, whole, and a file it calls clear is clear.
Token unnamed_encryption(const FileScan& scan, const XrefTable& table);

}  // namespace quorvel

// Object streams: each decoded once, its members' text cut out and kept
// within a budget, and the members of those a scan found, for entries that
// point astray.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "file_scan.h"
#include "findings.h"
#include "object.h"
#include "object_source.h"
#include "report.h"
#include "syntax.h"
#include "xref_table.h"

namespace quorvel {

// An object stream, decoded once: each member's text is cut out and kept,
// the rest of the decoded bytes let go.
struct ObjectStream {
  struct Member {
    uint32_t num;
    size_t offset;  // in text; npos when the stream's header points nowhere
    size_t size;
    size_t tokens;  // at least as many as parsing its value gives
    bool last;      // its text runs on to the end of the stream's data
  };
  std::shared_ptr<const std::string> text;
  std::vector<Member> members;  // in the header's order
  // Each member's number and index, sorted: a table whose index is wrong,
  // or absent, finds its member here rather than in a walk of them all.
  std::vector<std::pair<uint32_t, uint32_t>> by_number;
};

// Bytes of the members' text kept from all object streams.
constexpr size_t kStreamCacheBudget = size_t(256) << 20;

class ObjectStreams {
 public:
  // objects: where an object stream's own object is loaded from, which may
  // itself lie in an object stream.
  ObjectStreams(const XrefTable& table, Report& report, Findings& findings, ObjectSource& objects)
      : table_(table), report_(report), findings_(findings), objects_(objects) {}

  // The object stream num, read depth references deep; null when it cannot
  // be read.
  std::shared_ptr<const ObjectStream> get(uint32_t num, int depth);
  // Parses member num, which the header lists at index unless damaged, into
  // out; false when the stream holds no such member. cut_by, when given,
  // gets what ends the member's text, for telling a value cut short.
  static bool read_member(const ObjectStream& stream, uint32_t num, uint32_t index, Object& out, Mends& mends,
                          const char** cut_by = nullptr);
  // Where num lies among the members of the object streams in definitions,
  // the last stream in the file winning; an unset entry when in none.
  Entry packed_member(uint32_t num, const std::vector<FileScan::Definition>& definitions);
  bool packed_members_known() const { return packed_members_ready_; }
  // Forgets every stream read, for a table rebuilt from scratch.
  void clear();
  // How many times an object stream was decoded: once each at most.
  size_t decodes() const { return decodes_; }

 private:
  std::shared_ptr<const ObjectStream> decode(uint32_t num, const Object& stream);

  const XrefTable& table_;
  Report& report_;
  Findings& findings_;  // what is wrong with one member, told with that member
  ObjectSource& objects_;
  // Every object stream read so far, null for those that could not be.
  std::unordered_map<uint32_t, std::shared_ptr<const ObjectStream>> streams_;
  std::unordered_set<uint32_t> in_progress_;
  // Members of the object streams the scan found, by number.
  std::unordered_map<uint32_t, Entry> packed_members_;
  bool packed_members_ready_ = false;
  bool finding_packed_members_ = false;
  size_t cached_bytes_ = 0;  // members' text kept
  size_t decodes_ = 0;
};

}  // namespace quorvel

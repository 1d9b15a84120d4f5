// The cross-reference table: where each object of the input lives, as the
// sections read or a scan of the file say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

namespace quorvel {

struct Entry {
  enum Type : uint8_t { Unset, Free, InFile, InStream };
  uint8_t type = Unset;
  uint16_t gen = 0;
  uint32_t index = 0;  // position inside the object stream
  uint64_t where = 0;  // file offset, or the object stream's number
};

// Object numbers above this are not real objects.
constexpr uint32_t kMaxObjectNumber = 8388607;
// A position that no object has.
constexpr uint64_t kNowhere = UINT64_MAX;

class XrefTable {
 public:
  explicit XrefTable(uint64_t file_size) : file_size_(file_size) {}

  size_t size() const { return table_.size(); }
  const Entry& operator[](size_t num) const { return table_[num]; }
  // A file cannot hold more objects than it has bytes; a tiny file that
  // names object 8,000,000 must not cost a table that large.
  uint64_t most_objects() const;
  // Sets num's entry, or with override_older false fills it only where no
  // newer section spoke of num. False when num is beyond what this file
  // can hold.
  bool set(uint64_t num, const Entry& e, bool override_older);
  // Whether a section read marked num free past the table's end.
  bool is_free_past_end(uint64_t num) const;
  // An entry found pointing astray, set right.
  void correct_where(uint32_t num, uint64_t where) {
    table_[num].where = where;
    ++corrected_;
  }
  void correct(uint32_t num, const Entry& e) {
    table_[num] = e;
    ++corrected_;
  }
  // Takes num gen as an object although the entry lists num under another
  // generation.
  void take_other_generation(uint32_t num, uint32_t gen) {
    other_generations_.insert(uint64_t(num) << 16 | gen);
    ++corrected_;
  }
  // Counts an entry added for an object the sections did not list.
  void count_correction() { ++corrected_; }
  size_t corrected_entries() const { return corrected_; }

  bool exists(uint32_t num, uint32_t gen) const {
    if (num == 0 || num >= table_.size()) return false;
    const Entry& e = table_[num];
    if (e.type == Entry::InFile && e.gen != gen) return other_generations_.count(uint64_t(num) << 16 | gen) > 0;
    return e.type == Entry::InFile || (e.type == Entry::InStream && gen == 0);
  }
  uint32_t gen_of(uint32_t num) const {
    return num < table_.size() && table_[num].type == Entry::InFile ? table_[num].gen : 0;
  }
  // Where num lies in the file; for an object in an object stream, where
  // that stream lies.
  uint64_t position_of(uint32_t num) const;
  bool any_in_stream() const;
  // Forgets every entry, for a table rebuilt from scratch.
  void clear() {
    table_.clear();
    free_runs_.clear();
  }

 private:
  void free_past_end(uint64_t num);

  uint64_t file_size_;
  std::vector<Entry> table_;
  // Runs [first, end) of numbers that sections read so far mark free, past
  // the table's end when they were read.
  std::map<uint64_t, uint64_t> free_runs_;
  // Objects referred to under a generation other than the table's, taken
  // as the file defines them, as num << 16 | gen.
  std::unordered_set<uint64_t> other_generations_;
  size_t corrected_ = 0;
};

}  // namespace quorvel

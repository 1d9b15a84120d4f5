// The cross-reference table's entries and lookups.
#include "xref_table.h"

#include <algorithm>
#include <iterator>

namespace quorvel {

uint64_t XrefTable::most_objects() const {
  return std::min<uint64_t>(kMaxObjectNumber, std::max<uint64_t>(file_size_, 1 << 20));
}

bool XrefTable::set(uint64_t num, const Entry& e, bool override_older) {
  if (num > most_objects()) return false;
  // A free entry past the table's end is kept as part of a run of them,
  // not in the table: a section declaring millions of them must not cost a
  // table that large. It still hides older sections' entries.
  if (!override_older && num >= table_.size()) {
    if (e.type == Entry::Free) {
      free_past_end(num);
      return true;
    }
    if (is_free_past_end(num)) return true;
  }
  if (num >= table_.size()) table_.resize(static_cast<size_t>(num) + 1);
  Entry& slot = table_[static_cast<size_t>(num)];
  if (!override_older && slot.type == Entry::Unset && is_free_past_end(num)) return true;
  if (override_older || slot.type == Entry::Unset) slot = e;
  return true;
}

void XrefTable::free_past_end(uint64_t num) {
  auto after = free_runs_.upper_bound(num);
  if (after != free_runs_.begin()) {
    auto run = std::prev(after);
    if (num <= run->second) {
      run->second = std::max(run->second, num + 1);
      return;
    }
  }
  free_runs_.emplace(num, num + 1);
}

bool XrefTable::is_free_past_end(uint64_t num) const {
  if (free_runs_.empty()) return false;
  auto after = free_runs_.upper_bound(num);
  return after != free_runs_.begin() && num < std::prev(after)->second;
}

uint64_t XrefTable::position_of(uint32_t num) const {
  if (num >= table_.size()) return kNowhere;
  const Entry& e = table_[num];
  if (e.type == Entry::InFile) return e.where;
  if (e.type == Entry::InStream && e.where < table_.size() && table_[e.where].type == Entry::InFile)
    return table_[e.where].where;
  return kNowhere;
}

bool XrefTable::any_in_stream() const {
  return std::any_of(table_.begin(), table_.end(), [](const Entry& e) { return e.type == Entry::InStream; });
}

}  // namespace quorvel

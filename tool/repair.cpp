// Rebuilding the cross-reference table from a scan of the whole file.
#include <algorithm>
#include <string>

#include "document.h"
#include "scan.h"
#include "table_repair.h"

namespace quorvel {

void Document::scan_file() {
  if (scan_.done()) return;
  // Every object is read only to find it.
  Findings::Scope finding_only(findings_, Findings::Mode::Ignore);
  scan_.run(source_, header_.base, &strings_, table_.most_objects(), parser_);
}

uint64_t Document::definition_of(uint32_t num) {
  scan_file();
  return scan_.definition_of(num);
}

size_t Document::revisions_before(uint64_t position) {
  scan_file();
  const auto& trailers = scan_.trailers_in_file_order();
  return static_cast<size_t>(std::count_if(trailers.begin(), trailers.end(),
                                           [position](const auto& t) { return t.first < position; }));
}

void Document::repair() {
  repaired_ = true;
  table_.clear();
  streams_.clear();
  scan_file();
  report_.warn(rebuild_reason_ + "; cross-reference table rebuilt from the whole file, the newest definition of each "
               "object kept");
  list_definitions(table_, scan_);
  trailer_ = Trailer::from_found(scan_.trailers_in_file_order());
  if (trailer_.encrypt_differs)
    report_.warn("the file's trailers name different encryption dictionaries; the last one in the file taken");
  // A file cut short before its trailer still holds its encryption
  // dictionary, and its objects are still encrypted: copied as if clear,
  // the ciphertext would become the copy's content.
  if (trailer_.encrypt.empty()) trailer_.name_encryption(unnamed_encryption(scan_, table_));
  decide_encryption();
  open_security();  // object streams may be encrypted
  list_packed_members(table_, scan_, streams_);
  if (!root_is_catalog()) trailer_.take_root(find_catalog(table_, *this, trailer_.root));
}

bool Document::cut_short() const {
  if (!repaired_) return false;
  size_t end = bytes_.size();
  while (end > header_.base && is_space(static_cast<unsigned char>(bytes_[end - 1]))) --end;
  return end < header_.base + 5 || bytes_.compare(end - 5, 5, "%%EOF") != 0;
}

}  // namespace quorvel

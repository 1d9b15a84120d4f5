// Rebuilding the cross-reference table from a scan of the whole file.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "document.h"
#include "pages.h"
#include "scan.h"
#include "work_counts.h"

namespace quorvel {

void Document::scan_file() {
  if (scan_.done()) return;
  // Indirect lengths are not followed: the table they need is being built.
  // Every object is read only to find it.
  Findings::Scope finding_only(findings_, Findings::Mode::Ignore);
  scan_.run(source_, base_, &strings_, table_.most_objects(), [this](size_t at, int64_t num, Object& out) {
    return parse_at(at, num, out, kMaxResolveDepth, false);
  });
}

uint64_t Document::definition_of(uint32_t num) {
  scan_file();
  return scan_.definition_of(num);
}

void Document::repair() {
  repaired_ = true;
  table_.clear();
  trailer_ = Trailer{};
  streams_.clear();
  scan_file();
  report_.warn(rebuild_reason_ + "; cross-reference table rebuilt from the whole file, the newest definition of each "
               "object kept");

  std::vector<uint64_t> defined_at;  // where each entry's definition sits
  for (const FileScan::Definition& d : scan_.definitions()) {
    Entry e;
    e.type = Entry::InFile;
    e.where = d.at;
    e.gen = d.gen;
    // Numbered beyond what the file can hold: a loss only where something
    // names it, and told there.
    if (!table_.set(d.num, e, true)) continue;
    if (defined_at.size() < table_.size()) defined_at.resize(table_.size());
    defined_at[d.num] = d.at;
  }
  for (const auto& t : scan_.trailers_in_file_order()) trailer_.absorb(t.second, true);
  if (trailer_.encrypt_differs)
    report_.warn("the file's trailers name different encryption dictionaries; the last one in the file taken");
  if (trailer_.encrypt.empty()) take_unnamed_encryption();
  decide_encryption();
  open_security();  // object streams may be encrypted

  // Objects in object streams, unless a later direct definition replaced
  // them. Every definition of a stream's number reads the one stream the
  // table holds; its members are walked where the last one stands, which
  // decides as walking at each would, so that a file defining one big
  // stream many times costs no walk of its members for each.
  std::unordered_map<uint32_t, uint64_t> last_at;
  for (const FileScan::Definition& d : scan_.definitions())
    if (d.object_stream) last_at[d.num] = d.at;
  for (const FileScan::Definition& d : scan_.definitions()) {
    if (!d.object_stream) continue;
    auto s = streams_.get(d.num, 0);
    if (!s || last_at[d.num] != d.at) continue;
    work_counts().members_compared += s->members.size();
    for (size_t i = 0; i < s->members.size(); ++i) {
      uint32_t member = s->members[i].num;
      if (member == 0 || member == d.num) continue;
      if (member < table_.size() && table_[member].type == Entry::InFile && defined_at[member] > d.at) continue;
      Entry e;
      e.type = Entry::InStream;
      e.where = d.num;
      e.index = static_cast<uint32_t>(i);
      if (!table_.set(member, e, true)) continue;
      if (defined_at.size() < table_.size()) defined_at.resize(table_.size());
      defined_at[member] = d.at;
    }
  }
  if (!root_is_catalog()) find_catalog();
}

// A file cut short before its trailer still holds its encryption
// dictionary, and its objects are still encrypted: copied as if clear, the
// ciphertext would become the copy's content.
void Document::take_unnamed_encryption() {
  const Token found = unnamed_encryption(scan_, table_);
  if (found.kind != Tok::Ref) return;
  trailer_.encrypt.assign(1, found);
  unnamed_encryption_ = true;
}

bool Document::cut_short() const {
  if (!repaired_) return false;
  size_t end = bytes_.size();
  while (end > base_ && is_space(static_cast<unsigned char>(bytes_[end - 1]))) --end;
  return end < base_ + 5 || bytes_.compare(end - 5, 5, "%%EOF") != 0;
}

// The last catalog with a page tree, else the last catalog: the writer
// rebuilds a missing page tree. Without any typed so, the dictionary the
// trailer names is the catalog, unless it is a page or a node of pages.
void Document::find_catalog() {
  const Token named = trailer_.root;
  trailer_.root = Token{};
  Token without_pages;
  Object obj;
  for (uint32_t num = 1; num < table_.size(); ++num) {
    uint32_t gen = table_[num].type == Entry::InFile ? table_[num].gen : 0;
    if (!load(num, gen, obj, 0, true)) continue;
    size_t type = dict_find(obj.value, "Type");
    if (type == npos || !is_name(obj.value[type], "Catalog")) continue;
    Token ref{Tok::Ref, "", num, gen};
    (dict_find(obj.value, "Pages") != npos ? trailer_.root : without_pages) = ref;
  }
  if (trailer_.root.kind != Tok::Ref) trailer_.root = without_pages;
  if (trailer_.root.kind != Tok::Ref && named.kind == Tok::Ref && named.num > 0 && named.num <= kMaxObjectNumber &&
      load(static_cast<uint32_t>(named.num), named.gen, obj, 0, true) && obj.value[0].kind == Tok::DictOpen &&
      !is_page_or_node(obj.value))
    trailer_.root = named;
}

}  // namespace quorvel

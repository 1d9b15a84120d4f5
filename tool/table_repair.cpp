// Rebuilding the cross-reference table from a scan of the whole file.
#include "table_repair.h"

#include <unordered_map>

#include "pages.h"
#include "work_counts.h"

namespace quorvel {

// Builds the table in steps that depend on their order. Direct definitions go in first, with their
// file offsets; packed members are then weighed against those offsets, so list_packed_members
// needs list_definitions to have run. The catalog search loads objects by number through the
// filled table.
void list_definitions(XrefTable& table, const FileScan& scan) {
  for (const FileScan::Definition& d : scan.definitions()) {
    Entry e;
    e.type = Entry::InFile;
    e.where = d.at;
    e.gen = d.gen;
    table.set(d.num, e, true);
  }
}

// An entry listed in the file is where the last definition of its number
// sits, so that is what a stream defined before it yields to.
void list_packed_members(XrefTable& table, const FileScan& scan, ObjectStreams& streams) {
  // A stream 7 defined at 100 and 900 keeps 900 here, so its members are walked only there.
  std::unordered_map<uint32_t, uint64_t> last_at;
  for (const FileScan::Definition& d : scan.definitions())
    if (d.object_stream) last_at[d.num] = d.at;
  for (const FileScan::Definition& d : scan.definitions()) {
    if (!d.object_stream) continue;
    auto s = streams.get(d.num, 0);
    if (!s || last_at[d.num] != d.at) continue;
    work_counts().members_compared += s->members.size();
    for (size_t i = 0; i < s->members.size(); ++i) {
      const uint32_t member = s->members[i].num;
      // Number 0 never names an object, and a stream listed as its own member could not be reached
      // to unpack it.
      if (member == 0 || member == d.num) continue;
      // A direct object at 500 outlasts a stream at 300 but yields to one at 800. In an InStream
      // entry where is a stream's number, not an offset, hence the type test.
      if (member < table.size() && table[member].type == Entry::InFile && table[member].where > d.at) continue;
      Entry e;
      e.type = Entry::InStream;
      e.where = d.num;
      e.index = static_cast<uint32_t>(i);
      table.set(member, e, true);
    }
  }
}

Token find_catalog(const XrefTable& table, ObjectSource& objects, const Token& named) {
  Token with_pages, without_pages;
  Object obj;
  for (uint32_t num = 1; num < table.size(); ++num) {
    uint32_t gen = table[num].type == Entry::InFile ? table[num].gen : 0;
    if (!objects.load(num, gen, obj, 0, true)) continue;
    size_t type = dict_find(obj.value, "Type");
    if (type == npos || !is_name(obj.value[type], "Catalog")) continue;
    // Each match overwrites the last, so the highest number wins.
    Token ref{Tok::Ref, "", num, gen};
    (dict_find(obj.value, "Pages") != npos ? with_pages : without_pages) = ref;
  }
  if (with_pages.kind == Tok::Ref) return with_pages;
  if (without_pages.kind == Tok::Ref) return without_pages;
  // The range is checked before the cast to 32 bits, which would turn 4294967297 into 1.
  if (named.kind == Tok::Ref && named.num > 0 && named.num <= kMaxObjectNumber &&
      objects.load(static_cast<uint32_t>(named.num), named.gen, obj, 0, true) && obj.value[0].kind == Tok::DictOpen &&
      !is_page_or_node(obj.value))
    return named;
  return Token{};
}

}  // namespace quorvel

// Loading an object: parsed where the table says and decrypted, or taken
// from an object stream; looked up in a scan of the file when the table
// points astray.
#include "document.h"

#include <algorithm>


namespace quorvel {


bool Document::reaches(uint32_t num, uint32_t gen) {
  return exists(num, gen) || take_unlisted(num, gen);
}

bool Document::deleted(uint32_t num, uint32_t gen) const {
  if (num >= table_.size()) return table_.is_free_past_end(num);
  const Entry& e = table_[num];
  if (e.type == Entry::Unset) return table_.is_free_past_end(num);
  return e.type == Entry::Free || (e.type == Entry::InFile && e.gen > gen);
}

// A table one entry short of the objects in the file is common damage; so
// is an entry with the wrong generation. A free entry stays free: it names
// an object that an update deleted.
bool Document::take_unlisted(uint32_t num, uint32_t gen) {
  if (num == 0 || num > kMaxObjectNumber || gen > 65535) return false;
  const uint8_t type = num < table_.size() ? table_[num].type : uint8_t(Entry::Unset);
  if (type != Entry::Unset && type != Entry::InFile) return false;
  if (type == Entry::Unset && table_.is_free_past_end(num)) return false;
  const uint64_t found = definition_of(num);
  if (found == kNowhere) return type == Entry::Unset && take_packed(num, gen);
  if (scan_.generation_of(num) != gen) return false;
  const std::string name = "object " + std::to_string(num) + " " + std::to_string(gen) + ": ";
  if (type == Entry::InFile) {
    table_.take_other_generation(num, gen);
    findings_.keep(num, name + "the cross-reference table lists it as generation " + std::to_string(table_[num].gen) +
                            "; taken as the file defines it");
  } else {
    Entry e;
    e.type = Entry::InFile;
    e.gen = static_cast<uint16_t>(gen);
    e.where = found;
    if (!table_.set(num, e, true)) return false;
    table_.count_correction();
    findings_.keep(num, name + "missing from the cross-reference table; taken from where the file defines it");
  }
  return true;
}

// An object that the table does not list and that no definition in the
// file holds may lie in an object stream, as the scan finds those too.
bool Document::take_packed(uint32_t num, uint32_t gen) {
  if (gen != 0 || key_pending()) return false;
  const Entry packed = packed_member(num);
  if (packed.type != Entry::InStream || !table_.set(num, packed, true)) return false;
  table_.count_correction();
  findings_.keep(num, "object " + std::to_string(num) + " 0: missing from the cross-reference table; found in object stream " +
                          std::to_string(packed.where));
  return true;
}

bool Document::load(uint32_t num, uint32_t gen, Object& out, int depth, bool value_only) {
  ++loads_;
  if (depth > kMaxResolveDepth || !reaches(num, gen)) return false;
  const Entry e = table_[num];
  if (e.type == Entry::InStream) return !encryption_.opening() && load_from_stream(num, e, out, depth);
  // Checked before narrowing, so that a 32-bit build never wraps an offset.
  if (e.where < bytes_.size() && parse_at(static_cast<size_t>(e.where), num, out, depth, value_only)) {
    decrypt_unless_part(num, gen, out);
    return true;
  }
  // The table points at the wrong bytes; the rest of it may still be right.
  const uint64_t found = definition_of(num);
  if (found == kNowhere) return !encryption_.opening() && load_found_in_object_stream(num, gen, out, depth);
  if (found == e.where) return false;
  table_.correct_where(num, found);
  if (!parse_at(static_cast<size_t>(found), num, out, depth, value_only)) return false;
  decrypt_unless_part(num, gen, out);
  return true;
}

// An object stream's members come out decrypted with the stream; the
// encryption dictionary and its parts are stored in clear.
void Document::decrypt_unless_part(uint32_t num, uint32_t gen, Object& out) {
  if (security() && !encryption_.is_part(num)) encryption_.decrypt(num, gen, out);
}

bool Document::load_from_stream(uint32_t num, const Entry& e, Object& out, int depth) {
  auto stream = streams_.get(static_cast<uint32_t>(e.where), depth);
  if (!stream) return false;
  Mends mends;
  const char* cut_by = nullptr;
  if (!ObjectStreams::read_member(*stream, num, e.index, out, mends, &cut_by)) return false;
  findings_.mends(num, mends, cut_by);
  findings_.stream_extent(num, nullptr, false);
  return true;
}

// An object whose entry points astray and that no scan of the file finds
// may still lie in an object stream, as the scan finds objects in the file.
bool Document::load_found_in_object_stream(uint32_t num, uint32_t gen, Object& out, int depth) {
  if (gen != 0) return false;
  const Entry packed = packed_member(num);
  if (packed.type != Entry::InStream || !load_from_stream(num, packed, out, depth)) return false;
  table_.correct(num, packed);
  return true;
}

// Where num lies among the members of the object streams the scan found.
// An object stream the table does not list (a hybrid file's, when its
// cross-reference stream is lost) is taken from where the file defines it.
Entry Document::packed_member(uint32_t num) {
  if (!streams_.packed_members_known()) {
    scan_file();
    for (const FileScan::Definition& d : scan_.definitions())
      if (d.object_stream && (d.num >= table_.size() || table_[d.num].type == Entry::Unset)) take_unlisted(d.num, d.gen);
  }
  return streams_.packed_member(num, scan_.definitions());
}

void Document::tell_findings(uint32_t num, uint32_t nulls_filled) {
  findings_.tell(num, nulls_filled, !written_as_dictionary(num));
}

bool Document::written_as_dictionary(uint32_t num) const {
  return (trailer_.root.kind == Tok::Ref && trailer_.root.num == num) ||
         (security() && encrypt_object() && num == encrypt_object());
}

void Document::tell_findings_of_encryption() {
  if (!security()) return;
  // Read into the dictionary, its parts' values alone reach the copy there.
  for (uint32_t part : encryption_.parts()) findings_.tell(part, 0, false);
}

}  // namespace quorvel

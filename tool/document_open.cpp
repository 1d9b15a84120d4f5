// Opening a document: its header, the trailer in force, its encryption and
// whether its catalog is found where the cross-reference data says.
#include <algorithm>

#include "document.h"
#include "header.h"
#include "scan.h"
#include "xref.h"

namespace quorvel {

// /Encrypt null is no encryption. A reference to an object found nowhere
// is damage: copied as if clear, the file's ciphertext would be written as
// its content.
void Document::decide_encryption() {
  const auto& v = trailer_.encrypt;
  const bool found = !v.empty() && v[0].kind == Tok::Ref && v[0].num > 0 && v[0].num <= kMaxObjectNumber &&
                     reaches(static_cast<uint32_t>(v[0].num), v[0].gen);
  if (!trailer_.settle_encryption(found)) throw Refused(Refusal::Damaged, "its encryption dictionary is missing");
}

void Document::open() {
  header_ = read_header(bytes_);
  XrefReader sections(source_, header_.base, &strings_, table_, report_, parser_, findings_, trailer_);
  bool usable = sections.read_chain(rebuild_reason_);
  read_xref_stream_ = sections.read_a_stream();
  kept_texts_ = sections.take_kept_texts();
  section_starts_ = sections.section_starts();
  std::sort(section_starts_.begin(), section_starts_.end());
  last_eof_ = bytes_.rfind("%%EOF");
  // Before any scan of the file parses objects: what it reads is kept.
  table_read_ = usable;
  parser_.confirm_object_ends([this](size_t at) { return table_ends_object_at(at); });
  if (usable && defined_after_last_startxref()) {
    usable = false;
    rebuild_reason_ = "the file holds objects after its last startxref, so an update's cross-reference table is lost";
  }
  if (usable) {
    rebuild_reason_ = "the cross-reference table leads to no document catalog with a page tree";
    decide_encryption();
    open_security();
  }
  usable = usable && root_is_catalog();
  if (!usable) repair();
  rebuild_reason_ = "a cross-reference entry points at the wrong object";
  // Without a header only a body with a catalog makes this a PDF.
  if (!header_.found && trailer_.root.kind != Tok::Ref) throw Damage("not a PDF file: it has no %PDF- header and no catalog");
  decide_encryption();
  name_streams_kept_apart();
}

// Where embedded files or metadata are encrypted otherwise than other
// streams, a stream is one by what names it, whatever its /Type says (the
// key is optional): the catalog's /Metadata, the files of any /EF
// dictionary. Only embedded files need every object read to be found.
void Document::name_streams_kept_apart() {
  const Security* s = security();
  if (!s || (!s->embedded_files_differ() && !s->metadata_differs())) return;
  // Objects are read here only to be looked at: their damage is told when
  // the copy reads them, if it does.
  Findings::Scope looking_only(findings_, Findings::Mode::Ignore);
  std::unordered_map<uint32_t, Named> named;
  std::unordered_set<uint32_t> ef_lists;
  Object obj;
  if (trailer_.root.kind == Tok::Ref && trailer_.root.num > 0 && trailer_.root.num <= kMaxObjectNumber &&
      load(static_cast<uint32_t>(trailer_.root.num), trailer_.root.gen, obj, 0, true))
    note_named_streams(obj.value, named, ef_lists);
  for (uint32_t num = 1; s->embedded_files_differ() && num < table_.size(); ++num) {
    const Entry& e = table_[num];
    if ((e.type == Entry::InFile || e.type == Entry::InStream) && load(num, e.gen, obj, 0, true))
      note_named_streams(obj.value, named, ef_lists);
  }
  for (uint32_t num : ef_lists)
    if (num < table_.size() && load(num, table_[num].gen, obj, 0, true)) note_embedded_files(obj.value, 0, named);
  encryption_.name_streams(std::move(named));
}

// A string may hold "endobj 9 0 obj" or "endobj xref" as text. Where the
// table was read whole, an object or a table starts where it says: an
// "endobj" ends an object only when the object the table places next
// follows it, or a section of the chain read, a startxref that names one,
// or the file's last %%EOF. A table rebuilt by a scan knows no more than
// the bytes do.
bool Document::table_ends_object_at(size_t at) {
  if (!table_read_ || repaired_) return true;
  const std::string_view after = source_.view_at(at + 6, 64);
  size_t p = 0;
  while (p < after.size() && is_space(after[p])) ++p;
  const std::string_view rest = after.substr(p);
  const size_t word = at + 6 + p;
  if (rest.empty()) return true;
  if (rest.substr(0, 4) == "xref") return section_starts_at(word);
  if (rest.substr(0, 5) == "%%EOF") return word == last_eof_;
  if (rest.substr(0, 9) == "startxref") return startxref_names_a_section(rest.substr(9));
  uint64_t num = 0;
  size_t digits = 0;
  for (; digits < rest.size() && digits < 8 && is_digit(rest[digits]); ++digits) num = num * 10 + (rest[digits] - '0');
  if (digits == 0 || num >= table_.size()) return false;
  const Entry& e = table_[num];
  return e.type == Entry::InFile && e.where == word;
}

bool Document::section_starts_at(size_t at) const {
  return std::binary_search(section_starts_.begin(), section_starts_.end(), at);
}

// after: what follows the "startxref", an offset from the header's start.
bool Document::startxref_names_a_section(std::string_view after) const {
  size_t p = 0;
  while (p < after.size() && is_space(after[p])) ++p;
  uint64_t offset = 0;
  size_t digits = 0;
  for (; p < after.size() && digits < 15 && is_digit(after[p]); ++p, ++digits) offset = offset * 10 + (after[p] - '0');
  return digits > 0 && section_starts_at(header_.base + static_cast<size_t>(offset));
}

bool Document::root_is_catalog() {
  if (trailer_.root.kind != Tok::Ref || trailer_.root.num > kMaxObjectNumber) return false;
  Object root;
  if (!load(static_cast<uint32_t>(trailer_.root.num), trailer_.root.gen, root)) return false;
  size_t pages = dict_find(root.value, "Pages");
  if (pages == npos || root.value[pages].kind != Tok::Ref) return pages != npos;
  // A table that does not know the page tree is worse than a scan.
  Object tree;
  const Token& ref = root.value[pages];
  return ref.num <= kMaxObjectNumber && load(static_cast<uint32_t>(ref.num), ref.gen, tree, 0, true) &&
         tree.value[0].kind == Tok::DictOpen;
}

// A file cut short can lose its last update's table and startxref with its
// tail; the startxref left is an older revision's, and copying that revision
// would silently drop the update's objects, which still lie after it.
bool Document::defined_after_last_startxref() {
  const size_t sx = bytes_.rfind("startxref");
  if (sx == std::string_view::npos || !has_object_header(bytes_, sx, bytes_.size())) return false;
  scan_file();
  const auto& defined = scan_.definitions();
  return std::any_of(defined.begin(), defined.end(), [sx](const FileScan::Definition& d) { return d.at > sx; });
}

bool Document::used_compact_form() const {
  return read_xref_stream_ || table_.any_in_stream();
}


}  // namespace quorvel

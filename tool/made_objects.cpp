// The objects the copy makes, and the trailer's entries.
#include "made_objects.h"

namespace quorvel {

uint32_t MadeObjects::plan_info() {
  const Trailer& t = copy_.doc.trailer();
  // Zero stands for no object here, so a reference that gets no number falls through to the
  // warning, unless it names a deleted object, which is dropped silently.
  uint32_t info = t.info.kind == Tok::Ref ? copy_.numbers.number(t.info) : 0;
  if (t.info.kind == Tok::Ref && !info && !copy_.numbers.names_deleted(t.info))
    copy_.report.warn("the trailer's /Info " + std::to_string(t.info.num) + " " + std::to_string(t.info.gen) +
                      " R names no object in the file, left out");
  if (info || t.info_dict.empty()) return info;
  // A document information dictionary written in the trailer itself
  // becomes an object of its own, as readers expect it.
  copy_.report.warn("the trailer's /Info is a dictionary rather than a reference; written as an object of its own");
  // Only the number is reserved here, so that the trailer can name it; write_info_in_place fills
  // the object in when its job comes up.
  return copy_.plan.add(Job::InfoInPlace);
}

void MadeObjects::write_info_in_place(uint32_t new_num) {
  copy_.ser.start_made_object("the trailer's /Info");
  // Asked once, since sealing and finishing must agree on whether the object is packed.
  const bool packing = copy_.output.packs(false, kMade);
  Object info;
  info.value = copy_.doc.trailer().info_dict;
  copy_.seal_unless_packed(info, new_num, packing);
  copy_.ser.append(info.value, 0, info.value.size());
  copy_.finish_object(new_num, packing);
}

// Keeps the text for trailer_entries, which therefore has to be called after this; with no other
// entries it stays empty.
void MadeObjects::write_other_trailer_entries() {
  const std::vector<Token> other = copy_.doc.trailer().other();
  if (other.empty()) return;
  copy_.ser.start_made_object("the trailer");
  copy_.ser.append(other, 0, other.size());
  other_entries_ = " " + copy_.text();
}

// Typed, and pointing to a rebuilt page tree where there is one.
void MadeObjects::write_new_catalog(uint32_t new_num) {
  const bool packing = copy_.output.packs(false, kMade);
  Object catalog = copy_.pages.made_catalog();
  copy_.ser.start_made_object("the catalog", 0, copy_.pages.catalog_edits(catalog.value));
  copy_.seal_unless_packed(catalog, new_num, packing);
  const auto& v = catalog.value;
  // Zero when no new page tree was planned; the catalog's own /Pages is then kept.
  const uint32_t tree = copy_.new_tree;
  std::string& text = copy_.text();
  text += "<</Type/Catalog";
  if (tree) text += "/Pages " + std::to_string(tree) + " 0 R";
  // Keys already written above are skipped, as a dictionary must not hold the same key twice:
  // /Type in any case, /Pages only when the new tree took its place.
  copy_.ser.append_entries(v, [tree](const Token& k) { return !is_name(k, "Type") && !(tree && is_name(k, "Pages")); });
  copy_.text() += ">>";
  copy_.finish_object(new_num, packing);
}

void MadeObjects::plan_new_page_tree() {
  // Must run before write_new_catalog, which reads new_tree to point /Pages at this object.
  copy_.new_tree = copy_.plan.add(Job::MadePageTree);
  copy_.pages.tell_of_new_tree();
}

void MadeObjects::write_new_page_tree(uint32_t new_num) {
  copy_.ser.start_made_object();
  std::string& text = copy_.text();
  text = "<</Type/Pages/Kids[";
  for (const Token& page : copy_.pages.tree().rebuilt) {
    if (text.back() != '[') text += ' ';
    const uint32_t node = static_cast<uint32_t>(page.num);
    // A DictOpen token marks a page written in place: its num is the node that holds it and its
    // gen where it starts there, not a generation. Other tokens are references and are simply
    // numbered.
    const uint32_t n = page.kind == Tok::DictOpen
                           ? copy_.pages.hoist_kid(node, copy_.doc.gen_of(node), page.gen)
                           : copy_.ser.number_kid(page);
    text += std::to_string(n) + " 0 R";
  }
  // The loop writes one reference for each rebuilt page, so the size of the list is the /Count.
  text += "]/Count " + std::to_string(copy_.pages.tree().rebuilt.size()) + ">>";
  copy_.finish_object(new_num, copy_.output.packs(false, kMade));
}

void MadeObjects::write_empty_page(uint32_t new_num, const Job& job) {
  copy_.ser.start_made_object();
  copy_.text() = copy_.pages.empty_page(copy_.plan.number_of(job.num), {job.num, job.gen});
  ++copy_.summary.pages;
  copy_.finish_object(new_num, copy_.output.packs(false, job.num));
}

// Each part brings its own leading space, so encrypt_entry must too unless it is empty. /Root is
// fixed, which requires the catalog to be object 1 of the copy.
std::string MadeObjects::trailer_entries(uint32_t info, const std::string& encrypt_entry) const {
  std::string s = " /Root 1 0 R";
  if (info) s += " /Info " + std::to_string(info) + " 0 R";
  s += encrypt_entry;
  s += other_entries_;
  const auto& id = copy_.doc.trailer().id;
  if (!id.empty()) {
    s += " /ID ";
    // The tokens are joined without spaces, which strings and brackets allow as they delimit
    // themselves.
    for (const Token& t : id) s += t.text;
  }
  s += " ";
  return s;
}

}  // namespace quorvel

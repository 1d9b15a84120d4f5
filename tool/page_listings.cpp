// Pages listed more than once, loaded once and copied for each further listing.
#include "page_listings.h"

#include "pages.h"

namespace quorvel {

// Goes by object number alone, so references that differ only in generation count as the same kid.
bool PageListings::first_listing(const Token& ref) {
  const size_t num = static_cast<size_t>(ref.num);
  // Grows only as far as the number needs: for object 7 with five flags held, to eight, the new
  // ones false.
  if (listed_kids_.size() <= num) listed_kids_.resize(num + 1, false);
  if (!listed_kids_[num]) {
    listed_kids_[num] = true;
    return true;
  }
  return false;
}

// Loading a page again for every listing would cost time, and spend the
// lexer's budget for strings until a big page's strings no longer load.
const Object* PageListings::duplicated_page(uint32_t num, uint32_t gen) {
  auto it = duplicated_pages_.find(num);
  if (it == duplicated_pages_.end()) {
    Object page;
    if (doc_.load(num, gen, page)) type_page_(num, page);
    // What is no page is kept with an empty value, so that asking again neither loads nor types it
    // again.
    if (!is_page(page.value, &doc_)) page = Object{};
    it = duplicated_pages_.emplace(num, std::move(page)).first;
  }
  return it->second.value.empty() ? nullptr : &it->second;
}

// Loads nothing, and unlike duplicated_page hands back the empty object kept for what proved no
// page, so callers must check its value before reading it.
const Object* PageListings::listed_page(uint32_t num) const {
  auto it = duplicated_pages_.find(num);
  return it == duplicated_pages_.end() ? nullptr : &it->second;
}

bool PageListings::load_for_copy(uint32_t num, uint32_t gen, Object& obj) {
  auto it = duplicated_pages_.find(num);
  if (it == duplicated_pages_.end() || it->second.value.empty()) return doc_.load(num, gen, obj);
  // A copy, so that changes to obj leave the page kept for the other listings as it was.
  obj = it->second;
  return true;
}

bool PageListings::is_page_key(const Token& key) {
  static const char* const kPageKeys[] = {
      "Type", "Parent", "LastModified", "Resources", "MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox",
      "BoxColorInfo", "Contents", "Rotate", "Group", "Thumb", "B", "Dur", "Trans", "Annots", "AA", "Metadata",
      "PieceInfo", "StructParents", "ID", "PZ", "SeparationInfo", "Tabs", "TemplateInstantiated", "PresSteps",
      "UserUnit", "VP", "AF", "OutputIntents", "DPart"};
  for (const char* k : kPageKeys)
    if (is_name(key, k)) return true;
  return false;
}

void PageListings::tell_of_left_keys(uint32_t page, size_t left) {
  // With left at 0 the page is not marked as told, so a later call with keys left out still warns,
  // once per page.
  if (left && told_left_keys_.insert(page).second)
    report_.warn("object " + std::to_string(page) +
                       ": page listed more than once; its further listings share its values and leave out its " +
                       std::to_string(left) + " keys that pages do not define, kept on the page itself");
}

}  // namespace quorvel

// The pages the copy loses, told, tallied and summed up; the empty page.
#include "page_losses.h"

#include "pages.h"

namespace quorvel {

void PageLosses::repeat_node(uint32_t node, int64_t pages) {
  repeated_pages_ += static_cast<size_t>(pages);
  if (!repeated_node_) repeated_node_ = node;
  ++repeated_listings_;
}

void PageLosses::tell_of_empty_page(const std::string& node_name, const Token& ref) {
  const uint32_t num = static_cast<uint32_t>(ref.num);
  const bool gone = !doc_.exists(num, ref.gen);
  const bool cut = doc_.cut_short() && (gone || doc_.position_of(num) == doc_.last_definition_at());
  doc_.tell_findings(num);  // why the page cannot be read, where the empty page stands in for it
  report_.warn(node_name + ": page " + std::string(ref.text) +
                         (cut    ? " lies past the end of the file, which is cut short"
                          : gone ? " names no object in the file"
                                 : " cannot be read, its object is damaged") +
                         "; kept as an empty page",
                     true);
  if (!cut) ++unreadable_pages_;
}

std::string PageLosses::empty_page(uint32_t parent, std::pair<uint32_t, uint32_t> node, bool inherits_media_box) {
  std::string text = "<</Type/Page/Parent " + std::to_string(parent) + " 0 R";
  if (!inherits_media_box) {
    // The page before gives its size, else the first page beside it.
    if (last_media_box_.empty()) note_media_box_of_a_kid(node);
    text += "/MediaBox" + (last_media_box_.empty() ? "[0 0 612 792]" : last_media_box_);
  }
  text += "/Resources<<>>>>";
  ++empty_pages_written_;
  return text;
}

// The /MediaBox of the first kid of node that is a page with one.
void PageLosses::note_media_box_of_a_kid(std::pair<uint32_t, uint32_t> node) {
  Object obj, kid;
  if (!load_ref(doc_, Token{Tok::Ref, "", node.first, node.second}, obj) || obj.value[0].kind != Tok::DictOpen) return;
  const auto& v = obj.value;
  const size_t kids = dict_find(v, "Kids");
  if (kids == npos || v[kids].kind != Tok::ArrayOpen) return;
  for (size_t i : ArrayItems(v, kids)) {
    if (!last_media_box_.empty()) return;
    if (v[i].kind == Tok::Ref && names_an_object(doc_, v[i]) && load_ref(doc_, v[i], kid) && is_page(kid.value, &doc_))
      note_media_box(kid.value, dict_find(kid.value, "MediaBox"));
  }
}

void PageLosses::note_media_box(const std::vector<Token>& v, size_t box) {
  if (box == npos || v[box].kind != Tok::ArrayOpen || skip_value(v, box) != box + 6) return;
  std::string text = "[";
  for (size_t k = box + 1; k < box + 5; ++k) {
    if (v[k].kind != Tok::Int && v[k].kind != Tok::Real) return;
    text += std::string(v[k].text) + (k + 1 < box + 5 ? " " : "]");
  }
  last_media_box_ = text;
}

void PageLosses::report_lost_pages(size_t pages) {
  // A dropped page tree entry has been told of already.
  if (dropped_kids_ != 0 || tree_.declared <= 0 || pages >= static_cast<uint64_t>(tree_.declared)) return;
  const std::string counts = std::to_string(pages) + (pages == 1 ? " page" : " pages") + " where the input declares " +
                             std::to_string(tree_.declared);
  // A /Count above the pages the tree lists, each of them kept, is a wrong
  // count put right rather than pages lost.
  if (!tree_.rebuild && !tree_.unreadable_kids)
    return report_.warn("the page tree lists " + counts + "; every listed page kept, /Count corrected");
  report_.warn("the copy has " + counts, true);
}

// What the copy lacks and why, in a few plain words after the warnings.
void PageLosses::sum_up(size_t pages) {
  Report& r = report_;
  const std::string of_pages = " of " + std::to_string(pages) + " pages";
  const size_t cut = empty_pages_written_ - unreadable_pages_;
  if (cut) r.sum_up(std::to_string(cut) + of_pages + (cut == 1 ? " is" : " are") + " empty: the file is cut short");
  if (unreadable_pages_)
    r.sum_up(std::to_string(unreadable_pages_) + of_pages + (unreadable_pages_ == 1 ? " is" : " are") +
             " empty: damage left nothing of " + (unreadable_pages_ == 1 ? "its" : "their") + " page object");
  const size_t dropped = dropped_kids_ - repeated_listings_;
  if (dropped == 1)
    r.sum_up("1 page listed in the page tree is left out: the object it names is missing or is no page");
  else if (dropped)
    r.sum_up(std::to_string(dropped) +
             " pages listed in the page tree are left out: the objects they name are missing or are no pages");
  if (repeated_listings_ == 1)
    r.sum_up(std::to_string(repeated_pages_) + (repeated_pages_ == 1 ? " page is" : " pages are") +
             " shown once where the page tree lists them twice: node " + std::to_string(repeated_node_) +
             " is listed twice, and only its first listing is kept");
  else if (repeated_listings_)
    // Listings nested in one another would count the same pages over, so
    // no sum of pages is given.
    r.sum_up(std::to_string(repeated_listings_) + " further listings of nodes already listed in the page tree, node " +
             std::to_string(repeated_node_) + " first, are left out: their pages are shown once, where first listed");
  if (r.lost_content() && r.summary().empty())
    r.sum_up("the copy lacks some of the input's content, which is damaged; the warnings above say what");
}

}  // namespace quorvel

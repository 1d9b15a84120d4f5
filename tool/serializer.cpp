// Tokens into the text of the copy, under the plan's new numbers.
#include "serializer.h"

#include <algorithm>

namespace quorvel {

namespace {

// A literal string holding the word "endobj" would read back as one that
// swallowed its object's end wherever an object follows the word: its "o"
// is written as the escape \157, the same byte.
std::string without_endobj(std::string_view text) {
  std::string out;
  size_t from = 0;
  for (size_t at = text.find("endobj"); at != std::string_view::npos; at = text.find("endobj", at + 6)) {
    out.append(text.substr(from, at + 3 - from));
    out += "\\157";
    from = at + 4;
  }
  out.append(text.substr(from));
  return out;
}

// A string whose parentheses do not balance, read to its first ")", is
// written with every parenthesis inside it escaped.
std::string balanced_string(std::string_view text) {
  std::string out = "(";
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '\\') {
      out += text[i];
      if (++i + 1 < text.size()) out += text[i];
      continue;
    }
    if (text[i] == '(' || text[i] == ')') out += '\\';
    out += text[i];
  }
  return out + ")";
}

}  // namespace

void Serializer::start_object(uint32_t num, uint32_t gen, ObjectEdits edits) {
  text_.clear();
  current_ = num;
  current_gen_ = gen;
  edits_ = std::move(edits);
  next_edit_ = 0;
}

void Serializer::start_made_object(const char* what, uint32_t num, ObjectEdits edits) {
  start_object(num, 0, std::move(edits));
  if (what) made_ = what;
}

const ItemEdit* Serializer::edit_at(size_t i) {
  const auto& items = edits_.items;
  while (next_edit_ < items.size() && items[next_edit_].at < i) ++next_edit_;
  return next_edit_ < items.size() && items[next_edit_].at == i ? &items[next_edit_] : nullptr;
}

void Serializer::append(const std::vector<Token>& v, size_t from, size_t to) {
  // A value of millions of tokens gets room for its text at once, rather
  // than by doubling, which at the last step holds the old text and the new.
  if (to - from > (size_t(1) << 20)) {
    size_t bytes = text_.size();
    for (size_t i = from; i < to; ++i) bytes += v[i].text.size() + 1;
    text_.reserve(bytes);
  }
  const bool has_items = !edits_.items.empty() || edits_.put_back_last;
  const auto kids = edits_.kids;
  for (size_t i = from; i < to; ++i) {
    const Token& t = v[i];
    if (has_items) {
      if (const ItemEdit* edit = edit_at(i)) {
        if (edit->kind != ItemEdit::PutBefore) {
          i = apply(v, i, *edit);
          continue;
        }
        put_back_pages(*edit->pages, PutBackAt::AmongKids);  // the kid itself follows as it stands
      }
      if (edits_.put_back_last && i + 1 == kids.second) put_back_pages(*edits_.put_back_last, PutBackAt::AfterKids);
    }
    std::string_view s = t.text;
    std::string ref;
    if (i == edits_.count_at) {
      // The whole value, an array or a reference as much as a number,
      // gives way to the count.
      ref = std::to_string(edits_.count);
      s = ref;
      i = skip_value(v, i) - 1;
    } else if (t.kind == Tok::String && (t.num == 1 || t.text.find("endobj") != std::string_view::npos)) {
      ref = without_endobj(t.num == 1 ? balanced_string(t.text) : std::string(t.text));
      s = ref;
    } else if (t.kind == Tok::Ref) {
      const bool kid = i >= kids.first && i < kids.second;
      if (!kid && t.num == last_ref_.first && t.gen == last_ref_.second) {
        // An array of one reference repeated millions of times writes it
        // as fast as it reads it.
        s = last_ref_text_;
      } else {
        uint32_t n = kid ? number_kid(t) : numbers_.number(t);
        ref = n ? std::to_string(n) + " 0 R" : "null";
        // A page tree's kid keeps its place as an empty page, told there.
        if (!n && (kid || !numbers_.names_deleted(t))) tell_of_null_reference(t);
        s = ref;
        if (!kid && n) {
          last_ref_ = {t.num, t.gen};
          last_ref_text_ = ref;
        }
      }
    }
    put(s);
  }
}

size_t Serializer::apply(const std::vector<Token>& v, size_t i, const ItemEdit& edit) {
  switch (edit.kind) {
    case ItemEdit::LeaveOut:
      if (!edit.warning.empty()) report_.warn(edit.warning, edit.lost);
      return i;
    case ItemEdit::PutBack: put_back_pages(*edit.pages, PutBackAt::DamagedEntry); break;
    case ItemEdit::PutBefore: break;  // see append
    case ItemEdit::HoistPage: put_reference(tree_.hoist_kid(current_, current_gen_, i)); break;
    case ItemEdit::HoistNode: put_reference(tree_.hoist_node(edit.node)); break;
    case ItemEdit::DropInPlace: tree_.leave_out_kid_in_place(current_); break;
  }
  return skip_value(v, i) - 1;
}

// Pages put back under the node being written, in the place of a damaged
// kid, before a kid listed, or before the close of its /Kids.
void Serializer::put_back_pages(const std::vector<Token>& pages, PutBackAt where) {
  for (const Token& page : pages) {
    put_reference(number_kid(page));
    tree_.tell_of_restored(current_, page, where);
  }
}

void Serializer::put(std::string_view s) {
  if (!text_.empty() && !s.empty() && is_regular(s.front()) && (is_regular(text_.back()) || text_.back() == '/'))
    text_ += ' ';
  text_ += s;
}

void Serializer::append_replacing(const std::vector<Token>& v, std::string_view key, const std::string& entry) {
  text_ += "<<" + entry;
  append_entries(v, [key](const Token& k) { return !is_name(k, key); });
  text_ += ">>";
}

void Serializer::tell_of_null_reference(const Token& ref) {
  const std::string where = current_ ? tree_.node_name(current_) : std::string(made_);
  // The object is missing from the input: a loss the user should see.
  report_.warn(where + ": " + std::to_string(ref.num) + " " + std::to_string(ref.gen) +
                         " R names no object in the file, written as null",
                     true);
}

}  // namespace quorvel

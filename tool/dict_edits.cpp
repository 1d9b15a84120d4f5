// Dictionary edits made on tokens in place.
#include "dict_edits.h"

namespace quorvel {

namespace {

bool is_dictionary(const std::vector<Token>& v) { return !v.empty() && v[0].kind == Tok::DictOpen; }

// Drops the slash, since dict_find takes names without it; key must not be empty, or substr
// throws.
size_t value_of(const std::vector<Token>& v, std::string_view key) { return dict_find(v, key.substr(1)); }

}  // namespace

void set_name(std::vector<Token>& v, std::string_view key, std::string_view name) {
  if (!is_dictionary(v)) return;
  const size_t at = value_of(v, key);
  if (at == npos) {
    // Index 1 is just past the opening token, so << /A 1 >> becomes << /K /N /A 1 >>.
    v.insert(v.begin() + 1, {Token{Tok::Name, key}, Token{Tok::Name, name}});
    return;
  }
  // A nested value shrinks to its opening token, which the next assignment overwrites: for [ 1 2 ]
  // at 2, skip_value gives 6 and tokens 3 to 5 go.
  if (v[at].kind == Tok::DictOpen || v[at].kind == Tok::ArrayOpen)
    v.erase(v.begin() + static_cast<long>(at) + 1, v.begin() + static_cast<long>(skip_value(v, at)));
  v[at] = Token{Tok::Name, name};
}

void make_name(std::vector<Token>& v, std::string_view key, std::string_view name) {
  const size_t at = value_of(v, key);
  if (at == npos || !is_name(v[at], name.substr(1))) set_name(v, key, name);
}

void add_if_absent(std::vector<Token>& v, std::string_view key, const Token& value) {
  if (is_dictionary(v) && value_of(v, key) == npos) v.insert(v.begin() + 1, {Token{Tok::Name, key}, value});
}

void wrap_reference_in_array(std::vector<Token>& v, std::string_view key) {
  const size_t at = value_of(v, key);
  if (at == npos || v[at].kind != Tok::Ref) return;
  // The closing bracket goes in first, while at still indexes the reference; the opening one then
  // pushes both along.
  v.insert(v.begin() + static_cast<long>(at) + 1, Token{Tok::ArrayClose, "]"});
  v.insert(v.begin() + static_cast<long>(at), Token{Tok::ArrayOpen, "["});
}

void DictEdits::apply(std::vector<Token>& v) const {
  // Each edit looks its key up afresh, as earlier ones shift positions; of two AddIfAbsent for one
  // key, the first wins.
  for (const Edit& e : edits_) switch (e.kind) {
      // Qualified because the member of the same name hides the free function.
      case SetName: quorvel::set_name(v, e.key, e.name); break;
      case MakeName: quorvel::make_name(v, e.key, e.name); break;
      case AddIfAbsent: quorvel::add_if_absent(v, e.key, e.value); break;
      case WrapReference: quorvel::wrap_reference_in_array(v, e.key); break;
      case ReplaceValue: {
        const size_t at = value_of(v, e.key);
        if (at != npos) replace_token(v, at, *e.with);
        break;
      }
    }
}

// with must not be v itself, whose tokens move during the erase and insert.
void replace_token(std::vector<Token>& v, size_t at, const std::vector<Token>& with) {
  v.erase(v.begin() + static_cast<long>(at));
  v.insert(v.begin() + static_cast<long>(at), with.begin(), with.end());
}

}  // namespace quorvel

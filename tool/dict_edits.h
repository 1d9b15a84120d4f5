// Edits of a dictionary's tokens in place, knowing nothing of what the
// dictionary stands for: a name set under a key, an entry added, a lone
// value wrapped in an array, a value replaced by the tokens of another.
// Each leaves what is no dictionary as it is. Keys and names are given
// with their slash, in text that outlives the tokens (a literal, say).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tokens.h"

namespace quorvel {

// Puts name under key, in place of whatever value key has; a new entry
// goes first.
void set_name(std::vector<Token>& v, std::string_view key, std::string_view name);

// The same, but a name already equal to it is left as written.
void make_name(std::vector<Token>& v, std::string_view key, std::string_view name);

// Adds key with the one-token value first, unless the dictionary has key.
void add_if_absent(std::vector<Token>& v, std::string_view key, const Token& value);

// Where key's value is a reference, an array holding it takes its place.
void wrap_reference_in_array(std::vector<Token>& v, std::string_view key);

// The one-token value at at gives way to the tokens of with.
void replace_token(std::vector<Token>& v, size_t at, const std::vector<Token>& with);

// Edits of one dictionary gathered while it is read, then made in one go,
// in the order given, each as the function of the same name makes it.
class DictEdits {
 public:
  void set_name(std::string_view key, std::string_view name) { add({SetName, key, name, {}, nullptr}); }
  void make_name(std::string_view key, std::string_view name) { add({MakeName, key, name, {}, nullptr}); }
  void add_if_absent(std::string_view key, const Token& value) { add({AddIfAbsent, key, {}, value, nullptr}); }
  void wrap_reference_in_array(std::string_view key) { add({WrapReference, key, {}, {}, nullptr}); }
  // key's one-token value gives way to the tokens of with, which outlive
  // the edit.
  void replace_value(std::string_view key, const std::vector<Token>& with) {
    add({ReplaceValue, key, {}, {}, &with});
  }
  bool empty() const { return edits_.empty(); }
  void apply(std::vector<Token>& v) const;

 private:
  enum Kind : uint8_t { SetName, MakeName, AddIfAbsent, WrapReference, ReplaceValue };
  struct Edit {
    Kind kind;
    std::string_view key, name;
    Token value;
    const std::vector<Token>* with;
  };
  // A node's repairs are a few edits: room for them is made at once.
  void add(const Edit& edit) {
    if (edits_.empty()) edits_.reserve(4);
    edits_.push_back(edit);
  }

  std::vector<Edit> edits_;
};

}  // namespace quorvel

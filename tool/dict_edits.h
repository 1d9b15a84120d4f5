// Edits of a dictionary's tokens in place, knowing nothing of what the
// dictionary stands for: a name set under a key, an entry added, a lone
// value wrapped in an array, a value replaced by the tokens of another.
// Each leaves what is no dictionary as it is. Keys and names are given
// with their slash, in text that outlives the tokens (a literal, say).
#pragma once

#include <cstddef>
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

}  // namespace quorvel

// Telling what was mended, in words for the user.
#include "mends.h"

namespace quorvel {

// Joins one phrase for each nonzero counter, in the fixed order of the calls below. The result is
// empty exactly when any() is false, so cut_short alone yields no text.
std::string Mends::describe() const {
  std::string s;
  auto add = [&](uint32_t n, const char* one, const char* many) {
    if (!n) return;
    if (!s.empty()) s += ", ";
    // The singular phrase brings its own article, so only plurals get a number: bad_tokens 1 and
    // values_missing 2 give "a bad token read as null, 2 keys without values given null".
    s += n == 1 ? std::string(one) : std::to_string(n) + " " + many;
  };
  add(cut_too_deep, "nested too deep, the rest cut off", "cuts of nesting too deep");
  add(bad_tokens, "a bad token read as null", "bad tokens read as null");
  add(keys_dropped, "a key that is no name dropped with its value", "keys that are no names dropped with their values");
  add(values_missing, "a key without a value given null", "keys without values given null");
  add(strings_ended, "a string whose \"(\" never closes ended at its first \")\"",
      "strings whose \"(\" never closes ended at their first \")\"");
  add(strings_unclosed, "a string that never closes read as null", "strings that never close read as null");
  add(stray_dicts, "a stray \"<<\" whose keys were taken as the dictionary's own",
      "stray \"<<\" whose keys were taken as the dictionary's own");
  // A counter added to any() needs its own call here too, or the text could come out empty.
  add(half_opened_dicts, "a \"<\" before a name read as \"<<\"", "\"<\" before names read as \"<<\"");
  return s;
}

}  // namespace quorvel

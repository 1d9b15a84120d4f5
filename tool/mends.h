// What the lexer and parser changed to read a damaged value as valid
// syntax, counted by kind, so that whoever knows which object was read can
// tell.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

struct Mends {
  uint32_t cut_too_deep = 0;      // nesting past kMaxDepth: the rest cut off
  uint32_t bad_tokens = 0;        // a bad token or stray keyword read as null
  uint32_t keys_dropped = 0;      // a key that is no name, dropped with its value
  uint32_t values_missing = 0;    // a key without a value, given null
  uint32_t strings_ended = 0;     // a "(" never closed, ended at its first ")"
  uint32_t strings_unclosed = 0;  // a "(" never closed, with no ")" after it
  uint32_t stray_dicts = 0;       // a "<<" where a key belongs, its keys taken as the outer ones
  uint32_t half_opened_dicts = 0;  // a "<" before a name, read as the "<<" it lost a byte of
  // The text ended inside the value, what was open closed there: not
  // damaged syntax but a value cut short, told in words of its own.
  bool cut_short = false;

  bool any() const {
    return cut_too_deep || bad_tokens || keys_dropped || values_missing || strings_ended || strings_unclosed ||
           stray_dicts || half_opened_dicts;
  }
  // Whether something of the value is gone, rather than read another way.
  bool lost() const { return cut_too_deep || bad_tokens || keys_dropped || strings_unclosed; }
  // Whether bad tokens alone make something of the value gone: each is a
  // null where it stood, which a repair may fill again.
  bool lost_to_bad_tokens_alone() const { return bad_tokens && !cut_too_deep && !keys_dropped && !strings_unclosed; }
  // "1 bad token read as null, 2 keys that are no names dropped".
  std::string describe() const;
};

}  // namespace quorvel

// An object as read: its value's tokens and, for a stream, its data, with
// whatever text they point into kept alive.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "syntax.h"

namespace quorvel {

// References followed while loading one object (an indirect /Length, an
// object stream inside an object stream).
constexpr int kMaxResolveDepth = 16;

struct Object {
  std::vector<Token> value;  // one well-formed value
  bool is_stream = false;
  bool emptied = false;  // its data would have swallowed another object
  bool unended = false;  // no endstream after its data, taken as its /Length says
  std::string_view data;  // stream bytes as stored, still encoded
  // The text that value's tokens point into, kept alive here, when it is
  // not the file's bytes: a decoded object stream, or the object's own text
  // copied out of a read window.
  std::shared_ptr<const std::string> holder;
  // In an encrypted file: the decrypted strings and stream data that value
  // and data point into, and the stream's bytes as stored in the file.
  std::shared_ptr<const std::string> decrypted;
  std::string_view stored;

  // Empties it for another object to be read into; the tokens' vector
  // keeps its room.
  void clear() {
    value.clear();
    is_stream = false;
    emptied = false;
    unended = false;
    data = {};
    holder.reset();
    decrypted.reset();
    stored = {};
  }
};

}  // namespace quorvel

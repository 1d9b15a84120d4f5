// Object-stream packing: objects other than streams wait, in number order,
// then go out together as one compressed object stream. Neighbours in
// number tend to be alike, which is what the compression feeds on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {

class Packer {
 public:
  // An object stream ready to write: its dictionary without /Length and
  // without the closing ">>", its compressed data, and its members in order.
  struct Stream {
    std::string dict;
    std::string data;
    std::vector<uint32_t> members;
  };

  // Object num of the copy, as its text between "obj" and "endobj"; a big
  // text is moved in rather than copied.
  void add(uint32_t num, std::string& text);
  // Whether what waits makes a stream of its own.
  bool full() const;
  bool empty() const { return members_.empty(); }
  // The stream of what waits, which waits no more.
  Stream take();

 private:
  std::vector<std::pair<uint32_t, size_t>> members_;  // new number, offset in what waits
  // What waits, in parts: small texts together, a big one a part of its own.
  std::vector<std::string> parts_;
  size_t packed_ = 0;  // bytes in all parts
};

}  // namespace quorvel

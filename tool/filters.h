// Stream filters: what the tool decodes itself (object streams,
// cross-reference streams, and content streams to find damage in them),
// and the Flate compression of the streams it makes.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "object.h"

namespace quorvel {

// Bytes of one decoded stream.
constexpr size_t kMaxDecoded = size_t(256) << 20;

// Decodes a stream through its chain of filters (Flate and LZW with or
// without a predictor, ASCIIHex, ASCII85, RunLength); false for any other
// filter or damaged data, with the reason in why. Never grows past limit.
bool decode_stream(const Object& stream, std::string& out, size_t limit, std::string* why = nullptr);

// A stream's content as far as it decodes: Whole when every filter of its
// chain decodes all of its data (Flate data whose checksum alone is
// missing or wrong counts as whole), Damaged when one breaks off, out then
// holding what decoded before the damage was met, or when its data cannot
// decode at all (predictor rows it cannot hold), Unknown for a filter not
// decoded here or data past limit. Whole leaves out empty where that is
// cheaper.
// decoded, when given, gets how many bytes were decoded to tell; sure, how
// many bytes of a damaged stream's out surely decoded before the damage:
// Flate and LZW data may yield wrong bytes past damage before they break
// off, so that only the deflate blocks that ended, or the LZW tables that
// were cleared, before the damage was met are sure.
enum class Readable { Whole, Damaged, Unknown };
Readable decode_readable(const Object& stream, std::string& out, size_t limit, size_t* decoded = nullptr,
                         size_t* sure = nullptr);

// Whether the stream is Flate data alone, without a predictor, so that its
// start can be decoded without the rest.
bool is_plain_flate(const Object& stream);

// Inflates a Flate stream only as far as asked: a reader that needs the
// start of a stream does not pay for, or hold, the rest.
class FlateReader {
 public:
  explicit FlateReader(std::string_view in);
  ~FlateReader();
  FlateReader(const FlateReader&) = delete;
  FlateReader& operator=(const FlateReader&) = delete;

  // Decodes until data() holds at least size bytes, or the stream ends or
  // breaks off; false only when that would pass limit.
  bool extend_to(size_t size, size_t limit);
  const std::string& data() const { return data_; }
  std::string take() { return std::move(data_); }
  // No more data will come: the stream ended, or is damaged from here on.
  bool finished() const { return finished_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::string data_;
  bool finished_ = false;
};

// Whether data is Flate data (by the stream dictionary) that ends exactly at
// its last byte, which tells a trailing "\r" of data from an end of line.
bool flate_ends_exactly(const std::vector<Token>& dict, std::string_view data);

// Whether data is Flate data that inflates to its end, with nothing but
// blanks after it, as random bytes hardly ever do. Data that decodes past
// limit without breaking off counts as doing so.
bool inflates_to_its_end(std::string_view data, size_t limit);

// The parts, one after another, as one Flate stream. Each part stays far
// below 4 GB: objects are packed a megabyte at a time, and a table of
// 8 million entries takes some 100 MB. Throws std::runtime_error.
std::string deflate_parts(std::initializer_list<std::string_view> parts);
std::string deflate_parts(const std::vector<std::string_view>& parts);

}  // namespace quorvel

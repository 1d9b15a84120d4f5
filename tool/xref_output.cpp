/*
 * Collects a Place for each object number, then writes them as a classic table or a compressed
 * stream. fits_table tells whether the places allow the first form. Both writers take the sink's
 * offset before writing anything, because startxref must name the section's own start, and both
 * resize the places to the count that /Size declares.
 */
#include "xref_output.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "filters.h"

namespace quorvel {

namespace {

constexpr uint64_t kLargestTableOffset = 9999999999ull;

// Gives 0 for 0, 1 for 255 and 2 for 256.
size_t bytes_for(uint64_t v) {
  size_t n = 0;
  for (; v; v >>= 8) ++n;
  return n;
}

}  // namespace

bool XrefOutput::fits_table() const {
  uint64_t most = 0;
  // Only type 1 holds a file offset in where; in type 2 it is an object stream's number.
  for (const Place& p : places_)
    if (p.type == 1) most = std::max(most, p.where);
  return most <= kLargestTableOffset;
}

void XrefOutput::write_table(Sink& out, size_t objects, const std::string& entries) {
  uint64_t xref_at = out.offset();
  places_.resize(objects + 1);
  std::string s = "xref\n0 " + std::to_string(places_.size()) + "\n0000000000 65535 f \n";
  char entry[32];
  for (size_t n = 1; n < places_.size(); ++n) {
    // Each entry must take exactly 20 bytes, since readers may seek by number; an eleventh digit
    // would break that.
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(places_[n].where));
    s += entry;
    if (s.size() > (1 << 16)) {
      out.write(s);
      s.clear();
    }
  }
  s += "trailer\n<< /Size " + std::to_string(places_.size()) + entries;
  s += ">>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
  out.write(s);
}

// The table as a stream of fixed-width rows, each field as narrow as its
// largest value allows, each row stored as its difference from the one
// above, which compresses to little. It also describes itself.
void XrefOutput::write_stream(Sink& out, uint32_t self, const std::string& entries) {
  uint64_t xref_at = out.offset();
  // Set before the widths are measured, so that the stream's own offset counts towards them.
  place(self, self + 1) = Place{1, xref_at, 0};
  places_.resize(self + 1);
  uint64_t most_where = 0, most_index = 0;
  for (const Place& p : places_) {
    most_where = std::max(most_where, p.where);
    most_index = std::max<uint64_t>(most_index, p.index);
  }
  // With a largest where of 70000 and all indexes 0, this gives 1, 3 and 0, so rows of 4 bytes.
  const size_t w[3] = {1, std::max<size_t>(1, bytes_for(most_where)), bytes_for(most_index)};
  const size_t row = w[0] + w[1] + w[2];
  std::string rows(places_.size() * (row + 1), '\0');
  std::string prev(row, '\0'), cur(row, '\0');
  for (size_t n = 0; n < places_.size(); ++n) {
    const Place& p = places_[n];
    cur[0] = static_cast<char>(p.type);
    for (size_t b = 0; b < w[1]; ++b) cur[w[0] + b] = static_cast<char>(p.where >> (8 * (w[1] - 1 - b)));
    for (size_t b = 0; b < w[2]; ++b) cur[w[0] + w[1] + b] = static_cast<char>(p.index >> (8 * (w[2] - 1 - b)));
    char* row_out = &rows[n * (row + 1)];
    row_out[0] = 2;  // the "up" predictor
    // The difference wraps modulo 256: 5 below 250 is stored as 11. The first row is taken against
    // zeros.
    for (size_t b = 0; b < row; ++b) row_out[1 + b] = static_cast<char>(cur[b] - prev[b]);
    std::swap(prev, cur);
  }
  std::string data = deflate_parts({rows});
  std::string s = std::to_string(self) + " 0 obj\n<</Type/XRef /Size " + std::to_string(places_.size()) + entries;
  s += "/W[" + std::to_string(w[0]) + " " + std::to_string(w[1]) + " " + std::to_string(w[2]) + "]";
  // Columns leaves out the predictor byte that precedes each row.
  s += "/Filter/FlateDecode/DecodeParms<</Columns " + std::to_string(row) + "/Predictor 12>>";
  s += "/Length " + std::to_string(data.size()) + ">>\nstream\n";
  out.write(s);
  out.write(data);
  out.write("\nendstream\nendobj\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n");
}

}  // namespace quorvel

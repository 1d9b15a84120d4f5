// Encoders for the filters the reader decodes, written from the format's
// description, for tests that build encoded streams.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

inline std::string ascii_hex(const std::string& data) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    out += digits[static_cast<unsigned char>(data[i]) >> 4];
    out += digits[data[i] & 15];
    if (i % 32 == 31) out += '\n';
  }
  return out + ">";
}

inline std::string ascii85(const std::string& data) {
  std::string out;
  for (size_t i = 0; i < data.size(); i += 4) {
    uint32_t group = 0;
    size_t n = std::min<size_t>(4, data.size() - i);
    for (size_t k = 0; k < 4; ++k) group = group << 8 | (k < n ? static_cast<unsigned char>(data[i + k]) : 0);
    if (group == 0 && n == 4) {
      out += 'z';
      continue;
    }
    char digits[5];
    for (int k = 4; k >= 0; --k, group /= 85) digits[k] = static_cast<char>('!' + group % 85);
    out.append(digits, n + 1);
  }
  return out + "~>";
}

// Runs of a repeated byte as repeats, the rest as literal runs.
inline std::string run_length(const std::string& data) {
  std::string out;
  for (size_t i = 0; i < data.size();) {
    size_t same = 1;
    while (i + same < data.size() && same < 128 && data[i + same] == data[i]) ++same;
    if (same > 2) {
      out += static_cast<char>(257 - same);
      out += data[i];
      i += same;
      continue;
    }
    size_t n = std::min<size_t>(128, data.size() - i);
    out += static_cast<char>(n - 1);
    out.append(data, i, n);
    i += n;
  }
  return out + '\x80';
}

// LZW with early change: codes widen one code before the decoder's table
// needs them, and a clear code restarts a full table.
inline std::string lzw(const std::string& data) {
  std::string out;
  uint32_t buffer = 0, bits_held = 0, width = 9;
  auto emit = [&](uint32_t code) {
    buffer = buffer << width | code;
    for (bits_held += width; bits_held >= 8; bits_held -= 8) out += static_cast<char>(buffer >> (bits_held - 8));
  };
  std::map<std::string, uint32_t> table;
  uint32_t next = 258;
  auto clear = [&] {
    emit(256);
    table.clear();
    for (uint32_t c = 0; c < 256; ++c) table[std::string(1, static_cast<char>(c))] = c;
    next = 258;
    width = 9;
  };
  clear();
  std::string w;
  for (char c : data) {
    if (table.count(w + c)) {
      w += c;
      continue;
    }
    emit(table[w]);
    table[w + c] = next++;
    if (next + 1 > (1u << width) && width < 12) ++width;
    if (next == 4094) clear();
    w = std::string(1, c);
  }
  if (!w.empty()) emit(table[w]);
  emit(257);
  if (bits_held) out += static_cast<char>(buffer << (8 - bits_held));
  return out;
}

#include "filters.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace quorvel {

namespace {

bool inflate_into(std::string_view in, std::string& out, size_t limit) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT_MAX));
  int rc = Z_OK;
  size_t chunk = std::max<size_t>(in.size() * 4, 4096);
  while (rc == Z_OK) {
    if (out.size() >= limit) {
      inflateEnd(&zs);
      return false;
    }
    size_t old = out.size();
    size_t grow = std::min({chunk, limit - old, size_t(UINT_MAX)});
    out.resize(old + grow);
    zs.next_out = reinterpret_cast<Bytef*>(&out[old]);
    zs.avail_out = static_cast<uInt>(grow);
    rc = inflate(&zs, Z_NO_FLUSH);
    out.resize(old + grow - zs.avail_out);
  }
  inflateEnd(&zs);
  // Damaged data often still yields its first part, which readers use.
  return rc == Z_STREAM_END || !out.empty();
}


uint8_t paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}


bool undo_png_predictor(std::string& data, int64_t colors, int64_t bits, int64_t columns) {
  if (colors < 1 || colors > 32 || bits < 1 || bits > 16 || columns < 1 || columns > (1 << 24)) return false;
  size_t bpp = static_cast<size_t>((colors * bits + 7) / 8);
  size_t row = static_cast<size_t>((colors * bits * columns + 7) / 8);
  std::string out;
  out.reserve(data.size() / (row + 1) * row + row);
  std::vector<uint8_t> prev(row, 0), cur(row, 0);
  for (size_t pos = 0; pos < data.size(); pos += row + 1) {
    uint8_t type = static_cast<uint8_t>(data[pos]);
    size_t n = std::min(row, data.size() - pos - 1);
    for (size_t i = 0; i < n; ++i) {
      int x = static_cast<uint8_t>(data[pos + 1 + i]);
      int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      switch (type) {
        case 1: x += a; break;
        case 2: x += b; break;
        case 3: x += (a + b) / 2; break;
        case 4: x += paeth(a, b, c); break;
        default: break;
      }
      cur[i] = static_cast<uint8_t>(x);
    }
    out.append(reinterpret_cast<const char*>(cur.data()), n);
    prev.swap(cur);
  }
  data.swap(out);
  return true;
}

}  // namespace

bool flate_ends_exactly(const std::vector<Token>& dict, std::string_view data) {
  size_t filter = dict_find(dict, "Filter");
  if (filter != npos && dict[filter].kind == Tok::ArrayOpen) ++filter;
  if (filter == npos || !is_name(dict[filter], "FlateDecode")) return false;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(std::min<size_t>(data.size(), UINT_MAX));
  char scratch[1 << 14];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(scratch);
    zs.avail_out = sizeof scratch;
    rc = inflate(&zs, Z_NO_FLUSH);
  }
  bool exact = rc == Z_STREAM_END && zs.avail_in == 0;
  inflateEnd(&zs);
  return exact;
}


bool decode_stream(const Object& s, std::string& out, size_t limit) {
  const auto& v = s.value;
  size_t filter = dict_find(v, "Filter");
  size_t parms = dict_find(v, "DecodeParms");
  // A one-element array is the same as its element.
  auto unwrap = [&](size_t i) {
    if (i != npos && v[i].kind == Tok::ArrayOpen) {
      if (skip_value(v, i + 1) + 1 != skip_value(v, i)) return npos;
      return i + 1;
    }
    return i;
  };
  bool empty_filter = filter != npos && v[filter].kind == Tok::ArrayOpen && v[filter + 1].kind == Tok::ArrayClose;
  filter = unwrap(filter);
  parms = unwrap(parms);
  out.clear();
  if (filter == npos || empty_filter || v[filter].kind == Tok::Null) {
    if (s.data.size() > limit) return false;
    out.assign(s.data);
    return true;
  }
  if (!is_name(v[filter], "FlateDecode") && !is_name(v[filter], "Fl")) return false;
  if (!inflate_into(s.data, out, limit)) return false;
  if (parms == npos || v[parms].kind != Tok::DictOpen) return true;
  int64_t predictor = int_at(v, dict_find(v, "Predictor", parms), 1);
  if (predictor < 10) return predictor == 1;
  return undo_png_predictor(out, int_at(v, dict_find(v, "Colors", parms), 1),
                            int_at(v, dict_find(v, "BitsPerComponent", parms), 8),
                            int_at(v, dict_find(v, "Columns", parms), 1));
}


}  // namespace quorvel

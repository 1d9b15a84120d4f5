#include "filters.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace quorvel {

namespace {

bool fail(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

// Runs inflate over all of in, handing each decoded piece to take; stops
// early when take returns false. Returns whether the data ended properly;
// unused, when given, gets how many bytes of in lie past that end.
template <typename Take>
bool inflate_each(std::string_view in, Take take, size_t* unused = nullptr) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT_MAX));
  char piece[1 << 16];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(piece);
    zs.avail_out = sizeof piece;
    rc = inflate(&zs, Z_NO_FLUSH);
    size_t n = sizeof piece - zs.avail_out;
    if (n && !take(std::string_view(piece, n))) break;
  }
  if (unused) *unused = zs.avail_in;
  inflateEnd(&zs);
  return rc == Z_STREAM_END;
}

// Deflate cannot expand data more than about 1032 times.
constexpr size_t kMaxInflateRatio = 1032;

// Data built to inflate past the limit must cost time, not memory: data
// that could outgrow it is counted before it is stored. Otherwise the most
// it can expand to is reserved up front, so the string never moves while
// growing and only the pages it fills cost memory; a 32-bit build, short of
// address space, counts first instead.
bool inflate_into(std::string_view in, std::string& out, size_t limit, std::string* why) {
  const size_t most = in.size() > (SIZE_MAX - 65536) / kMaxInflateRatio ? SIZE_MAX : in.size() * kMaxInflateRatio + 65536;
  size_t size = std::min(most, limit);
  bool ended = true;
  if (most > limit || sizeof(void*) < 8) {
    size = 0;
    ended = inflate_each(in, [&](std::string_view piece) {
      size += piece.size();
      return size <= limit;
    });
    if (size > limit) return fail(why, "decodes to more than " + std::to_string(limit >> 20) + " MB");
  }
  out.reserve(size);
  bool stored_end = inflate_each(in, [&](std::string_view piece) {
    out.append(piece.substr(0, size - out.size()));
    return out.size() < size;
  });
  // Damaged data often still yields its first part, which readers use.
  if (!(ended && stored_end) && out.empty()) return fail(why, "damaged Flate data");
  return true;
}

uint8_t paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}


// Bytes in one row of predicted data, or 0 when the parameters describe no
// possible image.
size_t predictor_row(int64_t colors, int64_t bits, int64_t columns) {
  if (colors < 1 || colors > 32 || columns < 1) return 0;
  if (bits < 1 || bits > 16) return 0;
  int64_t bits_per_pixel = colors * bits;
  if (columns > (INT64_MAX - 7) / bits_per_pixel) return 0;
  uint64_t row = static_cast<uint64_t>((bits_per_pixel * columns + 7) / 8);
  return row > SIZE_MAX / 2 ? 0 : static_cast<size_t>(row);
}

// Parameters are checked against the data before anything is allocated: a
// row longer than everything decoded is damage, not a reason to allocate it.
bool undo_png_predictor(std::string& data, int64_t colors, int64_t bits, int64_t columns, std::string* why) {
  size_t row = predictor_row(colors, bits, columns);
  if (row == 0) return fail(why, "impossible predictor parameters");
  if (data.empty()) return true;
  if (row >= data.size())
    return fail(why, "predictor rows of " + std::to_string(row) + " bytes in " + std::to_string(data.size()) +
                         " bytes of data");
  size_t bpp = static_cast<size_t>((colors * bits + 7) / 8);
  std::string out;
  out.reserve(data.size());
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

// The one filter or parameter dictionary under key, looking through a
// one-element array.
static size_t single_filter(const std::vector<Token>& v, std::string_view key) {
  size_t i = dict_find(v, key);
  if (i != npos && v[i].kind == Tok::ArrayOpen) return skip_value(v, i + 1) + 1 == skip_value(v, i) ? i + 1 : npos;
  return i;
}

bool is_plain_flate(const Object& s) {
  const auto& v = s.value;
  size_t filter = single_filter(v, "Filter"), parms = single_filter(v, "DecodeParms");
  if (filter == npos || (!is_name(v[filter], "FlateDecode") && !is_name(v[filter], "Fl"))) return false;
  return parms == npos || v[parms].kind != Tok::DictOpen || int_at(v, dict_find(v, "Predictor", parms), 1) == 1;
}

struct FlateReader::State {
  z_stream zs{};
  bool ready = false;
};

FlateReader::FlateReader(std::string_view in) : state_(std::make_unique<State>()) {
  z_stream& zs = state_->zs;
  state_->ready = inflateInit(&zs) == Z_OK;
  finished_ = !state_->ready;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT_MAX));
}

FlateReader::~FlateReader() {
  if (state_->ready) inflateEnd(&state_->zs);
}

bool FlateReader::extend_to(size_t size, size_t limit) {
  z_stream& zs = state_->zs;
  char piece[1 << 16];
  while (!finished_ && data_.size() < size) {
    zs.next_out = reinterpret_cast<Bytef*>(piece);
    zs.avail_out = sizeof piece;
    int rc = inflate(&zs, Z_NO_FLUSH);
    size_t n = sizeof piece - zs.avail_out;
    if (data_.size() + n > limit) return false;
    data_.append(piece, n);
    finished_ = rc != Z_OK;
  }
  return true;
}

bool flate_ends_exactly(const std::vector<Token>& dict, std::string_view data) {
  size_t filter = dict_find(dict, "Filter");
  if (filter != npos && dict[filter].kind == Tok::ArrayOpen) ++filter;
  if (filter == npos || !is_name(dict[filter], "FlateDecode")) return false;
  size_t unused = 0, decoded = 0;
  // Past the cap on decoding, the "\r" is taken for the end of line most
  // writers put before "endstream", rather than spending more to tell.
  return inflate_each(data, [&](std::string_view piece) { return (decoded += piece.size()) <= kMaxDecoded; },
                      &unused) &&
         unused == 0;
}


bool decode_stream(const Object& s, std::string& out, size_t limit, std::string* why) {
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
    if (s.data.size() > limit) return fail(why, "longer than " + std::to_string(limit >> 20) + " MB");
    out.assign(s.data);
    return true;
  }
  if (!is_name(v[filter], "FlateDecode") && !is_name(v[filter], "Fl"))
    return fail(why, "filters other than a single /FlateDecode");
  if (!inflate_into(s.data, out, limit, why)) return false;
  if (parms == npos || v[parms].kind != Tok::DictOpen) return true;
  int64_t predictor = int_at(v, dict_find(v, "Predictor", parms), 1);
  if (predictor < 10) return predictor == 1 || fail(why, "unknown predictor " + std::to_string(predictor));
  return undo_png_predictor(out, int_at(v, dict_find(v, "Colors", parms), 1),
                            int_at(v, dict_find(v, "BitsPerComponent", parms), 8),
                            int_at(v, dict_find(v, "Columns", parms), 1), why);
}

}  // namespace quorvel

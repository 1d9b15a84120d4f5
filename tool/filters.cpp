// Decoding stream filters, each as far as its data allows, and deflating
// what the copy writes.
#include "filters.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

namespace quorvel {

namespace {

bool fail(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

// How far one filter got: through all its data; up to damage, with what
// decoded before it in out; or nowhere (a limit passed, parameters that
// describe nothing, a filter not decoded here).
enum class Stage { Whole, Damaged, Failed };

Stage damaged(std::string* why, std::string reason) {
  fail(why, std::move(reason));
  return Stage::Damaged;
}

Stage failed(std::string* why, std::string reason) {
  fail(why, std::move(reason));
  return Stage::Failed;
}

std::string too_long(size_t limit) { return "decodes to more than " + std::to_string(limit >> 20) + " MB"; }

// Past damage, inflate may go on yielding bytes, wrong ones, until it
// meets data it cannot decode; only the deflate blocks that ended before
// that are sure. Data that merely stops, cut short, is right as far as it
// goes. Inflate stops at the end of each block when asked to (Z_BLOCK),
// and says so.
class SurePart {
 public:
  // After each inflate call, with all it decoded so far.
  void note(const z_stream& zs, size_t decoded) {
    decoded_ = decoded;
    if (zs.data_type & 128) block_end_ = decoded;
  }
  // How many bytes decoded before the damage, once inflate returned rc.
  size_t size(int rc) const { return rc == Z_DATA_ERROR || rc == Z_NEED_DICT ? block_end_ : decoded_; }

 private:
  size_t decoded_ = 0, block_end_ = 0;
};

// Runs inflate over all of in, handing each decoded piece to take; stops
// early when take returns false. Returns whether the data ended properly;
// unused, when given, gets how many bytes of in lie past that end; sure,
// how many bytes surely decoded before any damage (see SurePart).
template <typename Take>
bool inflate_each(std::string_view in, Take take, size_t* unused = nullptr, int window_bits = MAX_WBITS,
                  size_t* sure = nullptr) {
  z_stream zs{};
  if (inflateInit2(&zs, window_bits) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT_MAX));
  char piece[1 << 16];
  int rc = Z_OK;
  size_t decoded = 0;
  SurePart part;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(piece);
    zs.avail_out = sizeof piece;
    rc = inflate(&zs, Z_BLOCK);
    size_t n = sizeof piece - zs.avail_out;
    part.note(zs, decoded += n);
    if (n && !take(std::string_view(piece, n))) break;
  }
  if (unused) *unused = zs.avail_in;
  if (sure) *sure = part.size(rc);
  inflateEnd(&zs);
  return rc == Z_STREAM_END;
}

// Whether the deflate data after a zlib header ends as deflate data ends,
// whatever follows it: data whose checksum alone is missing or wrong.
bool deflate_blocks_end(std::string_view in) {
  if (in.size() < 2) return false;
  // Negative window bits: raw deflate, no header and no checksum.
  return inflate_each(in.substr(2), [](std::string_view) { return true; }, nullptr, -MAX_WBITS);
}

// Deflate cannot expand data more than about 1032 times.
constexpr size_t kMaxInflateRatio = 1032;

// Data built to inflate past the limit must cost time, not memory: data
// that could outgrow it is counted before it is stored. Otherwise the most
// it can expand to is reserved up front, so the string never moves while
// growing and only the pages it fills cost memory; a 32-bit build, short of
// address space, counts first instead.
// sure gets how many bytes of out surely decoded before damage.
Stage inflate_into(std::string_view in, std::string& out, size_t limit, size_t& sure, std::string* why) {
  const size_t most = in.size() > (SIZE_MAX - 65536) / kMaxInflateRatio ? SIZE_MAX : in.size() * kMaxInflateRatio + 65536;
  size_t size = std::min(most, limit);
  const bool counted = most > limit || sizeof(void*) < 8;
  bool ended = true;
  size_t counted_sure = 0;
  if (counted) {
    size = 0;
    ended = inflate_each(
        in,
        [&](std::string_view piece) {
          size += piece.size();
          return size <= limit;
        },
        nullptr, MAX_WBITS, &counted_sure);
    if (size > limit) return failed(why, too_long(limit));
  }
  out.reserve(size);
  size_t stored_sure = 0;
  const bool stored_end = inflate_each(
      in,
      [&](std::string_view piece) {
        out.append(piece.substr(0, size - out.size()));
        return out.size() < size;
      },
      nullptr, MAX_WBITS, &stored_sure);
  // Counted, the storing pass stops at the last byte, before the end shows.
  // Flate data whose checksum alone is missing or wrong is whole to readers.
  if ((counted ? ended : stored_end) || deflate_blocks_end(in)) return Stage::Whole;
  sure = std::min(out.size(), counted ? counted_sure : stored_sure);
  return damaged(why, "damaged Flate data");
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

bool inflates_to_its_end(std::string_view data, size_t limit) {
  size_t unused = 0, decoded = 0;
  const bool ended =
      inflate_each(data, [&](std::string_view piece) { return (decoded += piece.size()) <= limit; }, &unused);
  if (!ended) return decoded > limit;
  for (size_t i = data.size() - unused; i < data.size(); ++i)
    if (!is_space(static_cast<unsigned char>(data[i]))) return false;
  return true;
}

namespace {

// Hex pairs up to ">"; an odd last digit counts as followed by 0.
Stage decode_ascii_hex(std::string_view in, std::string& out, std::string* why) {
  out.clear();
  out.reserve(in.size() / 2);
  int high = -1;
  for (char c : in) {
    if (c == '>') break;
    if (is_space(static_cast<unsigned char>(c))) continue;
    const int digit = hex_value(static_cast<unsigned char>(c));
    if (digit < 0) return damaged(why, "damaged ASCIIHex data");
    if (high < 0) {
      high = digit;
    } else {
      out += static_cast<char>(high << 4 | digit);
      high = -1;
    }
  }
  if (high >= 0) out += static_cast<char>(high << 4);
  return Stage::Whole;
}

// Groups of five digits from "!" to "u" up to "~>", "z" for four zeros; a
// last group of n digits gives n - 1 bytes. Damage keeps the whole groups
// before it.
Stage decode_ascii85(std::string_view in, std::string& out, std::string* why) {
  out.clear();
  out.reserve(in.size() / 5 * 4 + 4);
  uint64_t group = 0;
  int digits = 0;
  auto flush = [&](int bytes) {
    for (int k = 0; k < bytes; ++k) out += static_cast<char>(group >> (24 - 8 * k) & 255);
  };
  for (char c : in) {
    if (c == '~') break;
    if (is_space(static_cast<unsigned char>(c))) continue;
    if (c == 'z' && digits == 0) {
      out.append(4, '\0');
      continue;
    }
    if (c < '!' || c > 'u') return damaged(why, "damaged ASCII85 data");
    group = group * 85 + static_cast<uint64_t>(c - '!');
    if (++digits < 5) continue;
    if (group > UINT32_MAX) return damaged(why, "damaged ASCII85 data");
    flush(4);
    group = 0;
    digits = 0;
  }
  if (digits == 1) return damaged(why, "damaged ASCII85 data");
  if (digits) {
    for (int k = digits; k < 5; ++k) group = group * 85 + 84;
    flush(digits - 1);
  }
  return Stage::Whole;
}

// A length byte n: n + 1 bytes follow as they are (n < 128), or the next
// byte repeated 257 - n times; 128 ends the data. A run the data ends
// inside is damage.
Stage decode_run_length(std::string_view in, std::string& out, size_t limit, std::string* why) {
  out.clear();
  for (size_t i = 0; i < in.size();) {
    const unsigned n = static_cast<unsigned char>(in[i++]);
    if (n == 128) break;
    const size_t count = n < 128 ? n + 1 : 257 - n;
    if (out.size() + count > limit) return failed(why, too_long(limit));
    if (n < 128) {
      out.append(in.substr(i, count));
      if (in.size() - i < count) return damaged(why, "damaged RunLength data");
      i += count;
    } else if (i < in.size()) {
      out.append(count, in[i++]);
    } else {
      return damaged(why, "damaged RunLength data");
    }
  }
  return Stage::Whole;
}

// Codes of 9 to 12 bits, 256 clearing the table and 257 ending the data;
// with early change (the default) the code width grows one code early. A
// code's string is kept as where it was first written out: the previous
// code's string followed by the first byte of the one after it. As with
// Flate, codes read past damage may yield wrong bytes until one names no
// string: only what decoded before the last clear of the table is sure.
Stage decode_lzw(std::string_view in, std::string& out, size_t limit, bool early, size_t& sure, std::string* why) {
  constexpr uint32_t kFirstCode = 258, kCodes = 4096;
  out.clear();
  std::vector<std::pair<size_t, size_t>> table;  // codes from kFirstCode on: start and length in out
  uint32_t bits = 9, buffer = 0, held = 0;
  size_t previous = 0;  // length of the previous code's string; 0 right after a clear
  sure = 0;  // bytes decoded before the last clear
  for (size_t i = 0;;) {
    while (held < bits && i < in.size()) {
      buffer = buffer << 8 | static_cast<unsigned char>(in[i++]);
      held += 8;
    }
    if (held < bits) break;
    const uint32_t code = buffer >> (held - bits) & ((1u << bits) - 1);
    held -= bits;
    if (code == 256) {
      table.clear();
      bits = 9;
      previous = 0;
      sure = out.size();
      continue;
    }
    if (code == 257) break;
    const size_t at = out.size();
    if (code < 256) {
      out += static_cast<char>(code);
    } else if (code - kFirstCode < table.size()) {
      out.append(out, table[code - kFirstCode].first, table[code - kFirstCode].second);
    } else if (code - kFirstCode == table.size() && previous) {
      out.append(out, at - previous, previous);
      out += out[at - previous];
    } else {
      return damaged(why, "damaged LZW data");
    }
    if (out.size() > limit) return failed(why, too_long(limit));
    if (previous && table.size() < kCodes - kFirstCode) table.emplace_back(at - previous, previous + 1);
    previous = out.size() - at;
    if (table.size() + kFirstCode + (early ? 1 : 0) >= (1u << bits) && bits < 12) ++bits;
  }
  return Stage::Whole;
}

// Rows of colors x bits-per-component samples, each sample stored as its
// difference from the one to its left; only whole bytes are undone.
Stage undo_tiff_predictor(std::string& data, int64_t colors, int64_t bits, int64_t columns, std::string* why) {
  const size_t row = predictor_row(colors, bits, columns);
  if (row == 0) return damaged(why, "impossible predictor parameters");
  if (bits != 8) return failed(why, "a TIFF predictor other than 8 bits a sample");
  const size_t bpp = static_cast<size_t>(colors);
  for (size_t start = 0; start < data.size(); start += row)
    for (size_t i = start + bpp; i < std::min(start + row, data.size()); ++i)
      data[i] = static_cast<char>(data[i] + data[i - bpp]);
  return Stage::Whole;
}

// Rows the data cannot hold, or parameters that describe no image, leave
// nothing that decodes: damage, as readers find it, with nothing before
// it. A predictor not undone here is no damage.
Stage undo_predictor(const std::vector<Token>& v, size_t parms, std::string& out, std::string* why) {
  if (parms == npos || v[parms].kind != Tok::DictOpen) return Stage::Whole;
  const int64_t predictor = int_at(v, dict_find(v, "Predictor", parms), 1);
  const int64_t colors = int_at(v, dict_find(v, "Colors", parms), 1);
  const int64_t bits = int_at(v, dict_find(v, "BitsPerComponent", parms), 8);
  const int64_t columns = int_at(v, dict_find(v, "Columns", parms), 1);
  Stage stage = Stage::Whole;
  if (predictor == 2) {
    stage = undo_tiff_predictor(out, colors, bits, columns, why);
  } else if (predictor < 10) {
    if (predictor != 1) return failed(why, "unknown predictor " + std::to_string(predictor));
  } else if (!undo_png_predictor(out, colors, bits, columns, why)) {
    stage = Stage::Damaged;
  }
  if (stage == Stage::Damaged) out.clear();
  return stage;
}

// The filters' names and their parameter dictionaries (npos for none), in
// the order they apply; false when the stream names them in no usable way.
bool filter_chain(const std::vector<Token>& v, std::vector<std::pair<size_t, size_t>>& chain) {
  const size_t filter = dict_find(v, "Filter"), parms = dict_find(v, "DecodeParms");
  if (filter == npos || v[filter].kind == Tok::Null) return true;
  std::vector<size_t> names, dicts;
  auto items = [&](size_t at, std::vector<size_t>& into) {
    if (v[at].kind != Tok::ArrayOpen) return into.push_back(at);
    for (size_t i : ArrayItems(v, at)) into.push_back(i);
  };
  items(filter, names);
  if (parms != npos) items(parms, dicts);
  for (size_t k = 0; k < names.size(); ++k) {
    if (v[names[k]].kind != Tok::Name) return false;
    chain.emplace_back(names[k], k < dicts.size() ? dicts[k] : npos);
  }
  return true;
}

bool is_flate(const Token& f) { return is_name(f, "FlateDecode") || is_name(f, "Fl"); }

// How many of the bytes a predictor makes of the first sure bytes of its
// input, taking whole rows only.
size_t sure_rows(const std::vector<Token>& v, size_t parms, size_t sure, size_t made) {
  if (parms == npos || v[parms].kind != Tok::DictOpen || int_at(v, dict_find(v, "Predictor", parms), 1) < 10)
    return std::min(sure, made);
  const size_t row = predictor_row(int_at(v, dict_find(v, "Colors", parms), 1),
                                   int_at(v, dict_find(v, "BitsPerComponent", parms), 8),
                                   int_at(v, dict_find(v, "Columns", parms), 1));
  return std::min(made, sure / (row + 1) * row);
}

// One filter of v's chain, named at name with its parameters at parms, from
// in into out. Whatever decoded before damage goes through the predictor
// too, so that a damaged stream's readable part is its true start. sure
// gets how many bytes of out surely decoded before any damage: the filters
// that may yield wrong bytes past it before they break off say.
Stage apply_filter(const std::vector<Token>& v, size_t name, size_t parms, std::string_view in, std::string& out,
                   size_t limit, size_t& sure, std::string* why) {
  const Token& f = v[name];
  Stage stage;
  sure = SIZE_MAX;
  if (is_flate(f)) {
    stage = inflate_into(in, out, limit, sure, why);
  } else if (is_name(f, "LZWDecode") || is_name(f, "LZW")) {
    const bool early = parms == npos || v[parms].kind != Tok::DictOpen ||
                       int_at(v, dict_find(v, "EarlyChange", parms), 1) != 0;
    stage = decode_lzw(in, out, limit, early, sure, why);
  } else if (is_name(f, "ASCIIHexDecode") || is_name(f, "AHx")) {
    return decode_ascii_hex(in, out, why);
  } else if (is_name(f, "ASCII85Decode") || is_name(f, "A85")) {
    return decode_ascii85(in, out, why);
  } else if (is_name(f, "RunLengthDecode") || is_name(f, "RL")) {
    return decode_run_length(in, out, limit, why);
  } else {
    return failed(why, "the filter " + std::string(f.text) + ", which quorvel does not decode");
  }
  if (stage == Stage::Failed) return stage;
  if (stage == Stage::Whole) sure = SIZE_MAX;
  std::string predictor_why;
  const Stage predicted = undo_predictor(v, parms, out, &predictor_why);
  if (predicted != Stage::Whole) return predicted == Stage::Failed ? failed(why, predictor_why) : damaged(why, predictor_why);
  if (sure != SIZE_MAX) sure = sure_rows(v, parms, sure, out.size());
  return stage;
}

// Each filter of the stream's chain in turn, the output of one the input of
// the next; none may grow past limit. accept says which damage a stage may
// pass on, with what decoded before it, rather than fail. sure, when given,
// gets how many bytes of out surely decoded before any damage; past a
// filter whose input is unsure, none are.
template <typename Accept>
bool decode_chain(const Object& s, std::string& out, size_t limit, std::string* why, Accept accept,
                  size_t* sure = nullptr) {
  const auto& v = s.value;
  std::vector<std::pair<size_t, size_t>> chain;
  out.clear();
  if (!filter_chain(v, chain)) return fail(why, "a /Filter that names no filter");
  if (chain.empty()) {
    if (s.data.size() > limit) return fail(why, "longer than " + std::to_string(limit >> 20) + " MB");
    out.assign(s.data);
    return true;
  }
  std::string_view in = s.data;
  std::string held, reason;
  size_t sure_in = SIZE_MAX;
  for (const auto& [name, parms] : chain) {
    size_t sure_out = SIZE_MAX;
    const Stage stage = apply_filter(v, name, parms, in, out, limit, sure_out, &reason);
    if (stage == Stage::Failed || (stage == Stage::Damaged && !accept(v[name], in, out))) return fail(why, reason);
    if (out.size() > limit) return fail(why, too_long(limit));
    sure_in = sure_in < in.size() ? 0 : sure_out;
    held.swap(out);
    out.clear();
    in = held;
  }
  out.swap(held);
  if (sure) *sure = std::min(sure_in, out.size());
  return true;
}

}  // namespace

bool decode_stream(const Object& s, std::string& out, size_t limit, std::string* why) {
  // Damaged Flate data often still yields its first part, which readers
  // use; RunLength data that breaks off keeps what came before.
  return decode_chain(s, out, limit, why, [](const Token& f, std::string_view, const std::string& part) {
    return !part.empty() && (is_flate(f) || is_name(f, "RunLengthDecode") || is_name(f, "RL"));
  });
}

namespace {

// As decode_readable, size getting how many bytes were decoded to tell.
Readable decode_counting(const Object& s, std::string& out, size_t limit, size_t& size, size_t& sure) {
  const size_t filter = dict_find(s.value, "Filter");
  if (filter == npos || s.value[filter].kind == Tok::Null) return Readable::Whole;
  // Most streams are whole: plain Flate data is checked first without
  // keeping what it decodes to.
  if (is_plain_flate(s)) {
    if (inflate_each(s.data, [&](std::string_view piece) { return (size += piece.size()) <= limit; }) ||
        (size <= limit && deflate_blocks_end(s.data)))
      return Readable::Whole;
    if (size > limit) return Readable::Unknown;
  }
  bool whole = true;
  const bool decoded = decode_chain(
      s, out, limit, nullptr,
      [&](const Token&, std::string_view, const std::string&) {
        whole = false;
        return true;
      },
      &sure);
  size += decoded ? out.size() : limit;
  if (!decoded) return Readable::Unknown;
  return whole ? Readable::Whole : Readable::Damaged;
}

}  // namespace

Readable decode_readable(const Object& s, std::string& out, size_t limit, size_t* decoded, size_t* sure) {
  size_t size = 0, sure_size = 0;
  const Readable readable = decode_counting(s, out, limit, size, sure_size);
  if (decoded) *decoded = size;
  if (sure) *sure = readable == Readable::Damaged ? sure_size : out.size();
  return readable;
}
namespace {

// Measured on R's reference manual (6.5 MB, 58,904 objects, CPU seconds of
// the whole copy): level 1 gives 6.40 MB in 0.24 s, level 6 6.23 MB in
// 0.33 s, level 9 6.21 MB in 0.41 s. Level 6 takes most of the gain.
constexpr int kFlateLevel = 6;

class Deflater {
 public:
  Deflater() {
    if (deflateInit(&zs_, kFlateLevel) != Z_OK) throw std::bad_alloc();
  }
  ~Deflater() { deflateEnd(&zs_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The output grows as it is made rather than being set aside at its
  // bound first: the bound of a huge object stream that compresses to
  // little would be as large as the stream, and written over.
  std::string compress(const std::vector<std::string_view>& parts) {
    std::string out;
    char chunk[1 << 16];
    size_t left = parts.size();
    int rc = Z_OK;
    for (std::string_view p : parts) {
      const int flush = --left ? Z_NO_FLUSH : Z_FINISH;
      zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.data()));
      zs_.avail_in = static_cast<uInt>(p.size());
      do {
        zs_.next_out = reinterpret_cast<Bytef*>(chunk);
        zs_.avail_out = sizeof chunk;
        rc = deflate(&zs_, flush);
        if (rc == Z_STREAM_ERROR) throw std::runtime_error("compression failed");
        out.append(chunk, sizeof chunk - zs_.avail_out);
      } while (zs_.avail_out == 0 || zs_.avail_in > 0);
    }
    if (rc != Z_STREAM_END) throw std::runtime_error("compression failed");
    return out;
  }

 private:
  z_stream zs_{};
};

}  // namespace

std::string deflate_parts(std::initializer_list<std::string_view> parts) {
  return Deflater().compress(std::vector<std::string_view>(parts));
}

std::string deflate_parts(const std::vector<std::string_view>& parts) { return Deflater().compress(parts); }

}  // namespace quorvel

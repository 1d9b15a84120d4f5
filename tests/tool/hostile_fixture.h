// Small files built to make a careless reader spend far more time, memory or
// output than their size warrants. Used by the tests, the benchmark and the
// fuzzer's seeds.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pdf_fixture.h"

namespace hostile {

// Flate data that inflates to size copies of byte, made without holding them.
inline std::string deflate_run(size_t size, char byte) {
  z_stream zs{};
  deflateInit(&zs, Z_BEST_COMPRESSION);
  std::string zeros(1 << 16, byte), out;
  char buf[1 << 16];
  for (size_t left = size;;) {
    size_t n = std::min(left, zeros.size());
    left -= n;
    zs.next_in = reinterpret_cast<Bytef*>(&zeros[0]);
    zs.avail_in = static_cast<uInt>(n);
    int flush = left ? Z_NO_FLUSH : Z_FINISH;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      deflate(&zs, flush);
      out.append(buf, sizeof buf - zs.avail_out);
    } while (zs.avail_out == 0);
    if (!left) break;
  }
  deflateEnd(&zs);
  return out;
}

// Flate data for body followed by what padding (from deflate_run) holds.
// The checksum at the end is wrong, which only a reader that decodes it all
// can tell.
inline std::string deflate_padded(const std::string& body, const std::string& padding) {
  z_stream zs{};
  deflateInit(&zs, Z_BEST_COMPRESSION);
  std::string data(deflateBound(&zs, body.size()) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  zs.avail_in = static_cast<uInt>(body.size());
  zs.next_out = reinterpret_cast<Bytef*>(&data[0]);
  zs.avail_out = static_cast<uInt>(data.size());
  deflate(&zs, Z_FULL_FLUSH);  // ends on a byte boundary, where the padding's blocks can follow
  data.resize(data.size() - zs.avail_out);
  deflateEnd(&zs);
  return data + padding.substr(2);  // the padding without its own zlib header
}

// Ends f with an xref stream over entries {type, field 2, field 3} for
// objects 0.., the stream itself last, and returns the file.
inline std::string finish_with_xref_stream(PdfFixture& f, std::vector<std::array<uint32_t, 3>> entries,
                                           const std::string& trailer) {
  size_t xref = f.text.size();
  entries.push_back({1, uint32_t(xref), 0});
  std::string raw;
  for (const auto& e : entries) {
    raw += char(e[0]);
    for (int shift = 24; shift >= 0; shift -= 8) raw += char(e[1] >> shift & 255);
    raw += char(e[2] >> 8 & 255);
    raw += char(e[2] & 255);
  }
  std::string data = deflate(raw);
  f.object(int(entries.size() - 1), "<< /Type /XRef /W [1 4 2] /Size " + std::to_string(entries.size()) + " " +
                                        trailer + " /Filter /FlateDecode /Length " + std::to_string(data.size()) +
                                        " >>\nstream\n" + data + "\nendstream");
  f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return f.text;
}

// An object stream's body: header, then each object.
inline std::string object_stream_body(const std::vector<std::pair<int, std::string>>& objects, size_t* first) {
  std::string header, body;
  for (const auto& [num, text] : objects) {
    header += std::to_string(num) + " " + std::to_string(body.size()) + " ";
    body += text + "\n";
  }
  *first = header.size();
  return header + body;
}

inline std::string page(int parent) { return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R >>"; }

// 1: an object stream holding the one page, whose predictor asks for rows
// of Colors 32 x BitsPerComponent 16 x Columns 16,777,216 bits (1 GB) over
// 8 bytes of data.
inline std::string huge_predictor_row() {
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  std::string data = deflate(std::string(8, '\2'));
  f.object(4, "<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 32 "
              "/BitsPerComponent 16 /Columns 16777216 >> /Length " + std::to_string(data.size()) +
              " >>\nstream\n" + data + "\nendstream");
  return finish_with_xref_stream(
      f, {{0, 0, 65535}, {1, uint32_t(f.offsets[1]), 0}, {1, uint32_t(f.offsets[2]), 0}, {2, 4, 0},
          {1, uint32_t(f.offsets[4]), 0}},
      "/Root 1 0 R");
}

// A PDF 1.5 start: catalog 1 and page tree 2 listing pages first_page on.
inline PdfFixture catalog_and_page_tree(int first_page, int pages) {
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(first_page + p) + " 0 R ";
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  return f;
}

// 2: pages dealt round-robin over object streams, each padded with pad
// spaces, so that the page order visits every stream in turn.
inline std::string interleaved_object_streams(int streams, int pages_per_stream, size_t pad) {
  const int pages = streams * pages_per_stream, first_page = 3, first_stream = first_page + pages;
  PdfFixture f = catalog_and_page_tree(first_page, pages);
  std::vector<std::array<uint32_t, 3>> entries{
      {0, 0, 65535}, {1, uint32_t(f.offsets[1]), 0}, {1, uint32_t(f.offsets[2]), 0}};
  for (int p = 0; p < pages; ++p)
    entries.push_back({2, uint32_t(first_stream + p % streams), uint32_t(p / streams)});
  const std::string padding = deflate_run(pad, ' ');
  for (int s = 0; s < streams; ++s) {
    std::vector<std::pair<int, std::string>> members;
    for (int p = s; p < pages; p += streams) members.emplace_back(first_page + p, page(2));
    size_t first = 0;
    std::string data = deflate_padded(object_stream_body(members, &first), padding);
    f.object(first_stream + s, "<< /Type /ObjStm /N " + std::to_string(members.size()) + " /First " +
                                   std::to_string(first) + " /Filter /FlateDecode /Length " +
                                   std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    entries.push_back({1, uint32_t(f.offsets[first_stream + s]), 0});
  }
  return finish_with_xref_stream(f, entries, "/Root 1 0 R");
}

// 3: an object stream whose data inflates to one byte more than the cap:
// pages, then zeros. With members_past_cap the header places the pages
// past the cap instead.
inline std::string object_stream_past_the_cap(int pages, size_t cap, bool members_past_cap = false) {
  const int first_page = 3, stream = first_page + pages;
  PdfFixture f = catalog_and_page_tree(first_page, pages);
  std::vector<std::pair<int, std::string>> members;
  for (int p = 0; p < pages; ++p) members.emplace_back(first_page + p, page(2));
  size_t first = 0;
  std::string body = object_stream_body(members, &first);
  if (members_past_cap) {
    body.clear();
    for (int p = 0; p < pages; ++p) body += std::to_string(first_page + p) + " " + std::to_string(cap + p) + " ";
    first = body.size();
  }
  std::string data = deflate_padded(body, deflate_run(cap + 1 - body.size(), '\0'));
  f.object(stream, "<< /Type /ObjStm /N " + std::to_string(pages) + " /First " + std::to_string(first) +
                       " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                       "\nendstream");
  std::vector<std::array<uint32_t, 3>> entries{
      {0, 0, 65535}, {1, uint32_t(f.offsets[1]), 0}, {1, uint32_t(f.offsets[2]), 0}};
  for (int p = 0; p < pages; ++p) entries.push_back({2, uint32_t(stream), uint32_t(p)});
  entries.push_back({1, uint32_t(f.offsets[stream]), 0});
  return finish_with_xref_stream(f, entries, "/Root 1 0 R");
}

// 4: one page listed many times in /Kids, its dictionary holding a large
// direct string.
inline std::string one_page_listed_many_times(int listings, size_t string_bytes) {
  std::string kids;
  for (int k = 0; k < listings; ++k) kids += "3 0 R ";
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(listings) + " >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /PieceInfo << /Note (" +
                  std::string(string_bytes, 'x') + ") >> >>");
  return f.finish("/Root 1 0 R");
}

// 5: one page with a wide dictionary, keys of its own of about 40 bytes
// each beside the usual ones, listed many times; compact puts the objects
// in an object stream under an xref stream.
inline std::string wide_page_listed_many_times(int listings, int keys, bool compact) {
  std::string kids, entries;
  for (int k = 0; k < listings; ++k) kids += "3 0 R ";
  for (int k = 0; k < keys; ++k)
    entries += "/Key" + std::to_string(k) + " (value of entry number " + std::to_string(k) + ") ";
  const std::vector<std::pair<int, std::string>> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(listings) + " >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /CropBox [10 10 600 780] " + entries +
              ">>"}};
  PdfFixture f;
  if (!compact) {
    for (const auto& [num, text] : objects) f.object(num, text);
    return f.finish("/Root 1 0 R");
  }
  f.text = "%PDF-1.5\n";
  size_t first = 0;
  std::string data = deflate(object_stream_body(objects, &first));
  f.object(4, "<< /Type /ObjStm /N 3 /First " + std::to_string(first) + " /Filter /FlateDecode /Length " +
                  std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  return finish_with_xref_stream(f, {{0, 0, 65535}, {2, 4, 0}, {2, 4, 1}, {2, 4, 2}, {1, uint32_t(f.offsets[4]), 0}},
                                 "/Root 1 0 R");
}

// 6: one page whose /Annots names one annotation annotations times, listed
// many times.
inline std::string annotated_page_listed_many_times(int listings, int annotations) {
  std::string kids, annots;
  for (int k = 0; k < listings; ++k) kids += "3 0 R ";
  for (int k = 0; k < annotations; ++k) annots += "4 0 R ";
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(listings) + " >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>");
  f.object(4, "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /Contents (note) /P 3 0 R >>");
  return f.finish("/Root 1 0 R");
}

// Near the limits, for the fuzzer's seeds: an object stream whose predictor
// rows fill its data exactly, values nested one short of and one past the
// parser's depth, and object numbers at the top of the range.
inline std::string at_the_limits() {
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [3 0 R 8388607 0 R] /Count 2 >>");
  size_t first = 0;
  std::string body = object_stream_body(
      {{3, "<< /Type /Page /Parent 2 0 R /A " + std::string(199, '[') + std::string(199, ']') + " /B " +
               std::string(201, '<') + " >>"}},
      &first);
  std::string data = deflate(std::string(1, '\0') + body);
  f.object(4, "<< /Type /ObjStm /N 1 /First " + std::to_string(first) +
                  " /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns " + std::to_string(body.size()) +
                  " >> /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  f.object(5, "<< /Type /Page /Parent 2 0 R /Contents 8388608 0 R >>");
  return finish_with_xref_stream(
      f, {{0, 0, 65535}, {1, uint32_t(f.offsets[1]), 0}, {1, uint32_t(f.offsets[2]), 0}, {2, 4, 0},
          {1, uint32_t(f.offsets[4]), 0}, {1, uint32_t(f.offsets[5]), 0}},
      "/Root 1 0 R /Index [0 6 8388607 1]");
}

// Page-tree nodes 2.. levels + 1, each listing the next node twice, the last
// listing page levels + 2 twice: a tree of 2^levels leaves from a few
// hundred bytes, for a reader that walks a node once per listing.
inline std::string page_tree_of_shared_nodes(int levels) {
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  const int page_num = levels + 2;
  for (int k = 0; k < levels; ++k) {
    const int node = 2 + k, kid = node + 1;
    std::string count = std::to_string(uint64_t(1) << (levels - k));
    f.object(node, "<< /Type /Pages /Kids [" + std::to_string(kid) + " 0 R " + std::to_string(kid) + " 0 R] /Count " +
                       count + (k ? " /Parent " + std::to_string(node - 1) + " 0 R" : "") + " >>");
  }
  f.object(page_num, page(levels + 1));
  return f.finish("/Root 1 0 R");
}

// A root node over nodes that each list the same pages.
inline std::string nodes_listing_the_same_pages(int nodes, int pages) {
  PdfFixture f;
  const int first_node = 3, first_page = first_node + nodes;
  std::string node_kids, page_kids;
  for (int n = 0; n < nodes; ++n) node_kids += std::to_string(first_node + n) + " 0 R ";
  for (int p = 0; p < pages; ++p) page_kids += std::to_string(first_page + p) + " 0 R ";
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [" + node_kids + "] /Count " + std::to_string(int64_t(nodes) * pages) + " >>");
  for (int n = 0; n < nodes; ++n)
    f.object(first_node + n, "<< /Type /Pages /Parent 2 0 R /Kids [" + page_kids + "] /Count " +
                                 std::to_string(pages) + " >>");
  for (int p = 0; p < pages; ++p) f.object(first_page + p, page(first_node));
  return f.finish("/Root 1 0 R");
}

// Rows {type, field 2, field 3} as /W [1 4 2] bytes.
inline std::string xref_rows(const std::array<uint32_t, 3>& e, size_t count) {
  std::string row(1, char(e[0]));
  for (int shift = 24; shift >= 0; shift -= 8) row += char(e[1] >> shift & 255);
  row += char(e[2] >> 8 & 255);
  row += char(e[2] & 255);
  std::string raw;
  raw.reserve(row.size() * count);
  for (size_t k = 0; k < count; ++k) raw += row;
  return raw;
}

// A one-page file whose table is the xref stream at its end, over objects
// 0..4, followed by rows more entries whose bytes are all fill (1: in use,
// at offset 0x01010101), made without holding them.
inline std::string xref_stream_declaring_many(size_t rows, char fill) {
  PdfFixture f;
  f.one_page();
  std::string head = xref_rows({0, 0, 65535}, 1);
  for (int n = 1; n <= 3; ++n) head += xref_rows({1, uint32_t(f.offsets[n]), 0}, 1);
  const size_t xref = f.text.size();
  head += xref_rows({1, uint32_t(xref), 0}, 1);
  std::string data = deflate_padded(head, deflate_run(7 * rows, fill));
  f.object(4, "<< /Type /XRef /W [1 4 2] /Size " + std::to_string(5 + rows) +
                  " /Root 1 0 R /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" +
                  data + "\nendstream");
  f.text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return f.text;
}

// streams cross-reference streams chained by /Prev, each over objects
// 0..entries - 1, all free but the first four (a one-page file).
inline std::string chained_xref_streams(int streams, size_t entries) {
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  f.one_page();
  std::string head = xref_rows({0, 0, 65535}, 1);
  for (int n = 1; n <= 3; ++n) head += xref_rows({1, uint32_t(f.offsets[n]), 0}, 1);
  const std::string data = deflate_padded(head, deflate_run(7 * (entries - 4), '\0'));
  size_t prev = 0;
  for (int s = 0; s < streams; ++s) {
    const size_t at = f.text.size();
    f.text += std::to_string(4 + s) + " 0 obj\n<< /Type /XRef /W [1 4 2] /Size " + std::to_string(entries) +
              " /Root 1 0 R" + (s ? " /Prev " + std::to_string(prev) : "") +
              " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
              "\nendstream\nendobj\n";
    prev = at;
  }
  f.text += "startxref\n" + std::to_string(prev) + "\n%%EOF\n";
  return f.text;
}

// A classic file of sections updates, each a small table whose trailer
// names the same /XRefStm, a stream of rows free entries.
inline std::string sections_sharing_one_xref_stream(int sections, size_t rows) {
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  f.one_page();
  const std::string data = deflate_run(7 * rows, '\0');
  const size_t stm = f.text.size();
  f.object(4, "<< /Type /XRef /W [1 4 2] /Index [5 " + std::to_string(rows) + "] /Size " + std::to_string(rows + 5) +
                  " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                  "\nendstream");
  size_t prev = 0;
  for (int s = 0; s < sections; ++s) {
    const size_t at = f.text.size();
    f.text += "xref\n0 4\n0000000000 65535 f \n";
    for (int n = 1; n <= 3; ++n) {
      char line[32];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", f.offsets[n]);
      f.text += line;
    }
    f.text += "trailer\n<< /Size 5 /Root 1 0 R /XRefStm " + std::to_string(stm) +
              (s ? " /Prev " + std::to_string(prev) : "") + " >>\n";
    prev = at;
  }
  f.text += "startxref\n" + std::to_string(prev) + "\n%%EOF\n";
  return f.text;
}

// A page that is itself a stream with a wrong /Length, listed many times:
// its Flate data of decoded bytes ends in CR LF before "endstream", which
// only decoding tells as data or end of line.
inline std::string page_stream_with_wrong_length(int listings, size_t decoded) {
  std::string kids;
  for (int k = 0; k < listings; ++k) kids += "3 0 R ";
  PdfFixture f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(listings) + " >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /Filter /FlateDecode /Length 7 >>\nstream\n" +
                  deflate_run(decoded, ' ') + "\r\nendstream");
  return f.finish("/Root 1 0 R");
}

// A file without a table, full of string brackets: unclosed ones that spend
// the lexer's allowance for scanning strings one by one, then pairs pairs
// of "()".
inline std::string many_string_brackets(size_t pairs) {
  PdfFixture f;
  f.one_page();
  std::string text = f.text + std::string(64, '(') + "\n";
  text.reserve(text.size() + 3 * pairs + 64);
  for (size_t k = 0; k < pairs; ++k) text += k % 32 == 31 ? "()\n" : "() ";
  return text + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

// An object stream holding a page and an array of elements numbers that
// the page names.
inline std::string object_stream_with_a_long_array(size_t elements) {
  PdfFixture f = catalog_and_page_tree(3, 1);
  std::string array = "[";
  array.reserve(2 * elements + 2);
  for (size_t k = 0; k < elements; ++k) array += "0 ";
  array += "]";
  size_t first = 0;
  std::string data = deflate(object_stream_body({{3, "<< /Type /Page /Parent 2 0 R /Foo 4 0 R >>"}, {4, array}}, &first));
  f.object(5, "<< /Type /ObjStm /N 2 /First " + std::to_string(first) + " /Filter /FlateDecode /Length " +
                  std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  return finish_with_xref_stream(
      f, {{0, 0, 65535}, {1, uint32_t(f.offsets[1]), 0}, {1, uint32_t(f.offsets[2]), 0}, {2, 5, 0}, {2, 5, 1},
          {1, uint32_t(f.offsets[5]), 0}},
      "/Root 1 0 R");
}

// A one-page file updated sections times, each update a cross-reference
// stream over objects 0..3 that names the one before it.
inline std::string many_xref_stream_sections(int sections) {
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  f.one_page();
  std::string raw = xref_rows({0, 0, 65535}, 1);
  for (int n = 1; n <= 3; ++n) raw += xref_rows({1, uint32_t(f.offsets[n]), 0}, 1);
  const std::string data = deflate(raw);
  size_t prev = 0;
  for (int s = 0; s < sections; ++s) {
    const size_t at = f.text.size();
    f.text += std::to_string(4 + s) + " 0 obj\n<< /Type /XRef /W [1 4 2] /Index [0 4] /Size " + std::to_string(5 + s) +
              " /Root 1 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]" +
              (s ? " /Prev " + std::to_string(prev) : "") + " /Filter /FlateDecode /Length " +
              std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    prev = at;
  }
  f.text += "startxref\n" + std::to_string(prev) + "\n%%EOF\n";
  return f.text;
}

// One page holding strings empty strings, for encrypting: each becomes a
// string of its own IV and padding.
inline std::string page_with_empty_strings(size_t strings) {
  std::string array = "[";
  array.reserve(3 * strings + 2);
  for (size_t k = 0; k < strings; ++k) array += "()";
  PdfFixture f;
  f.one_page("/Strings " + array + "]");
  return f.finish("/Root 1 0 R");
}

// A node whose /Kids write its pages in place rather than refer to them:
// a reader that reads the node again for each page it takes out pays the
// square of their number.
inline std::string pages_written_in_kids(int pages) {
  PdfFixture f;
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += "<< /Type /Page /Contents 3 0 R >> ";
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " /MediaBox [0 0 612 792] >>");
  f.stream(3, "", "0 0 m 10 10 l S");
  return f.finish("/Root 1 0 R");
}

// A catalog whose /Pages names nothing, over pages that inherit from their
// node a /Resources of about resource_bytes: a rebuilt tree that writes the
// inherited value onto each page makes a copy pages times that size.
inline std::string rebuilt_pages_inheriting(int pages, size_t resource_bytes) {
  PdfFixture f;
  std::string resources = "<< /ExtGState <<";
  for (int k = 0; resources.size() < resource_bytes; ++k) resources += " /G" + std::to_string(k) + " << /CA 0.5 >>";
  resources += " >> >>";
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(3 + p) + " 0 R ";
  f.object(1, "<< /Type /Catalog /Pages " + std::to_string(3 + pages) + " 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " /Resources " + resources +
                  " /MediaBox [0 0 612 792] >>");
  for (int p = 0; p < pages; ++p) f.object(3 + p, page(2));
  return f.finish("/Root 1 0 R");
}

}  // namespace hostile

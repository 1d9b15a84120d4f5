// Small files each made of one thing repeated n times, whose copy a reader
// that loops over what it has read for each new thing pays for with the
// square of n. bench/tool/make_scaling.py makes the same shapes in full.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hostile_fixture.h"
#include "pdf_fixture.h"

namespace repeated {

// A trailer holding n keys of its own besides the table's.
inline std::string trailer_keys(size_t n) {
  PdfFixture f;
  f.one_page();
  std::string keys = "/Root 1 0 R";
  for (size_t k = 0; k < n; ++k) keys += " /K" + std::to_string(k) + " " + std::to_string(k);
  return f.finish(keys);
}

// No table: the scan finds n trailers, each with a key of its own and one
// they share.
inline std::string trailers_each_with_a_key(size_t n) {
  PdfFixture f;
  f.one_page();
  for (size_t k = 0; k < n; ++k)
    f.text += "trailer\n<< /Root 1 0 R /Own" + std::to_string(k) + " 1 /Shared " + std::to_string(k) + " >>\n";
  return f.text + "%%EOF\n";
}

// n objects in one object stream, each naming the next from the page on,
// and a cross-reference stream that gives no member's index (/W [1 4 0]).
inline std::string object_stream_without_index(size_t n) {
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  f.one_page("/Next 10 0 R");
  std::vector<std::pair<int, std::string>> members;
  for (size_t k = 0; k < n; ++k)
    members.emplace_back(int(10 + k), k + 1 < n ? "<< /Next " + std::to_string(11 + k) + " 0 R >>" : "<< >>");
  size_t first = 0;
  const std::string data = deflate(hostile::object_stream_body(members, &first));
  const int stream = int(10 + n);
  f.object(stream, "<< /Type /ObjStm /N " + std::to_string(n) + " /First " + std::to_string(first) +
                       " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                       "\nendstream");
  std::string rows;
  auto row = [&](int type, uint32_t field) {
    rows += char(type);
    for (int shift = 24; shift >= 0; shift -= 8) rows += char(field >> shift & 255);
  };
  row(0, 0);
  for (int num = 1; num < 10; ++num) f.offsets.count(num) ? row(1, uint32_t(f.offsets[num])) : row(0, 0);
  for (size_t k = 0; k < n; ++k) row(2, uint32_t(stream));
  row(1, uint32_t(f.offsets[stream]));
  const size_t xref = f.text.size();
  row(1, uint32_t(xref));
  const std::string table = deflate(rows);
  f.object(stream + 1, "<< /Type /XRef /W [1 4 0] /Size " + std::to_string(stream + 2) +
                           " /Root 1 0 R /Filter /FlateDecode /Length " + std::to_string(table.size()) +
                           " >>\nstream\n" + table + "\nendstream");
  return f.text + "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// A page holding an array of n dictionaries, each repeating a key.
inline std::string dictionaries_repeating_a_key(size_t n) {
  std::string array;
  for (size_t k = 0; k < n; ++k) array += "<</A 1/A 2>>";
  PdfFixture f;
  f.one_page("/Arr [" + array + "]");
  return f.finish("/Root 1 0 R");
}

// No table: n "(" in one object, closed by n ")" in the next, so that each
// "(" opens a string spanning both objects.
inline std::string parentheses_across_objects(size_t n) {
  PdfFixture f;
  f.one_page("/A 4 0 R /B 5 0 R");
  f.object(4, "[" + std::string(n, '(') + "]");
  f.object(5, "[" + std::string(n, ')') + "]");
  return f.text + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

// n strings "((a)" in one object: each stays open past the object's end,
// so each is read to its first ")".
inline std::string strings_open_past_their_object(size_t n) {
  std::string open;
  for (size_t k = 0; k < n; ++k) open += "((a)";
  PdfFixture f;
  f.one_page("/A 4 0 R /B 5 0 R");
  f.object(4, "[" + open + "]");
  f.object(5, "[" + std::string(n, ')') + "]");
  return f.finish("/Root 1 0 R");
}

// No table: n definitions of object 5 as an object stream, each a
// dictionary alone, then the last, an object stream of n members.
inline std::string one_object_stream_defined_often(size_t n) {
  PdfFixture f;
  f.one_page("/Foo 10 0 R");
  for (size_t k = 0; k < n; ++k) f.object(5, "<< /Type /ObjStm >>");
  std::vector<std::pair<int, std::string>> members;
  for (size_t k = 0; k < n; ++k) members.emplace_back(int(10 + k), "<< /Member " + std::to_string(k) + " >>");
  size_t first = 0;
  const std::string data = deflate(hostile::object_stream_body(members, &first));
  f.object(5, "<< /Type /ObjStm /N " + std::to_string(n) + " /First " + std::to_string(first) +
                  " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                  "\nendstream");
  return f.text + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

// An object stream holding the page and an array of n references to it.
inline std::string object_stream_with_references(size_t n) {
  PdfFixture f = hostile::catalog_and_page_tree(3, 1);
  std::string array = "[";
  array.reserve(6 * n + 2);
  for (size_t k = 0; k < n; ++k) array += "3 0 R ";
  array += "]";
  size_t first = 0;
  const std::string data =
      deflate(hostile::object_stream_body({{3, "<< /Type /Page /Parent 2 0 R /Foo 4 0 R >>"}, {4, array}}, &first));
  f.object(5, "<< /Type /ObjStm /N 2 /First " + std::to_string(first) + " /Filter /FlateDecode /Length " +
                  std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  return hostile::finish_with_xref_stream(
      f, {{0, 0, 65535}, {1, uint32_t(f.offsets[1]), 0}, {1, uint32_t(f.offsets[2]), 0}, {2, 5, 0}, {2, 5, 1},
          {1, uint32_t(f.offsets[5]), 0}},
      "/Root 1 0 R");
}

}  // namespace repeated

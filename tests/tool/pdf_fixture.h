// Small PDF files built in code, with offsets computed rather than typed.
#pragma once

#include <zlib.h>

#include <array>
#include <map>
#include <vector>
#include <string>

struct PdfFixture {
  std::string text = "%PDF-1.4\n";
  std::map<int, size_t> offsets;

  PdfFixture& object(int num, const std::string& body, int gen = 0) {
    offsets[num] = text.size();
    text += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
    return *this;
  }

  PdfFixture& stream(int num, const std::string& dict_entries, const std::string& data) {
    return object(num, "<< " + dict_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
                           data + "\nendstream");
  }

  // A classic table over objects 0..max, then the trailer; returns the file.
  std::string finish(const std::string& trailer_entries, const std::string& prev = "") {
    int size = offsets.empty() ? 1 : offsets.rbegin()->first + 1;
    size_t xref = text.size();
    text += "xref\n0 " + std::to_string(size) + "\n";
    for (int n = 0; n < size; ++n) {
      char line[32];
      auto it = offsets.find(n);
      if (it == offsets.end() || n == 0)
        std::snprintf(line, sizeof line, "%010d 65535 f \n", 0);
      else
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", it->second);
      text += line;
    }
    text += "trailer\n<< /Size " + std::to_string(size) + " " + trailer_entries +
            (prev.empty() ? "" : " /Prev " + prev) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return text;
  }

  // The usual three objects of a one-page document: catalog 1, pages 2, page 3.
  PdfFixture& one_page(const std::string& page_extra = "") {
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + page_extra + " >>");
    return *this;
  }
};

inline std::string deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
           static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

// Cross-reference rows {type, field2, field3} as /W [1 2 1] lays them out,
// each under the PNG "Up" predictor, as common writers produce them.
inline std::string png_up_rows(const std::vector<std::array<unsigned, 3>>& rows) {
  std::string raw, prev(4, '\0');
  for (const auto& r : rows) {
    std::string row{char(r[0]), char(r[1] >> 8), char(r[1] & 255), char(r[2])};
    raw += '\2';
    for (int i = 0; i < 4; ++i) raw += char(row[i] - prev[i]);
    prev = row;
  }
  return raw;
}

// An xref stream of such rows, Flate-compressed.
inline std::string xref_stream_body(const std::vector<std::array<unsigned, 3>>& rows, const std::string& extra) {
  std::string data = deflate(png_up_rows(rows));
  return "<< /Type /XRef /W [1 2 1] /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> " + extra +
         " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// An object stream holding {number, value} pairs, Flate-compressed.
inline std::string object_stream(const std::vector<std::pair<int, std::string>>& members) {
  std::string head, body;
  for (const auto& [num, value] : members) {
    head += std::to_string(num) + " " + std::to_string(body.size()) + " ";
    body += value + "\n";
  }
  std::string data = deflate(head + body);
  return "<< /Type /ObjStm /N " + std::to_string(members.size()) + " /First " + std::to_string(head.size()) +
         " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

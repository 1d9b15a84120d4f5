// Builds a PDF from the fuzzer's bytes, read as a recipe, and checks its
// rewrite as fuzz_rewrite does. Byte mutations rarely keep a file's
// structure; these files always have one, made of the shapes that cost a
// careless reader most: page trees whose nodes are shared or loop, chains
// of cross-reference sections and streams, object streams extending one
// another, deep and wide arrays, encryption dictionaries.
#include <array>
#include <map>
#include <vector>

#include "../hostile_fixture.h"
#include "rewrite_checks.h"

namespace {

// The recipe's choices, zero once its bytes run out.
class Recipe {
 public:
  Recipe(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t below(uint32_t n) { return byte() % n; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

std::string ref(int num) { return std::to_string(num) + " 0 R"; }

// A value for a page's extra key: an array deep, wide, or of references.
std::string extra_value(Recipe& r, int objects) {
  switch (r.below(4)) {
    case 0: {
      const size_t depth = r.byte() + r.below(2) * 200;
      return std::string(depth, '[') + std::string(depth, ']');
    }
    case 1: {
      std::string wide = "[";
      for (uint32_t k = 0, n = r.byte() * 64; k < n; ++k) wide += "0 ";
      return wide + "]";
    }
    case 2: return "[" + ref(1 + int(r.below(objects + 2))) + " " + ref(1 + int(r.below(objects + 2))) + "]";
    default: return "(" + std::string(r.byte(), 'x') + ")";
  }
}

struct Plan {
  std::map<int, std::string> bodies;  // by number
  std::vector<int> packed;            // numbers placed in object streams
};

Plan plan_objects(Recipe& r) {
  Plan p;
  const int nodes = 1 + int(r.below(6)), pages = 1 + int(r.below(8));
  const int first_page = 2 + nodes, objects = first_page + pages;
  p.bodies[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  for (int n = 0; n < nodes; ++n) {
    std::string kids;
    for (uint32_t k = 0, count = 1 + r.below(4); k < count; ++k)
      kids += ref(r.below(3) == 0 ? 2 + int(r.below(nodes)) : first_page + int(r.below(pages))) + " ";
    p.bodies[2 + n] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(r.byte()) +
                      (n ? " /Parent " + ref(2 + int(r.below(n))) : "") + " >>";
  }
  for (int k = 0; k < pages; ++k) {
    p.bodies[first_page + k] = "<< /Type /Page /Parent " + ref(2 + int(r.below(nodes))) +
                               " /MediaBox [0 0 612 792] /X " + extra_value(r, objects) + " >>";
    if (r.below(2)) p.packed.push_back(first_page + k);
  }
  return p;
}

// Writes the plan's objects, the packed ones into one or two object
// streams (the second extending the first, or each the other); returns the
// entries {type, field 2, field 3} by number.
std::map<int, std::array<uint32_t, 3>> write_objects(Recipe& r, const Plan& p, PdfFixture& f) {
  std::map<int, std::array<uint32_t, 3>> entries;
  int next = p.bodies.rbegin()->first + 1;
  const int streams = p.packed.empty() ? 0 : 1 + int(r.below(2));
  std::vector<std::vector<std::pair<int, std::string>>> members(streams);
  for (size_t k = 0; k < p.packed.size(); ++k) members[k % streams].emplace_back(p.packed[k], p.bodies.at(p.packed[k]));
  for (const auto& [num, body] : p.bodies) {
    if (std::find(p.packed.begin(), p.packed.end(), num) != p.packed.end()) continue;
    f.object(num, body);
    entries[num] = {1, uint32_t(f.offsets[num]), 0};
  }
  const int first_stream = next;
  for (int s = 0; s < streams; ++s) {
    size_t first = 0;
    std::string data = deflate(hostile::object_stream_body(members[s], &first));
    std::string extends;
    if (s == 1 || r.below(4) == 0) extends = " /Extends " + ref(first_stream + (s + 1) % streams);
    f.object(next, "<< /Type /ObjStm /N " + std::to_string(members[s].size() + r.below(2)) + " /First " +
                       std::to_string(first) + extends + " /Filter /FlateDecode /Length " +
                       std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    entries[next] = {1, uint32_t(f.offsets[next]), 0};
    for (size_t m = 0; m < members[s].size(); ++m) entries[members[s][m].first] = {2, uint32_t(next), uint32_t(m)};
    ++next;
  }
  if (r.below(6) == 0) {
    f.object(next, "<< /Filter /Standard /V " + std::to_string(r.below(6)) + " /R " + std::to_string(r.below(7)) +
                       " /Length " + std::to_string(40 + 8 * r.below(12)) +
                       " /O <00> /U <00> /P -4 /CF << /StdCF << /CFM /AESV2 >> >> >>");
    entries[next] = {1, uint32_t(f.offsets[next]), 0};
  }
  return entries;
}

std::string trailer_keys(const std::map<int, std::array<uint32_t, 3>>& entries, const PdfFixture& f) {
  std::string keys = "/Root 1 0 R /ID [<00112233> <00112233>]";
  const int last = entries.rbegin()->first;
  if (f.text.find(std::to_string(last) + " 0 obj\n<< /Filter /Standard") != std::string::npos)
    keys += " /Encrypt " + ref(last);
  return keys;
}

// Sections chained by /Prev: classic tables, hybrid ones naming one shared
// /XRefStm, or xref streams, each over a part of the entries.
std::string finish_with_sections(Recipe& r, PdfFixture& f, const std::map<int, std::array<uint32_t, 3>>& entries) {
  const std::string keys = trailer_keys(entries, f);
  const int sections = 1 + int(r.below(4)), size = entries.rbegin()->first + 1;
  const bool streams = r.below(2);
  size_t stm = 0;
  if (!streams && r.below(2)) {
    std::string raw;
    for (const auto& [num, e] : entries) raw += hostile::xref_rows(e, 1);
    std::string data = deflate(raw);
    stm = f.text.size();
    f.text += std::to_string(size) + " 0 obj\n<< /Type /XRef /W [1 4 2] /Index [" + std::to_string(entries.begin()->first) +
              " " + std::to_string(entries.size()) + "] /Size " + std::to_string(size + 1) +
              " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
  }
  size_t prev = 0;
  for (int s = 0; s < sections; ++s) {
    const size_t at = f.text.size();
    std::string tail = " /Size " + std::to_string(size + 2 + s) + " " + keys + (s ? " /Prev " + std::to_string(prev) : "");
    if (streams) {
      std::string raw, index;
      for (const auto& [num, e] : entries)
        if (r.below(sections) == 0 || s == sections - 1) raw += hostile::xref_rows(e, 1), index += std::to_string(num) + " 1 ";
      raw += hostile::xref_rows({1, uint32_t(at), 0}, 1);
      index += std::to_string(size + 1 + s) + " 1";
      std::string data = deflate(raw);
      f.text += std::to_string(size + 1 + s) + " 0 obj\n<< /Type /XRef /W [1 4 2] /Index [" + index + "]" + tail +
                " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                "\nendstream\nendobj\n";
    } else {
      f.text += "xref\n0 1\n0000000000 65535 f \n";
      for (const auto& [num, e] : entries) {
        if (e[0] != 1 || (r.below(sections) != 0 && s != sections - 1)) continue;
        char line[48];
        std::snprintf(line, sizeof line, "%d 1\n%010u 00000 n \n", num, e[1]);
        f.text += line;
      }
      f.text += "trailer\n<<" + tail + (stm ? " /XRefStm " + std::to_string(stm) : "") + " >>\n";
    }
    prev = at;
  }
  f.text += "startxref\n" + std::to_string(prev) + "\n%%EOF\n";
  return f.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Recipe r(data, size);
  PdfFixture f;
  f.text = "%PDF-1.5\n";
  const Plan plan = plan_objects(r);
  const auto entries = write_objects(r, plan, f);
  check_rewrites(finish_with_sections(r, f, entries), uint8_t(r.byte()));
  return 0;
}

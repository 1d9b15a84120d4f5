// Rebuilding the cross-reference table by scanning the whole file.
#include <algorithm>

#include "document.h"
#include "scan.h"

namespace quorvel {

void Document::repair() {
  repaired_ = true;
  table_.clear();
  trailer_ = Trailer{};
  streams_.clear();
  cached_bytes_ = 0;

  std::vector<uint64_t> defined_at;  // where each entry's definition sits
  std::vector<std::pair<size_t, std::vector<Token>>> trailers;
  std::vector<std::pair<uint32_t, size_t>> object_streams;
  Object obj;
  size_t p = base_;
  for (size_t hit = find(bytes_, "obj", p); hit != std::string_view::npos; hit = find(bytes_, "obj", p)) {
    p = hit + 3;
    size_t start = object_header_start(bytes_, hit);
    uint32_t num = 0, gen = 0;
    if (start == std::string_view::npos || !parse_at(start, -1, obj, kMaxResolveDepth, false, &num, &gen)) continue;
    if (num == 0 || num > kMaxObjectNumber) continue;
    Entry e;
    e.type = Entry::InFile;
    e.where = start;
    e.gen = static_cast<uint16_t>(gen);
    if (!set_entry(num, e, true)) continue;
    if (defined_at.size() < table_.size()) defined_at.resize(table_.size());
    defined_at[num] = start;
    size_t type = dict_find(obj.value, "Type");
    if (type != npos && is_name(obj.value[type], "XRef")) trailers.emplace_back(start, obj.value);
    if (type != npos && is_name(obj.value[type], "ObjStm")) object_streams.emplace_back(num, start);
    if (obj.is_stream) p = static_cast<size_t>(obj.data.data() + obj.data.size() - bytes_.data());
  }
  for (size_t hit = find(bytes_, "trailer", base_); hit != std::string_view::npos;
       hit = find(bytes_, "trailer", hit + 7)) {
    Lexer lexer(bytes_, hit + 7, &strings_);
    Parser parser(lexer);
    std::vector<Token> dict;
    if (parser.parse(dict) && dict[0].kind == Tok::DictOpen) trailers.emplace_back(hit, std::move(dict));
  }
  std::sort(trailers.begin(), trailers.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& t : trailers) absorb_trailer(t.second, true);

  // Objects in object streams, unless a later direct definition replaced them.
  for (const auto& [num, at] : object_streams) {
    auto s = object_stream(num, 0);
    if (!s) continue;
    for (size_t i = 0; i < s->members.size(); ++i) {
      uint32_t member = s->members[i].first;
      if (member == 0 || member == num) continue;
      if (member < table_.size() && table_[member].type == Entry::InFile && defined_at[member] > at) continue;
      Entry e;
      e.type = Entry::InStream;
      e.where = num;
      e.index = static_cast<uint32_t>(i);
      if (!set_entry(member, e, true)) continue;
      if (defined_at.size() < table_.size()) defined_at.resize(table_.size());
      defined_at[member] = at;
    }
  }
  if (!root_is_catalog()) find_catalog();
}

void Document::find_catalog() {
  trailer_.root = Token{};
  Object obj;
  for (uint32_t num = 1; num < table_.size(); ++num) {
    uint32_t gen = table_[num].type == Entry::InFile ? table_[num].gen : 0;
    if (!load(num, gen, obj, 0, true)) continue;
    size_t type = dict_find(obj.value, "Type");
    if (type != npos && is_name(obj.value[type], "Catalog") && dict_find(obj.value, "Pages") != npos) {
      trailer_.root = Token{Tok::Ref, "", num, gen};
    }
  }
}

}  // namespace quorvel

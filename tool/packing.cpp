#include "packing.h"

#include "filters.h"

namespace quorvel {

namespace {

// 200 objects a stream packs 1% smaller than 100 and still lets a reader
// reach any one object by inflating a few tens of kilobytes.
constexpr size_t kMembersPerStream = 200;
constexpr size_t kMaxPacked = size_t(1) << 20;

}  // namespace

void Packer::add(uint32_t num, std::string_view text) {
  members_.emplace_back(num, packed_.size());
  packed_ += text;
  packed_ += '\n';
}

bool Packer::full() const { return members_.size() >= kMembersPerStream || packed_.size() >= kMaxPacked; }

Packer::Stream Packer::take() {
  Stream s;
  std::string head;
  for (size_t k = 0; k < members_.size(); ++k) {
    head += std::to_string(members_[k].first);
    head += ' ';
    head += std::to_string(members_[k].second);
    head += k + 1 < members_.size() ? ' ' : '\n';
    s.members.push_back(members_[k].first);
  }
  s.data = deflate_parts({head, packed_});
  s.dict = "<</Type/ObjStm/N " + std::to_string(members_.size()) + "/First " + std::to_string(head.size()) +
           "/Filter/FlateDecode";
  members_.clear();
  packed_.clear();
  return s;
}

}  // namespace quorvel

/*
 * Gathers object texts into one compressed object stream. add() notes each text's offset from a
 * running total. take() puts the number and offset pairs before the texts, deflates both and
 * resets for the next batch.
 */
#include "packing.h"

#include "filters.h"

namespace quorvel {

namespace {

// 200 objects a stream packs 1% smaller than 100 and still lets a reader
// reach any one object by inflating a few tens of kilobytes.
constexpr size_t kMembersPerStream = 200;
constexpr size_t kMaxPacked = size_t(1) << 20;

}  // namespace

void Packer::add(uint32_t num, std::string& text) {
  members_.emplace_back(num, packed_);
  packed_ += text.size() + 1;
  if (text.size() >= kMaxPacked / 16) {
    parts_.push_back(std::move(text));
    parts_.back() += '\n';
    // The next small text starts here instead of growing the big one.
    parts_.emplace_back();
    return;
  }
  if (parts_.empty()) parts_.emplace_back();
  parts_.back() += text;
  parts_.back() += '\n';
}

bool Packer::full() const { return members_.size() >= kMembersPerStream || packed_ >= kMaxPacked; }

Packer::Stream Packer::take() {
  Stream s;
  std::string head;
  // Objects 7 and 9 with texts of 4 and 2 bytes give "7 0 9 5" and a newline, so /First is 8.
  for (size_t k = 0; k < members_.size(); ++k) {
    head += std::to_string(members_[k].first);
    head += ' ';
    head += std::to_string(members_[k].second);
    head += k + 1 < members_.size() ? ' ' : '\n';
    s.members.push_back(members_[k].first);
  }
  std::vector<std::string_view> parts{head};
  parts.insert(parts.end(), parts_.begin(), parts_.end());
  s.data = deflate_parts(parts);
  s.dict = "<</Type/ObjStm/N " + std::to_string(members_.size()) + "/First " + std::to_string(head.size()) +
           "/Filter/FlateDecode";
  members_.clear();
  // The views passed to deflate_parts point into these strings, so they go only now.
  parts_.clear();
  packed_ = 0;
  return s;
}

}  // namespace quorvel

// What reading found damaged in each object, told once the copy holds it.
#include "findings.h"

namespace quorvel {

void Findings::mends(uint32_t num, const Mends& mends) {
  if (!mends.any() || mode_ == Mode::Ignore || !mended_.insert(num).second) return;
  std::string line = "object " + std::to_string(num) + ": damaged syntax read with " + mends.describe();
  if (mode_ == Mode::TellNow) return report_.warn(std::move(line), mends.lost());
  keep(num, std::move(line), mends.lost(), mends.lost_to_bad_tokens_alone() ? mends.bad_tokens : 0);
}

void Findings::stream_extent(uint32_t num, const char* note, bool emptied) {
  if (mode_ != Mode::Keep) return;
  if (note) extents_[num] = Extent{note, emptied};
  else if (!extents_.empty()) extents_.erase(num);
}

void Findings::keep(uint32_t num, std::string line, bool lost, uint32_t bad_tokens) {
  kept_[num].push_back(Finding{std::move(line), lost, bad_tokens});
}

void Findings::tell(uint32_t num, uint32_t nulls_filled, bool with_extent) {
  auto it = kept_.find(num);
  if (it != kept_.end()) {
    for (Finding& f : it->second)
      report_.warn(std::move(f.line), f.lost && !(f.bad_tokens && f.bad_tokens <= nulls_filled));
    kept_.erase(it);
  }
  // An extent is told with each copy of its stream, as each copy's data
  // was taken so.
  auto extent = extents_.find(num);
  if (extent == extents_.end() || !with_extent) return;
  report_.warn("object " + std::to_string(num) + ": " + extent->second.note, extent->second.emptied);
  ++extents_told_;
}

}  // namespace quorvel

// What reading found damaged in each object, told once the copy holds it.
#include "findings.h"

namespace quorvel {

// The insert into mended_ comes last in the test, so an object with nothing to tell is not marked;
// once marked, later mends of the same number are dropped.
void Findings::mends(uint32_t num, const Mends& mends, const char* cut_by) {
  if ((!mends.any() && !mends.cut_short) || mode_ == Mode::Ignore || !mended_.insert(num).second) return;
  const std::string name = "object " + std::to_string(num) + ": ";
  if (mends.any()) {
    std::string line = name + "damaged syntax read with " + mends.describe();
    if (mode_ == Mode::TellNow) report_.warn(std::move(line), mends.lost());
    else keep(num, std::move(line), mends.lost(), mends.lost_to_bad_tokens_alone() ? mends.bad_tokens : 0);
  }
  if (!mends.cut_short) return;
  std::string line = name + "cut short by " + cut_by + "; its remaining entries are lost";
  if (mode_ == Mode::TellNow) {
    report_.warn(std::move(line), true);
    ++cuts_told_;
    return;
  }
  keep(num, std::move(line), true);
  // keep has just appended the cut line, so back() is that one; the mark lets tell count it in
  // cuts_told_ once it is reported.
  kept_[num].back().cut = true;
}

void Findings::stream_extent(uint32_t num, const char* note, bool emptied) {
  if (mode_ != Mode::Keep) return;
  // The latest call for num decides: a note replaces the one held, a null note withdraws it.
  if (note) extents_[num] = Extent{note, emptied};
  else if (!extents_.empty()) extents_.erase(num);
}

void Findings::keep(uint32_t num, std::string line, bool lost, uint32_t bad_tokens) {
  kept_[num].push_back(Finding{std::move(line), lost, bad_tokens});
}

void Findings::tell(uint32_t num, uint32_t nulls_filled, bool with_extent) {
  auto it = kept_.find(num);
  if (it != kept_.end()) {
    for (Finding& f : it->second) {
      // Filled nulls can cancel a loss due to bad tokens alone: with bad_tokens 2, nulls_filled 2
      // warns without loss, 1 with it. A count of 0 leaves lost as it is.
      report_.warn(std::move(f.line), f.lost && !(f.bad_tokens && f.bad_tokens <= nulls_filled));
      if (f.cut) ++cuts_told_;
    }
    // The lines were moved out, so a later call for num must not find them.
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

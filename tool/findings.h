// What reading found damaged in each object, kept until the copy holds that
// object and told then: damage to an object that never reaches the copy is
// no news about the copy.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "report.h"
#include "syntax.h"

namespace quorvel {

class Findings {
 public:
  explicit Findings(Report& report) : report_(report) {}
  Findings(const Findings&) = delete;
  Findings& operator=(const Findings&) = delete;

  // How the damage found in objects parsed now is taken: kept for the copy;
  // told at once, for a cross-reference stream, which the copy's trailer
  // takes from; or let be, for objects a scan reads only to find them or
  // that are read only to be looked at.
  enum class Mode { Keep, TellNow, Ignore };
  // Sets the mode for as long as it lives.
  class Scope {
   public:
    Scope(Findings& findings, Mode mode) : findings_(findings), was_(findings.mode_) { findings.mode_ = mode; }
    ~Scope() { findings_.mode_ = was_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Findings& findings_;
    Mode was_;
  };

  // The damaged syntax parsing object num met; only the first parse of an
  // object that met any is told of, however often it is read. cut_by: what
  // ended the text the object was read from, for a value it cut short.
  void mends(uint32_t num, const Mends& mends, const char* cut_by = "the end of the file");
  // What was wrong with the extent of object num's stream data; null when
  // nothing was. The last reading of the stream decides: that is the one
  // the copy holds. Told with each copy of the object.
  void stream_extent(uint32_t num, const char* note, bool emptied);
  // Any other finding about object num. bad_tokens: when those alone are
  // the loss, how many.
  void keep(uint32_t num, std::string line, bool lost = false, uint32_t bad_tokens = 0);
  // Tells what was found in object num, now that the copy holds it.
  // nulls_filled: how many nulls of the object, all it holds, a repair
  // filled again, so that bad tokens read as null are no loss up to that.
  // with_extent: false where the copy writes no stream data of num's: a
  // stream written as a dictionary, a value read into another.
  void tell(uint32_t num, uint32_t nulls_filled = 0, bool with_extent = true);
  // Whether anything was found so far, told or not; stream extents not yet
  // told aside, as those say nothing until the copy holds their object.
  bool any() const { return !kept_.empty() || !mended_.empty(); }
  // Stream extents told: each counts as one repair.
  size_t extents_told() const { return extents_told_; }
  // Objects told cut short: each counts as one repair.
  size_t cuts_told() const { return cuts_told_; }

 private:
  struct Finding {
    std::string line;
    bool lost;
    uint32_t bad_tokens;
    bool cut = false;  // a value cut short
  };
  struct Extent {
    const char* note;
    bool emptied;
  };

  Report& report_;
  Mode mode_ = Mode::Keep;
  std::unordered_set<uint32_t> mended_;  // objects whose mends were found
  std::unordered_map<uint32_t, std::vector<Finding>> kept_;  // not yet told, by object
  std::unordered_map<uint32_t, Extent> extents_;             // likewise
  size_t extents_told_ = 0;
  size_t cuts_told_ = 0;
};

}  // namespace quorvel

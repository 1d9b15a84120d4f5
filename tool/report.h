// What the tool changed in the copy or could not keep, told to the user.
//
// Every repair that changes content is one line; the count of lines is
// unbounded but only the first few are kept for printing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel {

class Report {
 public:
  static constexpr size_t kKept = 20;

  // A change the reader should know of, e.g. "object 12: unreadable,
  // written as null". lost marks content that did not reach the copy.
  void warn(std::string line, bool lost = false) {
    if (lines_.size() < kKept) lines_.push_back(std::move(line));
    ++total_;
    lost_ = lost_ || lost;
  }
  // What the copy lacks and why, in plain words, said once after the
  // warnings, e.g. "33 of 85 pages are empty: the file is cut short".
  void sum_up(std::string line) { summary_.push_back(std::move(line)); }
  const std::vector<std::string>& summary() const { return summary_; }

  const std::vector<std::string>& lines() const { return lines_; }
  size_t total() const { return total_; }
  // Whether any content was lost (an object written as null, a page
  // dropped); the caller decides how loudly to say so.
  bool lost_content() const { return lost_; }

 private:
  std::vector<std::string> lines_;
  std::vector<std::string> summary_;
  size_t total_ = 0;
  bool lost_ = false;
};

}  // namespace quorvel

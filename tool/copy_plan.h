// The plan of a copy: which objects it holds, their new numbers and their
// order, as a list of jobs with a kind each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>


namespace quorvel {

// One object of the copy, by its kind.
struct Job {
  enum Kind : uint8_t {
    Copy,          // input object num
    ListingCopy,   // a further listing of page num, listed more than once
    HoistedKid,    // the page written in place at token at of node num's /Kids
    EmptyPage,     // a page damage took, listed by node num
    SharedValue,   // the value at token at of page num, which its listings share
    InPlaceNode,   // the page tree node written in place that PageEdits numbers num
    InheritedValue,  // the value at token at of what node num's pages inherit, which they share
    MadeCatalog,   // a catalog where the file has none
    MadePageTree,  // a page tree where the catalog names no usable one
    InfoInPlace,   // the trailer's /Info dictionary
    ObjectStream,  // packed objects
  };
  Kind kind;
  uint32_t num;  // the input object the job comes from; kMade for none
  uint32_t gen;
  size_t at;
};

// No input object: more than any object number.
constexpr uint32_t kMade = UINT32_MAX;

// Which objects the copy holds, their new numbers and their order: job n
// is object n of the copy. An input object is numbered when first referred
// to, so the plan grows as the copy is written. The plan only numbers: what
// a number stands for is decided by those who ask for it.
class Plan {
 public:
  void start(size_t table_size) { renumbered_.assign(table_size, 0); }
  size_t size() const { return kinds_.size(); }
  Job job(uint32_t new_num) const {
    const Job::Kind kind = kinds_[new_num - 1];
    const auto& source = sources_[new_num - 1];
    return Job{kind, source.first, source.second, has_place(kind) ? places_.at(new_num) : 0};
  }
  // The new number of input object num, 0 while it has none.
  uint32_t number_of(uint32_t num) const {
    if (num < renumbered_.size()) return renumbered_[num];
    auto in_place = in_place_numbers_.find(num);
    return in_place == in_place_numbers_.end() ? 0 : in_place->second;
  }
  size_t object_streams() const { return object_streams_; }

  uint32_t add(Job::Kind kind) {
    if (kind == Job::ObjectStream) ++object_streams_;
    return add(Job{kind, kMade, 0, 0});
  }
  uint32_t add(const Job& job) {
    kinds_.push_back(job.kind);
    sources_.emplace_back(job.num, job.gen);
    const uint32_t n = static_cast<uint32_t>(kinds_.size());
    if (has_place(job.kind)) places_[n] = job.at;
    return n;
  }

  // The new number of input object num, which the caller found the file
  // holds, given on first sight. An object the input's table did not list
  // grows the numbering to table_size, the table's size now.
  uint32_t number(uint32_t num, uint32_t gen, size_t table_size) {
    if (num >= renumbered_.size()) renumbered_.resize(table_size, 0);
    return number_once(renumbered_[num], Job{Job::Copy, num, gen, 0});
  }

  uint32_t shared_value(uint32_t page, uint32_t gen, size_t value) {
    return number_once(shared_numbers_[{page, value}], Job{Job::SharedValue, page, gen, value});
  }

  uint32_t in_place_node(uint32_t node) {
    return number_once(in_place_numbers_[node], Job{Job::InPlaceNode, node, 0, 0});
  }

  uint32_t inherited_value(uint32_t node, uint32_t gen, size_t value) {
    return number_once(inherited_numbers_[{node, value}], Job{Job::InheritedValue, node, gen, value});
  }

 private:
  static bool has_place(Job::Kind kind) {
    return kind == Job::HoistedKid || kind == Job::SharedValue || kind == Job::InheritedValue;
  }

  // A value several objects refer to is numbered on first sight, once.
  uint32_t number_once(uint32_t& n, const Job& job) {
    if (n == 0) n = add(job);
    return n;
  }

  std::vector<uint32_t> renumbered_;  // by input number
  // The jobs, by new number less one, kept in parts since most are copies.
  std::vector<Job::Kind> kinds_;
  std::vector<std::pair<uint32_t, uint32_t>> sources_;  // num and gen
  std::unordered_map<uint32_t, size_t> places_;          // at, by new number, where there is one
  std::map<std::pair<uint32_t, size_t>, uint32_t> shared_numbers_;  // page and value index
  std::map<std::pair<uint32_t, size_t>, uint32_t> inherited_numbers_;  // node and value index
  std::unordered_map<uint32_t, uint32_t> in_place_numbers_;            // by node written in place
  size_t object_streams_ = 0;
};

}  // namespace quorvel

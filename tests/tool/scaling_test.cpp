// Files made of one thing repeated n times: the work of copying one, counted
// in the steps of the loops that once ran over everything read before for
// each new thing, must grow with n, not with its square. Each shape is
// copied at n and at 4n; a linear count grows 4 times, the old quadratic
// ones 16 times.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "copy_fixture.h"
#include "repeated_fixture.h"
#include "work_counts.h"

using namespace quorvel;

namespace {

struct Counted {
  uint64_t work = 0;
  size_t pages = 0;
  std::string warnings;
};

Counted copy_counting(std::string pdf, uint64_t WorkCounts::*count) {
  work_counts() = WorkCounts{};
  Counted c;
  Opened doc(std::move(pdf));
  CountingSink sink;
  c.pages = write_copy(doc, sink).pages;
  c.work = work_counts().*count;
  for (const auto& line : doc.report().lines()) c.warnings += line + "\n";
  return c;
}

struct Shape {
  const char* name;
  std::function<std::string(size_t)> make;
  size_t n;
  uint64_t WorkCounts::*count;
  double most_growth;  // of the count from n to 4n
};

TEST(WorkInProportion, EachRepeatedShapeCostsInProportionToItsRepeats) {
  const Shape shapes[] = {
      {"a trailer holding n keys of its own", repeated::trailer_keys, 2000, &WorkCounts::trailer_keys_compared, 4.5},
      {"n trailers found by a scan, each with a key of its own", repeated::trailers_each_with_a_key, 2000,
       &WorkCounts::trailer_keys_compared, 4.5},
      {"n objects in an object stream whose table gives no index", repeated::object_stream_without_index, 2000,
       &WorkCounts::members_compared, 5.5},
      {"one object stream of n members defined n times, no table", repeated::one_object_stream_defined_often, 2000,
       &WorkCounts::members_compared, 4.5},
      {"an array of n dictionaries each repeating a key", repeated::dictionaries_repeating_a_key, 2000,
       &WorkCounts::tokens_moved, 4.5},
      {"n \"(\" closed by n \")\" in the next object, no table", repeated::parentheses_across_objects, 40000,
       &WorkCounts::bytes_searched, 4.5},
      {"n strings open past the end of their object", repeated::strings_open_past_their_object, 40000,
       &WorkCounts::bytes_searched, 4.5},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    const Counted once = copy_counting(s.make(s.n), s.count);
    const Counted four_times = copy_counting(s.make(4 * s.n), s.count);
    EXPECT_EQ(four_times.pages, 1u) << four_times.warnings;
    // Something was counted: the shape reaches the loop it is made for.
    EXPECT_GE(once.work, s.n);
    EXPECT_LT(double(four_times.work), s.most_growth * double(once.work))
        << once.work << " at " << s.n << ", " << four_times.work << " at " << 4 * s.n;
  }
}

}  // namespace

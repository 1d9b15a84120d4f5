// Files of a few KB to a few MB that a careless reader pays for far beyond
// their size. Each must be copied within a generous bound on this process's
// own CPU time and on the bytes it holds at once: bounds that the costs
// growing with what the file declares, rather than with what it holds, pass
// many times over.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <new>
#include <string>

#include "copy_fixture.h"
#include "hostile_fixture.h"
#include "repeated_fixture.h"

using namespace quorvel;

// Every allocation is counted, so that a test can tell the most bytes held
// at once while it ran.
namespace {
std::atomic<size_t> g_live{0}, g_peak{0};
constexpr size_t kHeader = 16;  // keeps the block aligned as new must
}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size + kHeader);
  if (!block) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  const size_t live = g_live += size;
  size_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void operator delete(void* p) noexcept {
  if (!p) return;
  char* block = static_cast<char*>(p) - kHeader;
  g_live -= *reinterpret_cast<size_t*>(block);
  std::free(block);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

struct Copy {
  Summary summary;
  uint64_t bytes = 0;  // of the copy
  double cpu = 0;      // seconds of this process's CPU clock
  size_t held = 0;     // the most bytes held at once beyond those held before
  size_t loads = 0;    // objects the document loaded
  std::string warnings;
};

// pdf is taken by value and moved into the opened file, so that the bytes
// held count no second copy of the input.
Copy copy_of(std::string pdf) {
  Copy c;
  const size_t before = g_live;
  g_peak = before;
  const std::clock_t start = std::clock();
  {
    Opened doc(std::move(pdf));
    CountingSink sink;
    c.summary = write_copy(doc, sink);
    c.bytes = sink.size;
    c.loads = doc->loads();
    for (const auto& line : doc.report().lines()) c.warnings += line + "\n";
  }
  c.cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
  c.held = g_peak - before;
  return c;
}

constexpr size_t kMB = size_t(1) << 20;
// Far above what any of these files needs today, and far below what each
// cost before.
constexpr double kCpuSeconds = 10;

struct Case {
  const char* shape;
  std::function<std::string()> make;
  size_t held;           // bytes the copy may hold at once
  size_t pages;          // in the copy
  const char* warning;   // a line the copy must tell, or empty
  bool small_copy = true;  // a page listed many times is copied per listing
};

TEST(CostInProportion, EachShapeIsCopiedWithinBoundsOfTimeAndMemory) {
  const Case cases[] = {
      {"page-tree nodes each listing the next twice (2^24 leaves)",
       [] { return hostile::page_tree_of_shared_nodes(24); }, 4 * kMB, 2,
       "lists a node already listed elsewhere in the tree, left out"},
      {"20 classic sections naming one /XRefStm of 30M rows",
       [] { return hostile::sections_sharing_one_xref_stream(20, size_t(30) << 20); }, 64 * kMB, 1, ""},
      {"4 chained xref streams of 2^25 entries", [] { return hostile::chained_xref_streams(4, size_t(1) << 25); },
       64 * kMB, 1, ""},
      {"an xref stream declaring 16M entries in use",
       [] { return hostile::xref_stream_declaring_many(size_t(16) << 20, '\1'); }, 96 * kMB, 1, ""},
      {"a page stream with a wrong /Length ending in CR LF, listed 200 times",
       [] { return hostile::page_stream_with_wrong_length(200, size_t(64) << 20); }, 16 * kMB, 200,
       "stream /Length is wrong", false},
      {"2M pairs of string brackets in a file without a table",
       [] { return hostile::many_string_brackets(size_t(2) << 20); }, 8 * kMB, 1, ""},
      {"an object stream holding an array of 2M numbers",
       [] { return hostile::object_stream_with_a_long_array(size_t(2) << 20); }, 96 * kMB, 1, ""},
      {"20,000 chained xref stream sections", [] { return hostile::many_xref_stream_sections(20000); },
       24 * kMB, 1, ""},
      // Its tokens are let go before its text is packed, which is moved
      // into the object stream and compressed without a copy.
      {"an object stream holding an array of 2M references",
       [] { return repeated::object_stream_with_references(size_t(2) << 20); }, 96 * kMB, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    const std::string pdf = c.make();
    const Copy copy = copy_of(pdf);
    std::printf("%-72s %6.2f s CPU, %7.1f MB held\n", c.shape, copy.cpu, double(copy.held) / kMB);
    EXPECT_EQ(copy.summary.pages, c.pages);
    EXPECT_LT(copy.cpu, kCpuSeconds);
    EXPECT_LT(copy.held, c.held) << "input " << pdf.size() << " bytes";
    if (c.small_copy) EXPECT_LT(copy.bytes, 2 * pdf.size() + 64 * 1024);
    if (*c.warning) EXPECT_NE(copy.warnings.find(c.warning), std::string::npos) << copy.warnings;
  }
}

// Page-tree repairs that cost the square of the pages when each page read
// its node again or held its own copy of what it inherits: told by what the
// copy counts, objects loaded and bytes written, not by time.
TEST(CostInProportion, PageTreeRepairsGrowWithThePages) {
  {
    SCOPED_TRACE("4,000 pages written in place inside /Kids");
    const Copy copy = copy_of(hostile::pages_written_in_kids(4000));
    EXPECT_EQ(copy.summary.pages, 4000u);
    EXPECT_LT(copy.loads, 100u) << "the node is read once for all its pages";
  }
  {
    SCOPED_TRACE("a rebuilt tree of 1,000 pages inheriting a 40 KB /Resources");
    const std::string pdf = hostile::rebuilt_pages_inheriting(1000, 40 * 1024);
    const Copy copy = copy_of(pdf);
    EXPECT_EQ(copy.summary.pages, 1000u);
    EXPECT_LT(copy.bytes, 20 * pdf.size() + kMB) << "the pages share the inherited value";
    EXPECT_NE(copy.warnings.find("the page tree is unusable; rebuilt"), std::string::npos) << copy.warnings;
  }
}

}  // namespace

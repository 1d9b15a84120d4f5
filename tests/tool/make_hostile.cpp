// Writes the hostile files of hostile_fixture.h, at full size or small, for
// the benchmark and the fuzzer's seeds. Usage: make_hostile DIR [small]
#include <fstream>
#include <iostream>
#include <string>

#include "document.h"
#include "filters.h"
#include "hostile_fixture.h"

// Builds a set of PDF files by calling the generators in the hostile namespace, and writes each
// result under a fixed name in the directory given as first argument. Each generator returns its
// whole file as a string, which goes straight to one shared lambda that writes it. The second
// argument picks between two lists that mostly call the same generators with different sizes. The
// lists do not match name for name, so a run at one size over the output of the other replaces the
// shared names and leaves the rest in place.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make_hostile DIR [small]\n";
    return 2;
  }
  const std::string dir = argv[1];
  // The count is tested first because argv[2] is null when only DIR is given, and a std::string
  // must not be built from null. Any other word, "Small" included, selects the full sizes.
  const bool small = argc > 2 && std::string(argv[2]) == "small";
  auto save = [&](const std::string& name, const std::string& bytes) {
    // Binary mode stops Windows from turning "\n" into CR LF, which would shift the byte offsets a
    // PDF stores. The directory must already exist, as ofstream creates none. The temporary stream
    // closes at the end of the statement, before the next file is built.
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  };
  save("predictor_row.pdf", hostile::huge_predictor_row());
  if (small) {
    save("interleaved_streams.pdf", hostile::interleaved_object_streams(3, 4, 4096));
    save("stream_past_cap.pdf", hostile::object_stream_past_the_cap(20, size_t(1) << 20));
    save("page_listed_often.pdf", hostile::one_page_listed_many_times(50, 400));
    save("wide_page_listed.pdf", hostile::wide_page_listed_many_times(50, 20, false));
    save("annotated_page_listed.pdf", hostile::annotated_page_listed_many_times(20, 50));
    save("at_the_limits.pdf", hostile::at_the_limits());
    save("shared_nodes.pdf", hostile::page_tree_of_shared_nodes(12));
    save("nodes_same_pages.pdf", hostile::nodes_listing_the_same_pages(20, 20));
    save("shared_xref_stm.pdf", hostile::sections_sharing_one_xref_stream(5, 1000));
    save("chained_xref_streams.pdf", hostile::chained_xref_streams(3, 5000));
    // '\1' is the byte of value 1, not the digit.
    save("declared_in_use.pdf", hostile::xref_stream_declaring_many(5000, '\1'));
    save("wrong_length_cr.pdf", hostile::page_stream_with_wrong_length(5, 100000));
    save("string_brackets.pdf", hostile::many_string_brackets(2000));
    save("long_array.pdf", hostile::object_stream_with_a_long_array(5000));
    save("xref_stream_sections.pdf", hostile::many_xref_stream_sections(20));
    save("empty_strings.pdf", hostile::page_with_empty_strings(100));
    save("pages_in_kids.pdf", hostile::pages_written_in_kids(50));
    save("rebuilt_inheriting.pdf", hostile::rebuilt_pages_inheriting(20, 4096));
  } else {
    save("interleaved_streams.pdf", hostile::interleaved_object_streams(8, 64, size_t(40) << 20));
    // Takes its size from the library's own constant, so this file follows a change to
    // kMaxDecoded.
    save("stream_past_cap.pdf", hostile::object_stream_past_the_cap(4000, quorvel::kMaxDecoded));
    save("page_listed_often.pdf", hostile::one_page_listed_many_times(5000, 20000));
    save("shared_nodes.pdf", hostile::page_tree_of_shared_nodes(22));
    save("nodes_same_pages.pdf", hostile::nodes_listing_the_same_pages(1000, 1000));
    save("shared_xref_stm.pdf", hostile::sections_sharing_one_xref_stream(40, size_t(30) << 20));
    save("chained_xref_streams.pdf", hostile::chained_xref_streams(8, size_t(1) << 25));
    save("declared_in_use.pdf", hostile::xref_stream_declaring_many(size_t(16) << 20, '\1'));
    save("wrong_length_cr.pdf", hostile::page_stream_with_wrong_length(20, size_t(1) << 30));
    save("string_brackets.pdf", hostile::many_string_brackets(size_t(7) << 20));
    save("long_array.pdf", hostile::object_stream_with_a_long_array(size_t(16) << 20));
    save("pages_in_object_streams.pdf", hostile::interleaved_object_streams(200, 1000, 0));
    save("xref_stream_sections.pdf", hostile::many_xref_stream_sections(100000));
    save("empty_strings.pdf", hostile::page_with_empty_strings(300000));
    save("wide_page_listed.pdf", hostile::wide_page_listed_many_times(20000, 500, false));
    // Differs from the call above only in the last flag, so the two files can be compared for its
    // effect; the next call keeps the flag and raises 20000 to 100000.
    save("wide_page_listed_compact.pdf", hostile::wide_page_listed_many_times(20000, 500, true));
    save("wide_page_listed_100k.pdf", hostile::wide_page_listed_many_times(100000, 500, true));
    save("annotated_page_listed.pdf", hostile::annotated_page_listed_many_times(1000, 100000));
    save("pages_in_kids.pdf", hostile::pages_written_in_kids(40000));
    save("rebuilt_inheriting.pdf", hostile::rebuilt_pages_inheriting(4000, 40 * 1024));
  }
  return 0;
}

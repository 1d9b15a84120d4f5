// Writes the hostile files of hostile_fixture.h, at full size or small, for
// the benchmark and the fuzzer's seeds. Usage: make_hostile DIR [small]
#include <fstream>
#include <iostream>
#include <string>

#include "document.h"
#include "hostile_fixture.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make_hostile DIR [small]\n";
    return 2;
  }
  const std::string dir = argv[1];
  const bool small = argc > 2 && std::string(argv[2]) == "small";
  auto save = [&](const std::string& name, const std::string& bytes) {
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
  } else {
    save("interleaved_streams.pdf", hostile::interleaved_object_streams(8, 64, size_t(40) << 20));
    save("stream_past_cap.pdf", hostile::object_stream_past_the_cap(4000, quorvel::kMaxDecoded));
    save("page_listed_often.pdf", hostile::one_page_listed_many_times(5000, 20000));
    save("wide_page_listed.pdf", hostile::wide_page_listed_many_times(20000, 500, false));
    save("wide_page_listed_compact.pdf", hostile::wide_page_listed_many_times(20000, 500, true));
    save("wide_page_listed_100k.pdf", hostile::wide_page_listed_many_times(100000, 500, true));
    save("annotated_page_listed.pdf", hostile::annotated_page_listed_many_times(1000, 100000));
  }
  return 0;
}

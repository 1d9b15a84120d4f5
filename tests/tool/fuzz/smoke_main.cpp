// A short, repeatable stand-in for the fuzzer's own driver: every seed runs
// once as it is, then RUNS inputs made from the seeds by a fixed random
// sequence of small edits (bit flips, bytes that matter to the syntax,
// erased and repeated runs, dictionary words, numbers changed, cuts and
// crossings of two seeds). Seeds are taken in the order of their paths and
// the random sequence is our own, so one build gives one result on every
// machine, whatever order a folder lists its files in; coverage-guided
// campaigns run the fuzzer itself (run.sh without FUZZ_RUNS).
// Usage: smoke RUNS SEED DICT LAST_INPUT SEED_DIR...
// LAST_INPUT is rewritten before each input, so a crash leaves it behind;
// FUZZ_TIMEOUT (default 2) is the seconds an input may take.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct Random {
  uint64_t state;
  uint64_t next() {  // splitmix64: the same sequence on every platform
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return n ? size_t(next() % n) : 0; }
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void list_files(const std::string& dir, std::vector<std::string>& paths) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) list_files(path, paths);
    else if (S_ISREG(st.st_mode)) paths.push_back(path);
  }
  closedir(d);
}

// The fuzzer's dictionary format: one "quoted" word a line, with \\, \" and
// \xHH escapes.
std::vector<std::string> read_dictionary(const std::string& path) {
  std::vector<std::string> words;
  std::istringstream lines(read_file(path));
  for (std::string line; std::getline(lines, line);) {
    const size_t open = line.find('"'), close = line.rfind('"');
    if (open == std::string::npos || close <= open) continue;
    std::string word;
    for (size_t i = open + 1; i < close; ++i) {
      if (line[i] != '\\' || i + 1 >= close) { word += line[i]; continue; }
      if (line[i + 1] == 'x' && i + 3 < close) {
        word += char(std::stoi(line.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        word += line[++i];
      }
    }
    words.push_back(word);
  }
  return words;
}

const char kSyntaxBytes[] = "()<>[]{}/%\\ \r\n\t0123456789.-+RrnobjeE\0\xff";
const char* const kNumbers[] = {"0", "1", "-1", "2", "7", "255", "65535", "65536", "2147483647",
                                "2147483648", "4294967296", "9999999999999999999", "1e10", "0.5"};

struct Mutator {
  Random& random;
  const std::vector<std::string>& seeds;
  const std::vector<std::string>& words;

  void edit(std::string& s) {
    const size_t at = random.below(s.size() + 1);
    switch (random.below(9)) {
      case 0:
        if (!s.empty()) s[random.below(s.size())] ^= char(1 << random.below(8));
        break;
      case 1:
        if (!s.empty()) s[random.below(s.size())] = kSyntaxBytes[random.below(sizeof kSyntaxBytes - 1)];
        break;
      case 2:
        s.erase(at, 1 + random.below(random.below(2) ? 16 : 1 + s.size() / 8));
        break;
      case 3:
        if (!words.empty()) s.insert(at, words[random.below(words.size())]);
        break;
      case 4: {  // repeat a run of the input in place
        const size_t n = std::min(s.size() - at, 1 + random.below(64));
        s.insert(at, s.substr(at, n));
        break;
      }
      case 5:
        change_number(s, at);
        break;
      case 6:
        s.resize(at);
        break;
      case 7: {  // splice in a piece of another seed
        const std::string& other = seeds[random.below(seeds.size())];
        const size_t from = random.below(other.size() + 1);
        s.insert(at, other.substr(from, 1 + random.below(256)));
        break;
      }
      default:
        if (!words.empty()) {
          const std::string& word = words[random.below(words.size())];
          s.replace(at, std::min(word.size(), s.size() - at), word);
        }
    }
  }

  // Replaces the run of digits at or after AT with a number that tends to
  // sit on an edge.
  void change_number(std::string& s, size_t at) {
    const size_t start = s.find_first_of("0123456789", at);
    if (start == std::string::npos) return;
    size_t end = s.find_first_not_of("0123456789", start);
    if (end == std::string::npos) end = s.size();
    s.replace(start, end - start, kNumbers[random.below(sizeof kNumbers / sizeof *kNumbers)]);
  }
};

unsigned seconds_per_input = 2;

void ran_over(int) {
  const char message[] = "smoke: an input ran over its time; it is in LAST_INPUT\n";
  (void)!write(2, message, sizeof message - 1);
  _exit(1);
}

bool run(const std::string& input, const std::string& last_input_path) {
  {
    std::ofstream last(last_input_path, std::ios::binary | std::ios::trunc);
    last.write(input.data(), std::streamsize(input.size()));
    if (!last) return false;
  }
  alarm(seconds_per_input);
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  alarm(0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s RUNS SEED DICT LAST_INPUT SEED_DIR...\n", argv[0]);
    return 2;
  }
  const long runs = std::atol(argv[1]);
  Random random{uint64_t(std::strtoull(argv[2], nullptr, 10))};
  const std::vector<std::string> words = read_dictionary(argv[3]);
  const std::string last_input = argv[4];
  if (const char* limit = std::getenv("FUZZ_TIMEOUT")) seconds_per_input = unsigned(std::atoi(limit));
  signal(SIGALRM, ran_over);
  std::vector<std::string> paths;
  for (int i = 5; i < argc; ++i) list_files(argv[i], paths);
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> seeds;
  for (const std::string& path : paths) seeds.push_back(read_file(path));
  if (seeds.empty()) {
    std::fprintf(stderr, "no seeds\n");
    return 2;
  }
  for (const std::string& seed : seeds)
    if (!run(seed, last_input)) return 2;
  Mutator mutator{random, seeds, words};
  for (long i = 0; i < runs; ++i) {
    std::string input = seeds[random.below(seeds.size())];
    for (size_t edits = 1 + random.below(5); edits > 0; --edits) mutator.edit(input);
    if (!run(input, last_input)) return 2;
  }
  std::printf("smoke: %zu seeds and %ld edited inputs\n", seeds.size(), runs);
  return 0;
}

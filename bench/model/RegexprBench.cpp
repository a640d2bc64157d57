// Benchmark: regular expressions where the work could grow with the square of the input.
//   - a literal search that fails: a text of N times "a" searched for half as many "a" and a
//     "b", and a script of N characters searched for a short literal it lacks;
//   - compiling a pattern of N alternatives "w0|w1|...".
// For each size it prints the seconds (best of three) and the ratio to the previous size; a
// ratio near the size ratio (2) is linear, near its square (4) quadratic.
//
// Run by hand, best on a release build:   build/release/bin/regexpr_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "explorer/model/Regexpr.h"

namespace {

constexpr int kRepeats = 3;

// The best of kRepeats runs of `work`.
double Seconds(const std::function<void()>& work) {
  double best = 1e100;
  for (int i = 0; i < kRepeats; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// For each size, `prepare(size)` makes the inputs (not timed) and returns the work to time;
// prints one line per size.
void Series(const char* title, const std::vector<std::size_t>& sizes,
            const std::function<std::function<void()>(std::size_t)>& prepare) {
  std::printf("%s\n", title);
  double previous = 0;
  for (std::size_t size : sizes) {
    double seconds = Seconds(prepare(size));
    if (previous > 0) {
      std::printf("  %9zu  %9.4f s  x%.1f\n", size, seconds, seconds / previous);
    } else {
      std::printf("  %9zu  %9.4f s\n", size, seconds);
    }
    previous = seconds;
  }
}

// A script of about `size` characters.
std::string Script(std::size_t size) {
  const std::string line = "update orders set total = total + 1 where id = 42;\n";
  std::string text;
  while (text.size() < size) text += line;
  return text;
}

void Check(bool matched, bool expected) {
  if (matched != expected) {
    std::fprintf(stderr, "unexpected %s\n", matched ? "match" : "failure");
    std::exit(1);
  }
}

}  // namespace

int main() {
  const std::vector<std::size_t> texts = {100000, 200000, 400000, 800000, 1600000};
  Series("Failing search for a long literal (N/2 times a, then b) in N times a", texts,
         [](std::size_t size) -> std::function<void()> {
           auto re = std::make_shared<TRegularExpression>(std::string(size / 2, 'a') + "b");
           re->Compile();
           auto text = std::make_shared<std::string>(size, 'a');
           return [re, text] { Check(re->Match(*text), false); };
         });
  Series("Failing search for a short literal in a script of N characters", texts,
         [](std::size_t size) -> std::function<void()> {
           auto re = std::make_shared<TRegularExpression>("update orders set totals");
           auto text = std::make_shared<std::string>(Script(size));
           return [re, text] { Check(re->Match(*text), false); };
         });
  Series("Compiling N alternatives w0|w1|...", {12500, 25000, 50000, 100000, 200000},
         [](std::size_t size) -> std::function<void()> {
           auto pattern = std::make_shared<std::string>();
           for (std::size_t i = 0; i < size; ++i) *pattern += (i ? "|w" : "w") + std::to_string(i);
           return [pattern] { TRegularExpression(*pattern).Compile(); };
         });
  return 0;
}

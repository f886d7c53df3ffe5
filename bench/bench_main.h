// The main of the Google Benchmark programs, with two additions: after the runs
// it prints the ratio of each measured pair that the program's target is stated
// in ("ratio <what>: <number>"), and `--smoke` registers the smallest inputs with
// one iteration each, so that CI sees every benchmark run and print its ratios
// without judging any time.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tavro::bench {

// Runs of `numerator` divided by the runs of `denominator` with the same
// arguments (real time of one iteration).
struct RatioPair {
  std::string numerator;    // benchmark function name, e.g. "BM_HistoryPreview"
  std::string denominator;  // e.g. "BM_Sha256Pass"
  std::string what;         // printed after "ratio "
};

// `register_all(smoke)` registers the program's benchmarks; answers the exit code.
int run_main(int argc, char** argv, const std::function<void(bool smoke)>& register_all,
             const std::vector<RatioPair>& ratios);

}  // namespace tavro::bench

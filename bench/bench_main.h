// The main of the Google Benchmark programs, with two additions: after the runs
// it prints the ratio of each measured pair that the program's target is stated
// in ("ratio <what>: <number>") and each measured figure a target names
// ("figure <what>: <number>"), and `--smoke` registers the smallest inputs with
// one iteration each, so that CI sees every benchmark run and print its ratios
// without judging any time.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tavro::bench {

// Runs of `numerator` divided by the runs of `denominator` (real time of one
// iteration). Bare function names pair every argument set measured on both
// sides; names with their arguments ("BM_HistoryApply/10000/10/1000") pair
// exactly those two runs.
struct RatioPair {
  std::string numerator;    // e.g. "BM_HistoryPreview"
  std::string denominator;  // e.g. "BM_Sha256Pass"
  std::string what;         // printed after "ratio "
};

// A user counter of one run ("BM_HistoryPreviewPeakRss/10000/107"), printed
// after "figure " and `what`.
struct CounterFigure {
  std::string run;
  std::string counter;
  std::string what;
};

struct Targets {
  std::vector<RatioPair> ratios;
  std::vector<CounterFigure> figures;
};

// `register_all(smoke)` registers the program's benchmarks; answers the exit code.
int run_main(int argc, char** argv, const std::function<void(bool smoke)>& register_all,
             const std::vector<RatioPair>& ratios);
// The same where what is printed depends on what was registered.
int run_main(int argc, char** argv, const std::function<Targets(bool smoke)>& register_all);

}  // namespace tavro::bench

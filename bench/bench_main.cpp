#include "bench_main.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>

#include <benchmark/benchmark.h>

namespace tavro::bench {
namespace {

// The console report (in colour on a terminal only, so that the ratio lines of a
// log start with "ratio"), keeping the time and counters of every run by its
// function name and arguments ("BM_Sha256Pass/1000/107").
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : benchmark::ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.function_name + "/" + run.run_name.args;
      times_[name] = run.GetAdjustedRealTime();
      for (const auto& [counter, value] : run.counters) counters_[name][counter] = value.value;
    }
  }

  // Prints one line per pair and arguments measured on both sides, and one per
  // figure measured; answers how many ratios it printed.
  int print(const Targets& targets) const {
    int printed = 0;
    for (const RatioPair& pair : targets.ratios) {
      if (pair.numerator.find('/') != std::string::npos) {
        printed +=
            print_ratio(pair, pair.numerator, pair.denominator, pair.numerator.substr(pair.numerator.find('/') + 1));
        continue;
      }
      const std::string prefix = pair.numerator + "/";
      for (const auto& [name, time] : times_) {
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string arguments = name.substr(prefix.size());
        printed += print_ratio(pair, name, pair.denominator + "/" + arguments, arguments);
      }
    }
    for (const CounterFigure& figure : targets.figures) {
      const auto run = counters_.find(figure.run);
      if (run == counters_.end()) continue;
      const auto value = run->second.find(figure.counter);
      if (value == run->second.end()) continue;
      std::printf("figure %s (%s): %.3f\n", figure.what.c_str(), figure.run.substr(figure.run.find('/') + 1).c_str(),
                  value->second);
    }
    std::fflush(stdout);
    return printed;
  }

 private:
  int print_ratio(const RatioPair& pair, const std::string& numerator, const std::string& denominator,
                  const std::string& arguments) const {
    const auto top = times_.find(numerator);
    const auto bottom = times_.find(denominator);
    if (top == times_.end() || bottom == times_.end() || bottom->second <= 0) return 0;
    std::printf("ratio %s (%s): %.3f\n", pair.what.c_str(), arguments.c_str(), top->second / bottom->second);
    return 1;
  }

  std::map<std::string, double> times_;
  std::map<std::string, std::map<std::string, double>> counters_;
};

bool take_flag(int& argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) != 0) continue;
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    return true;
  }
  return false;
}

}  // namespace

int run_main(int argc, char** argv, const std::function<Targets(bool smoke)>& register_all) {
  const bool smoke = take_flag(argc, argv, "--smoke");
  const Targets targets = register_all(smoke);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // A program whose pairs were measured but printed no ratio has failed to measure.
  return reporter.print(targets) > 0 || targets.ratios.empty() ? 0 : 1;
}

int run_main(int argc, char** argv, const std::function<void(bool smoke)>& register_all,
             const std::vector<RatioPair>& ratios) {
  return run_main(argc, argv, [&](bool smoke) {
    register_all(smoke);
    return Targets{ratios, {}};
  });
}

}  // namespace tavro::bench

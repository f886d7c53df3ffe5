// The session-history migration over a generated Codex home of 10,000 session
// files totalling about 1 GiB (a few hundred with one record to migrate), side
// by side with one OpenSSL SHA-256 pass over the same files.
// Targets: history_preview's wall time at most 4x the SHA-256 pass; a peak
// resident memory under 100 MB that does not grow with the home (compare the
// peak_rss_mb counters: 1,000 files of 107 KiB, then 1,000 files of 1 MiB,
// then 10,000 files of 107 KiB, each measured after the one before); history_apply's time following the files changed
// (the same 300 in both homes), not the files scanned.
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "bench_main.h"
#include "core/clock.h"
#include "engine/apply_engine.h"
#include "engine/change_engine.h"
#include "engine/engine_context.h"
#include "engine/history_migration.h"
#include "engine/plan_store.h"
#include "engine/restore_engine.h"
#include "engine/sqlite.h"

namespace {

using namespace tavro;

constexpr int kChangedFiles = 300;
constexpr std::int64_t kFileKib = 107;  // 10,000 files: about 1 GiB

double peak_rss_mb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Home {
  std::filesystem::path root;
  std::filesystem::path home;
  std::filesystem::path data_dir;
  std::vector<std::filesystem::path> files;
  std::uint64_t bytes = 0;
};

void write_session(const std::filesystem::path& path, int n, bool candidate, std::size_t file_bytes, Home& home) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string text = "{\"timestamp\":\"2025-01-01T00:00:00Z\",\"type\":\"session_meta\",\"payload\":{\"id\":\"sess-" +
                     std::to_string(n) + "\",\"model_provider\":\"" + (candidate ? "anthropic" : "openai") +
                     "\",\"cwd\":\"/work\"}}\n";
  int line = 0;
  while (text.size() < file_bytes) {
    ++line;
    text +=
        "{\"timestamp\":\"2025-01-01T00:00:01Z\",\"type\":\"response_item\",\"payload\":{\"type\":\"message\","
        "\"role\":\"assistant\",\"content\":[{\"type\":\"output_text\",\"text\":\"line " +
        std::to_string(line) + " \\n " + std::string(700, static_cast<char>('a' + line % 26)) + "\"}]}}\n";
  }
  out << text;
  home.bytes += text.size();
  home.files.push_back(path);
}

// One home per file count and file size, written once and removed at exit.
Home& home_of(int files, std::int64_t file_kib = kFileKib) {
  struct Homes {
    std::map<std::pair<int, std::int64_t>, Home> homes;
    ~Homes() {
      for (auto& [count, home] : homes) std::filesystem::remove_all(home.root);
    }
  };
  static Homes homes;
  Home& home = homes.homes[{files, file_kib}];
  if (!home.root.empty()) return home;
  home.root = std::filesystem::temp_directory_path() / ("tavro-history-bench-" + std::to_string(::getpid()) + "-" +
                                                        std::to_string(files) + "-" + std::to_string(file_kib));
  home.home = home.root / "codex";
  home.data_dir = home.root / "data";
  std::filesystem::create_directories(home.data_dir);
  // Exactly kChangedFiles of them, spread over the home.
  const auto changed = [files](int n) { return (n * kChangedFiles) % files < kChangedFiles; };
  for (int n = 0; n < files; ++n) {
    const auto day = home.home / "sessions" / "2025" / std::to_string(1 + n % 12) / std::to_string(1 + n % 28);
    write_session(day / ("rollout-" + std::to_string(n) + ".jsonl"), n, changed(n),
                  static_cast<std::size_t>(file_kib) * 1024, home);
  }
  auto database = sqlite::Database::open(home.home / "state_5.sqlite", 6 /* read-write, create */);
  (void)database->exec("CREATE TABLE threads (id TEXT PRIMARY KEY, model_provider TEXT, title TEXT); BEGIN");
  for (int n = 0; n < files; ++n) {
    (void)database->exec("INSERT INTO threads VALUES ('sess-" + std::to_string(n) + "', '" +
                         (changed(n) ? "anthropic" : "openai") + "', 'title')");
  }
  (void)database->exec("COMMIT");
  return home;
}

struct Engine {
  ManualClock clock;
  engine::ChangeEngine engine{clock};
  engine::EngineContext context{engine, {"bench.identifier", "bench.previous"}, {}, engine::no_agent_steps()};
};

void BM_Sha256Pass(benchmark::State& state) {
  Home& home = home_of(static_cast<int>(state.range(0)), state.range(1));
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    for (const auto& path : home.files) {
      EVP_MD_CTX* context = EVP_MD_CTX_new();
      EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
      std::FILE* file = std::fopen(path.c_str(), "rb");
      for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
        EVP_DigestUpdate(context, buffer.data(), got);
      }
      std::fclose(file);
      unsigned char digest[EVP_MAX_MD_SIZE];
      unsigned int size = 0;
      EVP_DigestFinal_ex(context, digest, &size);
      EVP_MD_CTX_free(context);
      benchmark::DoNotOptimize(digest);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * home.bytes));
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

void BM_HistoryPreview(benchmark::State& state) {
  Home& home = home_of(static_cast<int>(state.range(0)), state.range(1));
  Engine engine;
  for (auto _ : state) {
    auto preview = engine::preview_history_migration(engine.context, Json::object(), home.home);
    if (!preview) {
      state.SkipWithError(preview.error().c_str());
      break;
    }
    if ((*preview)["changes"].size() != kChangedFiles + 1) state.SkipWithError("unexpected plan");
    (void)engine::cancel_plan(engine.engine, (*preview)["planId"].get<std::string>());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * home.bytes));
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

// Each round applies a fresh preview; putting the backup back again is not timed.
void BM_HistoryApply(benchmark::State& state) {
  Home& home = home_of(static_cast<int>(state.range(0)));
  Engine engine;
  for (auto _ : state) {
    state.PauseTiming();
    auto preview = engine::preview_history_migration(engine.context, Json::object(), home.home);
    if (!preview) {
      state.SkipWithError(preview.error().c_str());
      break;
    }
    state.ResumeTiming();
    auto applied = engine::apply_plan(engine.context, (*preview)["planId"].get<std::string>(), home.data_dir);
    state.PauseTiming();
    if (!applied) {
      state.SkipWithError(applied.error().c_str());
      break;
    }
    auto restored =
        engine::restore_backup_command(engine.context, (*applied)["backupId"].get<std::string>(), home.data_dir);
    if (!restored) state.SkipWithError(restored.error().c_str());
    state.ResumeTiming();
  }
  state.counters["changed_files"] = kChangedFiles;
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

// Arguments: the number of session files and the size of each in KiB. The
// 1,000 files of 1 MiB hold as much as the 10,000 files of 107 KiB. A smoke run
// takes a home of as many files as are changed, each small.
void register_all(bool smoke) {
  using Sizes = std::vector<std::pair<std::int64_t, std::int64_t>>;
  const Sizes homes =
      smoke ? Sizes{{kChangedFiles, 8}} : Sizes{{1000, kFileKib}, {1000, 10 * kFileKib}, {10000, kFileKib}};
  for (const auto& [files, kib] : homes) {
    for (auto [name, function] :
         {std::pair{"BM_Sha256Pass", &BM_Sha256Pass}, std::pair{"BM_HistoryPreview", &BM_HistoryPreview}}) {
      auto* benchmark = benchmark::RegisterBenchmark(name, function)
                            ->Args({files, kib})
                            ->Unit(benchmark::kMillisecond)
                            ->UseRealTime();
      if (smoke) benchmark->Iterations(1);
    }
  }
  for (const std::int64_t files :
       smoke ? std::vector<std::int64_t>{kChangedFiles} : std::vector<std::int64_t>{1000, 10000}) {
    benchmark::RegisterBenchmark("BM_HistoryApply", &BM_HistoryApply)
        ->Arg(files)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(smoke ? 1 : 3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return tavro::bench::run_main(
      argc, argv, register_all,
      {{"BM_HistoryPreview", "BM_Sha256Pass", "history_preview / SHA-256 pass time, target at most 4"}});
}

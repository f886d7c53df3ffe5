// The session-history migration over generated Codex homes, side by side with
// one OpenSSL SHA-256 pass over the same files and with the least that any
// crash-safe writer of the changed files must do. Targets:
// - history_preview's wall time at most 4x the SHA-256 pass over homes of many
//   files, and at most 2.2x over one session file of 1 GiB;
// - history_preview's peak resident memory below 32 MB at 10,000 files and below
//   64 MB at 100,000 files, and not growing with the bytes (1,000 files of
//   107 KiB against 1,000 files of 1 MiB); each measured in a fresh process
//   that runs only the preview;
// - history_apply following the files changed, not the files scanned: in a
//   home of 10,000 files of 10 KiB, applying 1,000 changed files at most 12x
//   applying 100, and at every size at most 2x the floor measured in the same
//   run (per changed file: copy it to a backup file and flush it, write the new
//   bytes to a temporary file and flush it, rename it over the file, flush the
//   folder);
// - history_apply of one changed 1 GiB session file at most 3x the SHA-256 pass
//   over it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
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

constexpr std::int64_t kFileKib = 107;  // 10,000 files: about 1 GiB
constexpr std::int64_t kOneGibInKib = 1024 * 1024;
constexpr const char* kPeakRssFlag = "--preview-peak-rss";

// A home is named by its number of session files, their size and how many of
// them hold a record to migrate.
using HomeShape = std::tuple<std::int64_t, std::int64_t, std::int64_t>;

struct Home {
  std::filesystem::path root;
  std::filesystem::path home;
  std::filesystem::path data_dir;
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> changed_files;
  std::uint64_t bytes = 0;
};

// Codex names a session by a UUID; the bench's ids have that length.
std::string session_id(std::int64_t n) {
  char id[48];
  std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012lld", static_cast<long long>(n));
  return id;
}

void write_session(const std::filesystem::path& path, std::int64_t n, bool candidate, std::uint64_t file_bytes,
                   Home& home) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string text = "{\"timestamp\":\"2025-01-01T00:00:00Z\",\"type\":\"session_meta\",\"payload\":{\"id\":\"" +
                     session_id(n) + "\",\"model_provider\":\"" + (candidate ? "anthropic" : "openai") +
                     "\",\"cwd\":\"/work\"}}\n";
  std::uint64_t written = 0;
  for (int line = 1; written + text.size() < file_bytes; ++line) {
    out << text;
    written += text.size();
    text =
        "{\"timestamp\":\"2025-01-01T00:00:01Z\",\"type\":\"response_item\",\"payload\":{\"type\":\"message\","
        "\"role\":\"assistant\",\"content\":[{\"type\":\"output_text\",\"text\":\"line " +
        std::to_string(line) + " \\n " + std::string(700, static_cast<char>('a' + line % 26)) + "\"}]}}\n";
  }
  out << text;
  written += text.size();
  home.bytes += written;
  home.files.push_back(path);
  if (candidate) home.changed_files.push_back(path);
}

// One home per shape, written once and removed at exit.
Home& home_of(const HomeShape& shape) {
  struct Homes {
    std::map<HomeShape, Home> homes;
    ~Homes() {
      for (auto& [shape, home] : homes) std::filesystem::remove_all(home.root);
    }
  };
  static Homes homes;
  const auto [files, file_kib, changed_count] = shape;
  Home& home = homes.homes[shape];
  if (!home.root.empty()) return home;
  home.root = std::filesystem::temp_directory_path() /
              ("tavro-history-bench-" + std::to_string(::getpid()) + "-" + std::to_string(files) + "-" +
               std::to_string(file_kib) + "-" + std::to_string(changed_count));
  home.home = home.root / "codex";
  home.data_dir = home.root / "data";
  std::filesystem::create_directories(home.data_dir);
  // Exactly changed_count of them, spread over the home.
  const auto changed = [&](std::int64_t n) { return (n * changed_count) % files < changed_count; };
  for (std::int64_t n = 0; n < files; ++n) {
    const auto day = home.home / "sessions" / "2025" / std::to_string(1 + n % 12) / std::to_string(1 + n % 28);
    write_session(day / ("rollout-" + std::to_string(n) + ".jsonl"), n, changed(n),
                  static_cast<std::uint64_t>(file_kib) * 1024, home);
  }
  auto database = sqlite::Database::open(home.home / "state_5.sqlite", 6 /* read-write, create */);
  (void)database->exec("CREATE TABLE threads (id TEXT PRIMARY KEY, model_provider TEXT, title TEXT); BEGIN");
  for (std::int64_t n = 0; n < files; ++n) {
    (void)database->exec("INSERT INTO threads VALUES ('" + session_id(n) + "', '" +
                         (changed(n) ? "anthropic" : "openai") + "', 'title')");
  }
  (void)database->exec("COMMIT");
  // Measured from a settled disk, not one still writing the home out.
  ::sync();
  return home;
}

HomeShape shape_of(const benchmark::State& state) { return {state.range(0), state.range(1), state.range(2)}; }

struct Engine {
  ManualClock clock;
  engine::ChangeEngine engine{clock};
  engine::EngineContext context{engine, {"bench.identifier", "bench.previous"}, {}, engine::no_agent_steps()};
};

double peak_rss_mb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS").
long status_kib(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
      kib = std::atol(line + length + 1);
      break;
    }
  }
  std::fclose(status);
  return kib;
}

void BM_Sha256Pass(benchmark::State& state) {
  Home& home = home_of(shape_of(state));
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
}

void BM_HistoryPreview(benchmark::State& state) {
  Home& home = home_of(shape_of(state));
  Engine engine;
  for (auto _ : state) {
    auto preview = engine::preview_history_migration(engine.context, Json::object(), home.home);
    if (!preview) {
      state.SkipWithError(preview.error().c_str());
      break;
    }
    if ((*preview)["changes"].size() != home.changed_files.size() + 1) state.SkipWithError("unexpected plan");
    (void)engine::cancel_plan(engine.engine, (*preview)["planId"].get<std::string>());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * home.bytes));
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

// The child's side of BM_HistoryPreviewPeakRss: one preview in a process that
// has done nothing else; prints its resident memory before and its peak after.
int preview_peak_rss_child(const char* home) {
  Engine engine;
  const long before = status_kib("VmRSS");
  auto preview = engine::preview_history_migration(engine.context, Json::object(), home);
  if (!preview) {
    std::fprintf(stderr, "%s\n", preview.error().c_str());
    return 1;
  }
  std::printf("%ld %ld\n", before, status_kib("VmHWM"));
  return 0;
}

// The peak resident memory of a fresh process that runs the preview once.
void BM_HistoryPreviewPeakRss(benchmark::State& state) {
  Home& home = home_of(shape_of(state));
  for (auto _ : state) {
    int out[2];
    if (::pipe(out) != 0) {
      state.SkipWithError("pipe");
      break;
    }
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::execl("/proc/self/exe", "history_bench", kPeakRssFlag, home.home.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::FILE* lines = ::fdopen(out[0], "r");
    long before = -1, peak = -1;
    const bool read = std::fscanf(lines, "%ld %ld", &before, &peak) == 2;
    std::fclose(lines);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the preview's process failed");
      break;
    }
    state.counters["baseline_rss_mb"] = static_cast<double>(before) / 1024.0;
    state.counters["peak_rss_mb"] = static_cast<double>(peak) / 1024.0;
  }
}

// Each round applies a fresh preview; putting the backup back again, and
// removing it, is not timed.
void BM_HistoryApply(benchmark::State& state) {
  Home& home = home_of(shape_of(state));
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
    const std::string backup_id = (*applied)["backupId"];
    auto restored = engine::restore_backup_command(engine.context, backup_id, home.data_dir);
    if (!restored) state.SkipWithError(restored.error().c_str());
    std::filesystem::remove_all(home.data_dir / "native-backups" / backup_id);
    ::sync();
    state.ResumeTiming();
  }
  state.counters["changed_files"] = static_cast<double>(home.changed_files.size());
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

bool write_all(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Streams the whole file into `to` through `chunk` and flushes it there.
bool copy_flushed(const std::filesystem::path& from, int to, std::vector<char>& chunk) {
  const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return false;
  bool copied = true;
  for (ssize_t got; copied && (got = ::read(source, chunk.data(), chunk.size())) != 0;) {
    copied = got > 0 && write_all(to, std::string_view(chunk.data(), static_cast<std::size_t>(got)));
  }
  ::close(source);
  return copied && ::fsync(to) == 0 && ::close(to) == 0;
}

// What any crash-safe writer does per changed file: a flushed backup copy, the
// new bytes flushed in a temporary file beside the file, the rename, the
// folder flushed. The file's own bytes stand for its new bytes, so the home
// stays as it was made.
bool floor_one(const std::filesystem::path& path, const std::filesystem::path& backup, std::vector<char>& chunk) {
  const int copy = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (copy < 0 || !copy_flushed(path, copy, chunk)) return false;
  const std::filesystem::path temporary = path.parent_path() / (".floor-" + path.filename().string());
  const int fresh = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fresh < 0 || !copy_flushed(path, fresh, chunk)) return false;
  if (::rename(temporary.c_str(), path.c_str()) != 0) return false;
  const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool flushed = folder >= 0 && ::fsync(folder) == 0;
  if (folder >= 0) ::close(folder);
  return flushed;
}

void BM_ApplyFloor(benchmark::State& state) {
  Home& home = home_of(shape_of(state));
  const std::filesystem::path backups = home.data_dir / "floor";
  std::vector<char> chunk(1024 * 1024);  // made once, and touched before the first round
  std::fill(chunk.begin(), chunk.end(), 0);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(backups);
    std::filesystem::create_directories(backups);
    ::sync();
    state.ResumeTiming();
    for (std::size_t n = 0; n < home.changed_files.size(); ++n) {
      if (!floor_one(home.changed_files[n], backups / ("file-" + std::to_string(n) + ".backup"), chunk)) {
        state.SkipWithError("the floor's write failed");
        break;
      }
    }
  }
  std::filesystem::remove_all(backups);
  state.counters["changed_files"] = static_cast<double>(home.changed_files.size());
}

std::string run_name(const char* function, const HomeShape& shape) {
  const auto [files, kib, changed] = shape;
  return std::string(function) + "/" + std::to_string(files) + "/" + std::to_string(kib) + "/" +
         std::to_string(changed);
}

benchmark::internal::Benchmark* add(const char* name, void (*function)(benchmark::State&), const HomeShape& shape,
                                    bool smoke, int iterations = 0) {
  const auto [files, kib, changed] = shape;
  auto* benchmark = benchmark::RegisterBenchmark(name, function)
                        ->Args({files, kib, changed})
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
  if (smoke) {
    benchmark->Iterations(1);
  } else if (iterations > 0) {
    benchmark->Iterations(iterations);
  }
  return benchmark;
}

// Arguments: the number of session files, the size of each in KiB, and how many
// hold a record to migrate. A smoke run takes the same measurements over homes
// of a few hundred small files and one file of 1 MiB.
tavro::bench::Targets register_all(bool smoke) {
  using Shapes = std::vector<HomeShape>;
  tavro::bench::Targets targets;

  // The preview and the SHA-256 pass over the same files.
  const Shapes scanned =
      smoke ? Shapes{{300, 8, 30}} : Shapes{{1000, kFileKib, 300}, {1000, 10 * kFileKib, 300}, {10000, kFileKib, 300}};
  for (const HomeShape& shape : scanned) {
    add("BM_Sha256Pass", &BM_Sha256Pass, shape, smoke);
    add("BM_HistoryPreview", &BM_HistoryPreview, shape, smoke);
    targets.ratios.push_back({run_name("BM_HistoryPreview", shape), run_name("BM_Sha256Pass", shape),
                              "history_preview / SHA-256 pass time, target at most 4"});
  }
  const HomeShape big_file = smoke ? HomeShape{1, 1024, 1} : HomeShape{1, kOneGibInKib, 1};
  add("BM_Sha256Pass", &BM_Sha256Pass, big_file, smoke);
  add("BM_HistoryPreview", &BM_HistoryPreview, big_file, smoke);
  targets.ratios.push_back({run_name("BM_HistoryPreview", big_file), run_name("BM_Sha256Pass", big_file),
                            "history_preview of one big session file / SHA-256 pass time, target at most 2.2"});

  // The preview's memory, each in a process of its own.
  struct Memory {
    HomeShape shape;
    const char* what;
  };
  const std::vector<Memory> memory =
      smoke ? std::vector<Memory>{{{300, 8, 30}, "history_preview peak RSS in MB, target below 32"}}
            : std::vector<Memory>{
                  {{1000, kFileKib, 300}, "history_preview peak RSS in MB, the same as with 10x the bytes"},
                  {{1000, 10 * kFileKib, 300}, "history_preview peak RSS in MB, the same as with a tenth of the bytes"},
                  {{10000, kFileKib, 300}, "history_preview peak RSS in MB at 10,000 files, target below 32"},
                  {{100000, 4, 300}, "history_preview peak RSS in MB at 100,000 files, target below 64"}};
  for (const Memory& m : memory) {
    add("BM_HistoryPreviewPeakRss", &BM_HistoryPreviewPeakRss, m.shape, smoke, 1);
    targets.figures.push_back({run_name("BM_HistoryPreviewPeakRss", m.shape), "peak_rss_mb", m.what});
  }

  // The apply by number of changed files, against the floor.
  const Shapes changed =
      smoke ? Shapes{{300, 10, 10}, {300, 10, 100}} : Shapes{{10000, 10, 100}, {10000, 10, 300}, {10000, 10, 1000}};
  for (const HomeShape& shape : changed) {
    add("BM_ApplyFloor", &BM_ApplyFloor, shape, smoke, 5);
    add("BM_HistoryApply", &BM_HistoryApply, shape, smoke, 5);
    targets.ratios.push_back({run_name("BM_HistoryApply", shape), run_name("BM_ApplyFloor", shape),
                              "history_apply / floor time, target at most 2"});
  }
  targets.ratios.push_back({run_name("BM_HistoryApply", changed.back()), run_name("BM_HistoryApply", changed.front()),
                            smoke ? "history_apply of 100 / of 10 changed files time, target at most 12"
                                  : "history_apply of 1,000 / of 100 changed files time, target at most 12"});
  // The same changed files in homes of 1,000 and 10,000 files.
  if (!smoke) {
    for (const HomeShape& shape : Shapes{{1000, kFileKib, 300}, {10000, kFileKib, 300}}) {
      add("BM_HistoryApply", &BM_HistoryApply, shape, smoke, 3);
    }
  }
  add("BM_ApplyFloor", &BM_ApplyFloor, big_file, smoke, 3);
  add("BM_HistoryApply", &BM_HistoryApply, big_file, smoke, 3);
  targets.ratios.push_back({run_name("BM_HistoryApply", big_file), run_name("BM_Sha256Pass", big_file),
                            "history_apply of one big session file / SHA-256 pass time, target at most 3"});
  // What the disk allows: the floor of the same file against the same pass, and the apply against it.
  targets.ratios.push_back({run_name("BM_ApplyFloor", big_file), run_name("BM_Sha256Pass", big_file),
                            "floor of one big session file / SHA-256 pass time, no target"});
  targets.ratios.push_back({run_name("BM_HistoryApply", big_file), run_name("BM_ApplyFloor", big_file),
                            "history_apply of one big session file / floor time, no target"});
  return targets;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kPeakRssFlag) == 0) return preview_peak_rss_child(argv[2]);
  return tavro::bench::run_main(argc, argv, std::function<tavro::bench::Targets(bool)>(register_all));
}

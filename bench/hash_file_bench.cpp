// hash_regular_file against OpenSSL's own digest over a plain read loop of the
// same file. Target: at least 0.9x OpenSSL's throughput, with a peak memory that
// does not grow with the file (compare the peak_rss_kib counter of both sizes).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "bench_main.h"
#include "engine/file_hash.h"

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

// One file per size, written once and removed at exit.
const std::filesystem::path& file_of_size(std::int64_t mib) {
  struct Files {
    std::map<std::int64_t, std::filesystem::path> paths;
    ~Files() {
      for (const auto& [size, path] : paths) std::filesystem::remove(path);
    }
  };
  static Files files;
  auto& path = files.paths[mib];
  if (path.empty()) {
    path = std::filesystem::temp_directory_path() /
           ("tavro-hash-bench-" + std::to_string(::getpid()) + "-" + std::to_string(mib) + ".bin");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> block(kMiB);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    for (std::int64_t i = 0; i < mib; ++i) {
      block[0] = static_cast<char>(i);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  return path;
}

// The peak resident memory since the last reset, in KiB (Linux: VmHWM).
long peak_rss_kib() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

void reset_peak_rss() {
  if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", clear);
    std::fclose(clear);
  }
}

std::string openssl_digest(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  std::vector<unsigned char> chunk(64 * 1024);
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got <= 0) break;
    EVP_DigestUpdate(context, chunk.data(), static_cast<std::size_t>(got));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  ::close(fd);
  return std::string(reinterpret_cast<char*>(digest), length);
}

template <class Hash>
void run(benchmark::State& state, Hash hash) {
  const auto& path = file_of_size(state.range(0));
  benchmark::DoNotOptimize(hash(path));  // warms the page cache, so both read from memory
  long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reset_peak_rss();
    const long before = peak_rss_kib();
    state.ResumeTiming();
    benchmark::DoNotOptimize(hash(path));
    state.PauseTiming();
    peak = std::max(peak, peak_rss_kib() - before);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
  state.counters["peak_rss_growth_kib"] = static_cast<double>(peak);
}

void BM_HashRegularFile(benchmark::State& state) {
  run(state, [](const std::filesystem::path& path) { return tavro::hash_regular_file(path); });
}

void BM_OpenSslDigest(benchmark::State& state) { run(state, &openssl_digest); }

// Arguments: the file size in MiB.
void register_all(bool smoke) {
  const std::vector<std::int64_t> sizes = smoke ? std::vector<std::int64_t>{1} : std::vector<std::int64_t>{16, 256};
  for (auto [name, function] :
       {std::pair{"BM_HashRegularFile", &BM_HashRegularFile}, std::pair{"BM_OpenSslDigest", &BM_OpenSslDigest}}) {
    auto* benchmark = benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->UseRealTime();
    for (const std::int64_t size : sizes) benchmark->Arg(size);
    if (smoke) benchmark->Iterations(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The target as a time ratio: at least 0.9x the throughput is at most 1.11x the time.
  return tavro::bench::run_main(
      argc, argv, register_all,
      {{"BM_HashRegularFile", "BM_OpenSslDigest", "hash_regular_file / OpenSSL digest time, target at most 1.11"}});
}

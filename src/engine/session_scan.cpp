#include "engine/session_scan.h"

#include <vector>

#include "core/ids.h"
#include "core/local_error.h"
#include "core/unicode.h"
#include "engine/file_hash.h"
#include "platform/files.h"

namespace tavro::engine {
namespace {

constexpr std::size_t kReadChunkBytes = 8192;

std::string open_failed(const platform::OpenFailure& failure) {
  if (failure.reason == platform::OpenFailure::Reason::Io) return with_io_error_context("read_failed", failure.error);
  return local_error("read_failed", "A session file must be a regular file");
}

// What the scan keeps while the lines go by.
class LineScanner {
 public:
  LineScanner(SessionLineReader& reader, const std::filesystem::path& path) : reader_(reader), path_(path) {}

  // `line` holds the line with its ending, and padding room after it.
  void take(std::string& line) {
    std::size_t body_size = line.size();
    std::string_view ending;
    if (body_size > 0 && line[body_size - 1] == '\n') {
      --body_size;
      ending = "\n";
      if (body_size > 0 && line[body_size - 1] == '\r') {
        --body_size;
        ending = "\r\n";
      }
    }
    if (line.capacity() < line.size() + kSessionLinePadding) line.reserve(line.size() + kSessionLinePadding);
    SessionLine verdict = reader_.read(std::string_view(line.data(), body_size));
    if (verdict.kind == SessionLine::Kind::Invalid) ++invalid_lines_;
    if (verdict.kind == SessionLine::Kind::Candidate) {
      scan_.session_ids.insert(verdict.session_id ? std::move(*verdict.session_id) : unicode::path_text(path_));
      verdict.replacement.append(ending);
      after_.update(verdict.replacement);
      scan_.patches.push_back(ContentPatch{offset_, offset_ + line.size(), std::move(verdict.replacement)});
    } else {
      after_.update(line);
    }
    offset_ += line.size();
  }

  SessionScan finish() {
    scan_.invalid = invalid_lines_ > 0;
    scan_.after_hash = after_.hex_digest();
    return std::move(scan_);
  }

 private:
  SessionLineReader& reader_;
  const std::filesystem::path& path_;
  SessionScan scan_;
  Sha256 after_;
  std::uint64_t offset_ = 0;
  std::uint64_t invalid_lines_ = 0;
};

Result<SessionScan> scan_lines(const std::filesystem::path& path, SessionLineReader& reader) {
  auto file = platform::open_regular_file(path);
  if (!file) {
    if (file.error().reason == platform::OpenFailure::Reason::Io &&
        file.error().error.code == std::errc::no_such_file_or_directory) {
      return fail(local_error("plan_stale", "Session changed during scan"));
    }
    return fail(open_failed(file.error()));
  }
  LineScanner scanner(reader, path);
  std::vector<char> chunk(kReadChunkBytes);
  std::string line;
  for (;;) {
    auto got = file->read(chunk.data(), chunk.size());
    if (!got) return fail(with_io_error_context("read_failed", got.error()));
    if (*got == 0) break;
    std::string_view rest(chunk.data(), *got);
    for (std::size_t feed; (feed = rest.find('\n')) != std::string_view::npos;) {
      line.append(rest.substr(0, feed + 1));
      scanner.take(line);
      line.clear();
      rest.remove_prefix(feed + 1);
    }
    line.append(rest);
  }
  if (!line.empty()) scanner.take(line);
  return scanner.finish();
}

}  // namespace

Result<SessionScan> scan_session_file(const std::filesystem::path& path, SessionLineReader& reader) {
  TAVRO_ASSIGN(const OptionalHash before, hash_regular_file(path));
  if (!before) return fail(local_error("plan_stale", "Session file disappeared"));
  TAVRO_ASSIGN(SessionScan scan, scan_lines(path, reader));
  scan.before_hash = *before;
  if (scan.invalid) return scan;
  TAVRO_ASSIGN(const OptionalHash after, hash_regular_file(path));
  if (after != before) return fail(local_error("plan_stale", "Session changed during scan"));
  return scan;
}

}  // namespace tavro::engine

#include "engine/session_scan.h"

#include <limits>
#include <vector>

#include "core/ids.h"
#include "core/local_error.h"
#include "core/unicode.h"
#include "engine/file_hash.h"
#include "engine/paired_read.h"

namespace tavro::engine {
namespace {

std::string read_failed(const IoError& error) { return with_io_error_context("read_failed", error); }
std::string changed_during_scan() { return local_error("plan_stale", "Session changed during scan"); }

// The lines of the file as its blocks go by: what the scan keeps of them.
class LineScanner {
 public:
  LineScanner(SessionLineReader& reader, const std::filesystem::path& path) : reader_(reader), path_(path) {}

  Status take(std::string_view block) {
    for (std::size_t feed; (feed = block.find('\n')) != std::string_view::npos;) {
      line_.append(block.substr(0, feed + 1));
      take_line();
      line_.clear();
      block.remove_prefix(feed + 1);
    }
    line_.append(block);
    return {};
  }

  SessionScan finish() {
    if (!line_.empty()) take_line();
    scan_.invalid = invalid_lines_ > 0;
    return std::move(scan_);
  }

 private:
  // `line_` holds the line with its ending, and padding room after it.
  void take_line() {
    std::size_t body_size = line_.size();
    std::string_view ending;
    if (body_size > 0 && line_[body_size - 1] == '\n') {
      --body_size;
      ending = "\n";
      if (body_size > 0 && line_[body_size - 1] == '\r') {
        --body_size;
        ending = "\r\n";
      }
    }
    if (line_.capacity() < line_.size() + kSessionLinePadding) line_.reserve(line_.size() + kSessionLinePadding);
    SessionLine verdict = reader_.read(std::string_view(line_.data(), body_size));
    if (verdict.kind == SessionLine::Kind::Invalid) ++invalid_lines_;
    if (verdict.kind == SessionLine::Kind::Candidate) {
      scan_.session_ids.push_back(verdict.session_id ? std::move(*verdict.session_id) : unicode::path_text(path_));
      verdict.replacement.append(ending);
      scan_.patches.push_back(ContentPatch{offset_, offset_ + line_.size(), std::move(verdict.replacement)});
    }
    offset_ += line_.size();
  }

  SessionLineReader& reader_;
  const std::filesystem::path& path_;
  SessionScan scan_;
  std::string line_;
  std::uint64_t offset_ = 0;
  std::uint64_t invalid_lines_ = 0;
};

// The hash of the file as it will read once patched, fed with the file's
// blocks in order: each patch's range gives way to its replacement.
class PatchedHash {
 public:
  explicit PatchedHash(const std::vector<ContentPatch>& patches) : patches_(patches) {}

  void update(std::string_view block) {
    while (!block.empty()) {
      insert_replacements_due();
      const ContentPatch* patch = next_ < patches_.size() ? &patches_[next_] : nullptr;
      if (patch != nullptr && position_ >= patch->start) {
        const std::size_t skipped = take_up_to(block, patch->end);
        block.remove_prefix(skipped);
        if (position_ == patch->end) ++next_;
        continue;
      }
      const std::uint64_t until = patch != nullptr ? patch->start : std::numeric_limits<std::uint64_t>::max();
      const std::size_t kept = take_up_to(block, until);
      hash_.update(block.substr(0, kept));
      block.remove_prefix(kept);
    }
  }

  std::string finish() {
    insert_replacements_due();
    return hash_.hex_digest();
  }

 private:
  // Where the next patch starts, its replacement goes in, once.
  void insert_replacements_due() {
    while (next_ < patches_.size() && position_ == patches_[next_].start && inserted_ != next_ + 1) {
      hash_.update(patches_[next_].replacement);
      inserted_ = next_ + 1;
      if (patches_[next_].end == patches_[next_].start) ++next_;
    }
  }

  // Advances over the block's bytes before `until`; answers how many.
  std::size_t take_up_to(std::string_view block, std::uint64_t until) {
    const std::uint64_t room = until > position_ ? until - position_ : 0;
    const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), room));
    position_ += taken;
    return taken;
  }

  const std::vector<ContentPatch>& patches_;
  Sha256 hash_;
  std::uint64_t position_ = 0;
  std::size_t next_ = 0;
  std::size_t inserted_ = 0;  // 1 + the index of the last patch whose replacement went in
};

// Reads the whole file: each block to `helper` and `caller`, at the same time
// when the file is big.
Status read_for_two(platform::File& file, std::uint64_t size, const BlockConsumer& helper,
                    const CheckedBlockConsumer& caller) {
  if (size >= kPairedFileBytes) return read_paired(file, helper, caller);
  std::vector<char> chunk(kHashChunkBytes);
  for (;;) {
    auto got = file.read(chunk.data(), chunk.size());
    if (!got) return fail(read_failed(got.error()));
    if (*got == 0) return {};
    const std::string_view block(chunk.data(), *got);
    helper(block);
    TAVRO_TRY(caller(block));
  }
}

// The first read: the lines and the file's hash.
Result<SessionScan> read_lines(const std::filesystem::path& path, SessionLineReader& reader,
                               platform::FileStamp& stamp) {
  TAVRO_ASSIGN(std::optional<platform::File> file, open_file_to_hash(path));
  if (!file) return fail(local_error("plan_stale", "Session file disappeared"));
  auto opened = file->stamp();
  if (!opened) return fail(read_failed(opened.error()));
  stamp = *opened;
  LineScanner scanner(reader, path);
  Sha256 before;
  TAVRO_TRY(read_for_two(
      *file, stamp.size, [&](std::string_view block) { before.update(block); },
      [&](std::string_view block) { return scanner.take(block); }));
  SessionScan scan = scanner.finish();
  scan.before_hash = before.hex_digest();
  return scan;
}

// The second read: the same hash again, and the hash with the patches in place.
Status hash_again(const std::filesystem::path& path, const platform::FileStamp& first, SessionScan& scan) {
  TAVRO_ASSIGN(std::optional<platform::File> file, open_file_to_hash(path));
  if (!file) return fail(changed_during_scan());
  auto opened = file->stamp();
  if (!opened) return fail(read_failed(opened.error()));
  Sha256 again;
  PatchedHash after(scan.patches);
  const auto hash_again = [&](std::string_view block) { again.update(block); };
  if (scan.patches.empty()) {
    TAVRO_TRY(read_for_two(*file, 0, hash_again, [](std::string_view) -> Status { return {}; }));
  } else {
    TAVRO_TRY(read_for_two(*file, opened->size, hash_again, [&](std::string_view block) -> Status {
      after.update(block);
      return {};
    }));
  }
  auto last = file->stamp();
  if (!last) return fail(read_failed(last.error()));
  if (again.hex_digest() != scan.before_hash) return fail(changed_during_scan());
  scan.after_hash = scan.patches.empty() ? scan.before_hash : after.finish();
  if (*last == first) scan.stamp = first;
  return {};
}

}  // namespace

Result<SessionScan> scan_session_file(const std::filesystem::path& path, SessionLineReader& reader) {
  platform::FileStamp stamp;
  TAVRO_ASSIGN(SessionScan scan, read_lines(path, reader, stamp));
  if (scan.invalid) return scan;
  TAVRO_TRY(hash_again(path, stamp, scan));
  return scan;
}

}  // namespace tavro::engine

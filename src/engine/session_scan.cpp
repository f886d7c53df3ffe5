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

// The lines of the file as its blocks go by: what the scan keeps of them. A
// line that lies whole in its block is read where it lies (the block's buffer
// has the padding room the line reader needs after it); one that runs over into
// the next block is put together first.
class LineScanner {
 public:
  LineScanner(SessionLineReader& reader, const std::filesystem::path& path) : reader_(reader), path_(path) {}

  // `block` has kSessionLinePadding readable bytes after its end.
  Status take(std::string_view block) {
    for (std::size_t feed; (feed = block.find('\n')) != std::string_view::npos;) {
      if (carried_.empty()) {
        take_line(block.substr(0, feed + 1));
      } else {
        carried_.append(block.substr(0, feed + 1));
        take_carried();
      }
      block.remove_prefix(feed + 1);
    }
    carried_.append(block);
    return {};
  }

  SessionScan finish() {
    if (!carried_.empty()) take_carried();
    scan_.invalid = invalid_lines_ > 0;
    return std::move(scan_);
  }

 private:
  void take_carried() {
    if (carried_.capacity() < carried_.size() + kSessionLinePadding) {
      carried_.reserve(carried_.size() + kSessionLinePadding);
    }
    take_line(carried_);
    carried_.clear();
  }

  // `line` holds the line with its ending, and padding room after it.
  void take_line(std::string_view line) {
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
    SessionLine verdict = reader_.read(line.substr(0, body_size));
    if (verdict.kind == SessionLine::Kind::Invalid) ++invalid_lines_;
    if (verdict.kind == SessionLine::Kind::Candidate) {
      scan_.session_ids.push_back(verdict.session_id ? std::move(*verdict.session_id) : unicode::path_text(path_));
      verdict.replacement.append(ending);
      scan_.patches.push_back(ContentPatch{offset_, offset_ + line.size(), std::move(verdict.replacement)});
    }
    offset_ += line.size();
  }

  SessionLineReader& reader_;
  const std::filesystem::path& path_;
  SessionScan scan_;
  std::string carried_;  // the start of a line that runs over into the next block
  std::uint64_t offset_ = 0;
  std::uint64_t invalid_lines_ = 0;
};

// The hash of the file as it will read once patched, fed with the file's
// blocks in order: each patch's range gives way to its replacement.
class PatchedHash {
 public:
  // In the background, under BlockLane's rule for the blocks fed.
  PatchedHash(const std::vector<ContentPatch>& patches, bool in_background) : patches_(patches), hash_(in_background) {}

  void update(std::string_view block) {
    // A block that lies within a patch gives the hash nothing; the lane must be
    // done with the block before it all the same before that one's buffer is reused.
    bool fed = false;
    while (!block.empty()) {
      fed = insert_replacements_due() || fed;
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
      fed = fed || kept > 0;
      block.remove_prefix(kept);
    }
    if (!fed) hash_.wait();
  }

  std::string finish() {
    insert_replacements_due();
    return hash_.hex_digest();
  }

 private:
  // Where the next patch starts, its replacement goes in, once; true when one did.
  bool insert_replacements_due() {
    bool inserted = false;
    while (next_ < patches_.size() && position_ == patches_[next_].start && inserted_ != next_ + 1) {
      hash_.update(patches_[next_].replacement);
      inserted_ = next_ + 1;
      inserted = true;
      if (patches_[next_].end == patches_[next_].start) ++next_;
    }
    return inserted;
  }

  // Advances over the block's bytes before `until`; answers how many.
  std::size_t take_up_to(std::string_view block, std::uint64_t until) {
    const std::uint64_t room = until > position_ ? until - position_ : 0;
    const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), room));
    position_ += taken;
    return taken;
  }

  const std::vector<ContentPatch>& patches_;
  StreamSha256 hash_;
  std::uint64_t position_ = 0;
  std::size_t next_ = 0;
  std::size_t inserted_ = 0;  // 1 + the index of the last patch whose replacement went in
};

// The first read: the lines, and the file's hash (for a big file on a second
// thread while the lines are read).
Result<SessionScan> read_lines(const std::filesystem::path& path, SessionLineReader& reader,
                               platform::FileStamp& stamp) {
  TAVRO_ASSIGN(std::optional<platform::File> file, open_file_to_hash(path));
  if (!file) return fail(local_error("plan_stale", "Session file disappeared"));
  auto opened = file->stamp();
  if (!opened) return fail(read_failed(opened.error()));
  stamp = *opened;
  const bool big = stamp.size >= kPairedFileBytes;
  BlockReader blocks(big, kSessionLinePadding);
  StreamSha256 before(big);
  LineScanner scanner(reader, path);
  TAVRO_TRY(blocks.read_all(*file, [&](std::string_view block) {
    before.update(block);
    return scanner.take(block);
  }));
  SessionScan scan = scanner.finish();
  scan.before_hash = before.hex_digest();
  return scan;
}

// The second read: the same hash again, and the hash with the patches in place
// (for a big file each on a thread of its own).
Status hash_again(const std::filesystem::path& path, const platform::FileStamp& first, SessionScan& scan) {
  TAVRO_ASSIGN(std::optional<platform::File> file, open_file_to_hash(path));
  if (!file) return fail(changed_during_scan());
  auto opened = file->stamp();
  if (!opened) return fail(read_failed(opened.error()));
  const bool big = opened->size >= kPairedFileBytes;
  const bool patched = !scan.patches.empty();
  BlockReader blocks(big);
  StreamSha256 again(big);
  PatchedHash after(scan.patches, big && patched);
  TAVRO_TRY(blocks.read_all(*file, [&](std::string_view block) -> Status {
    again.update(block);
    if (patched) after.update(block);
    return {};
  }));
  auto last = file->stamp();
  if (!last) return fail(read_failed(last.error()));
  if (again.hex_digest() != scan.before_hash) return fail(changed_during_scan());
  scan.after_hash = patched ? after.finish() : scan.before_hash;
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

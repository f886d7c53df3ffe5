// Recording an apply's progress at a cost that does not grow with its targets.
// Once the manifest of an apply under way is written whole, every later change
// of one of its entries is appended to a journal beside it ("manifest.journal")
// instead of rewriting the whole manifest at every step. Whoever reads the
// backup reads the manifest with its journal replayed, so the journal tells
// after a crash what the whole manifest would have told.
//
// The journal's first line names the manifest text it continues by that text's
// SHA-256: a journal beside any other manifest text (a whole write replaced the
// manifest, and the journal's removal was cut off) belongs to a manifest that no
// longer exists and is ignored. A last line without its line feed was cut off
// while being written, before it was flushed, and is ignored too: a step relies
// on its record only once the record is flushed. Manifests written before the
// journal existed have none and read as they always did.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"
#include "engine/backup_manifest.h"
#include "platform/files.h"

namespace tavro::engine {

inline constexpr std::string_view kManifestJournalFileName = "manifest.journal";

// The journal's first line, for the manifest written as `manifest_text`:
// {"journal":1,"manifest":"<SHA-256 of the text>"} and a line feed.
std::string journal_header(std::string_view manifest_text);

// One record, a line: {"entry":<index>,"value":<the entry as the manifest writes it>}.
Result<std::string> journal_record(std::size_t index, const BackupEntry& entry);

// Replays the journal onto the manifest read from `manifest_text`, each record
// replacing its entry. A journal of another manifest text, or one whose first
// line was never completed, changes nothing. A record that cannot be read, or
// that names no entry of the manifest, fails; the error is the reason alone.
Status replay_journal(Manifest& manifest, std::string_view manifest_text, std::string_view journal_text);

// Replaces `<backup_dir>/manifest.json` whole with `text` and drops the journal
// of the manifest it replaced.
Status replace_manifest_text(const std::filesystem::path& backup_dir, std::string_view text);

// When a record must be on the disk.
enum class JournalFlush {
  // With the next flushed record or the next whole write: a crash before either
  // (a power cut; a killed program loses nothing it wrote) may lose it.
  Later,
  // When record() answers, with every record before it.
  Now,
};

// The journal of one backup directory, open for appending.
class ManifestJournal {
 public:
  ManifestJournal() = default;

  // Writes the manifest whole (dropping any journal beside it) and starts its
  // journal, flushed to the disk with the folder's entry before it answers.
  static Result<ManifestJournal> start(const std::filesystem::path& backup_dir, const Manifest& manifest);

  bool is_open() const { return file_.is_open(); }

  // Appends entry `index` as it now is.
  Status record(std::size_t index, const BackupEntry& entry, JournalFlush flush);

  // Stops appending (a whole write has replaced the manifest).
  void close();

 private:
  explicit ManifestJournal(platform::File file) : file_(std::move(file)) {}
  platform::File file_;
};

}  // namespace tavro::engine

/*
 * Keeps a backup's manifest as a whole text plus an append-only list of entry changes.
 * ManifestJournal::start writes the text and a header with its hash, record appends one line per
 * changed entry, and replay_journal applies those lines in file order to a manifest parsed from
 * the same text. The hash ties the two files together, and the line feed ending each line marks it
 * as complete. Writing a new whole manifest makes the old journal void.
 */
#include "engine/manifest_journal.h"

#include <limits>

#include "core/ids.h"
#include "core/json.h"
#include "core/local_error.h"
#include "engine/atomic_write.h"
#include "engine/backup_dirs.h"

namespace tavro::engine {
namespace {

constexpr std::uint64_t kJournalVersion = 1;

std::string backup_failed(const IoError& error) { return with_io_error_context("backup_failed", error); }

// The hash of the manifest text that the journal's first line names.
Result<std::string> header_manifest_hash(std::string_view line) {
  auto parsed = parse_json(line, JsonParseOptions{.reject_duplicate_keys = true});
  if (!parsed || !parsed->is_object()) return fail(std::string("invalid journal header"));
  const auto version = parsed->find("journal");
  const auto manifest = parsed->find("manifest");
  // The version must be an unsigned integer equal to kJournalVersion, so 1.0 or "1" is refused as
  // well as 2.
  if (version == parsed->end() || !version->is_number_unsigned() || version->get<std::uint64_t>() != kJournalVersion ||
      manifest == parsed->end() || !manifest->is_string()) {
    return fail(std::string("invalid journal header"));
  }
  return manifest->get<std::string>();
}

// Record number `n` (counted from 1 after the header) replaces its entry.
Status apply_record(Manifest& manifest, std::string_view line, std::size_t n) {
  const std::string place = "journal record " + std::to_string(n);
  auto parsed = parse_json(line, JsonParseOptions{.reject_duplicate_keys = true});
  if (!parsed || !parsed->is_object()) return fail("invalid " + place);
  const auto index = parsed->find("entry");
  const auto value = parsed->find("value");
  if (index == parsed->end() || !index->is_number_unsigned() || value == parsed->end()) {
    return fail("invalid " + place);
  }
  const std::uint64_t entry = index->get<std::uint64_t>();
  // Checked before the index is narrowed and used: with three files, entries 0 to 2 pass and 3
  // fails.
  if (entry >= manifest.files.size()) return fail(place + " names no entry of the manifest");
  TAVRO_ASSIGN(BackupEntry replaced, parse_backup_entry(*value, static_cast<std::size_t>(entry)));
  manifest.files[static_cast<std::size_t>(entry)] = std::move(replaced);
  return {};
}

}  // namespace

std::string journal_header(std::string_view manifest_text) {
  // Built by hand without escaping, which works because the values are a number and hex digits.
  // header_manifest_hash must stay able to read it.
  return "{\"journal\":" + std::to_string(kJournalVersion) + ",\"manifest\":\"" + sha256_hex(manifest_text) + "\"}\n";
}

Result<std::string> journal_record(std::size_t index, const BackupEntry& entry) {
  OrderedJson record = OrderedJson::object();
  record["entry"] = index;
  record["value"] = backup_entry_json(entry);
  TAVRO_ASSIGN(std::string line, to_compact_json(record));
  // Replay splits on line feeds, so a record may hold no other; JSON escapes those inside strings.
  line += '\n';
  return line;
}

Status replay_journal(Manifest& manifest, std::string_view manifest_text, std::string_view journal_text) {
  std::size_t end = journal_text.find('\n');
  if (end == std::string_view::npos) return {};  // cut off before anything was recorded
  // A first line that is complete but unreadable is an error, unlike a cut-off one.
  TAVRO_ASSIGN(const std::string base, header_manifest_hash(journal_text.substr(0, end)));
  if (base != sha256_hex(manifest_text)) return {};  // the journal of a manifest replaced since
  journal_text.remove_prefix(end + 1);
  for (std::size_t n = 1; (end = journal_text.find('\n')) != std::string_view::npos; ++n) {
    // When an entry has several records, the last one wins. A failure at record 3 leaves records 1
    // and 2 applied, so the caller must not use the manifest after an error.
    TAVRO_TRY(apply_record(manifest, journal_text.substr(0, end), n));
    journal_text.remove_prefix(end + 1);
  }
  return {};  // what is left was cut off while being written
}

Result<ManifestJournal> ManifestJournal::start(const std::filesystem::path& backup_dir, const Manifest& manifest) {
  auto text = manifest_text(manifest);
  if (!text) return fail(local_error("backup_failed", text.error()));
  // Comes before the journal is created: it puts the text named by the header in place and clears
  // an old journal from the file name used next.
  TAVRO_TRY(replace_manifest_text(backup_dir, *text));
  auto file = platform::create_new_file(backup_dir / kManifestJournalFileName, kBackupFilePermissions);
  if (!file) return fail(backup_failed(file.error()));
  if (auto wrote = file->write_all(journal_header(*text)); !wrote) return fail(backup_failed(wrote.error()));
  if (auto synced = file->sync(); !synced) return fail(backup_failed(synced.error()));
  // Syncing the file does not cover its name in the folder. Without this step a power cut could
  // lose the journal along with records flushed later.
  if (auto synced = platform::sync_directory(backup_dir); !synced) return fail(backup_failed(synced.error()));
  return ManifestJournal(std::move(*file));
}

Status ManifestJournal::record(std::size_t index, const BackupEntry& entry, JournalFlush flush) {
  if (!file_.is_open()) return fail(local_error("backup_failed", "The manifest's journal is closed"));
  TAVRO_ASSIGN(const std::string line, journal_record(index, entry));
  if (auto wrote = file_.write_all(line); !wrote) return fail(backup_failed(wrote.error()));
  switch (flush) {
    case JournalFlush::Later:
      // The bytes are already written to the file, so the sync of a later Now record covers them
      // too.
      return {};
    case JournalFlush::Now:
      if (auto synced = file_.sync(); !synced) return fail(backup_failed(synced.error()));
      return {};
  }
  return {};
}

void ManifestJournal::close() { (void)file_.close(); }

Status replace_manifest_text(const std::filesystem::path& backup_dir, std::string_view text) {
  // If this write fails, the function returns before the removal, and the old manifest keeps its
  // journal.
  TAVRO_TRY(write_file_atomic(backup_dir / kManifestFileName, text));
  // A journal left behind names the text just replaced and is ignored, so its
  // removal may fail, or be lost to a crash, without harm.
  (void)platform::remove_file(backup_dir / kManifestJournalFileName);
  return {};
}

}  // namespace tavro::engine

/*
 * Checks the journal that saves changes of single manifest entries without rewriting
 * manifest.json. A journal opens with a header tied to the exact text of its manifest, followed by
 * one JSON record per line, each replacing the entry at its index. replay_journal applies such a
 * text to a manifest in memory, and read_manifest does the same with the files on disk. A whole
 * write with write_manifest removes the journal, and a journal whose header belongs to another
 * text is ignored.
 */
#include "engine/manifest_journal.h"

#include <gtest/gtest.h>

#include "engine/backup_access.h"
#include "support/hand_made_backup.h"

namespace tavro::engine {
namespace {

using testing::HandMadeBackup;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A manifest of three entries at the start of their writing, and its text.
struct Started {
  // The text is taken last, after the status is set, because the journal header is made from it
  // and must match the manifest as it stands.
  Started() {
    backup.add_file("a.toml", "a", "A", "prepared");
    backup.add_file("b.toml", "b", "B", "prepared");
    backup.add_file("c.toml", std::nullopt, "C", "prepared");
    backup.manifest().status = "applying";
    text = *manifest_text(backup.manifest());
  }
  // Works on a copy of the entry, so the manifest keeps its "prepared" states and every case
  // starts from the same point.
  std::string record(std::size_t index, std::string_view state) const {
    BackupEntry entry = backup.manifest().files[index];
    entry.state = std::string(state);
    return *journal_record(index, entry);
  }
  // Has to be declared before backup, which is built inside it and must be destroyed first.
  TempDir tmp;
  HandMadeBackup backup{tmp};
  std::string text;
};

std::string states_of(const Manifest& manifest) {
  std::string states;
  for (const auto& entry : manifest.files) states += (states.empty() ? "" : ",") + entry.state;
  return states;
}

TEST(ManifestJournal, RecordsReplaceTheirEntriesInOrderAndWhatWasCutOffOrBelongsElsewhereCountsForNothing) {
  const Started s;
  const std::string header = journal_header(s.text);
  const std::string pending0 = s.record(0, "pending");
  const std::string applied0 = s.record(0, "applied");
  const std::string pending1 = s.record(1, "pending");
  // The last field holds either the joined states or the error text. Records are counted from 1 in
  // errors but entries from 0, so entry 3 is already outside this manifest of three. The cut-off
  // record loses just its final character, the newline, and still does not count: a record is
  // valid only once its line has ended.
  struct Case {
    std::string name;
    std::string journal;
    std::string states_or_error;
  } cases[] = {
      {"empty", "", "prepared,prepared,prepared"},
      {"header cut off", header.substr(0, 20), "prepared,prepared,prepared"},
      {"header only", header, "prepared,prepared,prepared"},
      {"one record", header + pending0, "pending,prepared,prepared"},
      {"a later record wins", header + pending0 + applied0 + pending1, "applied,pending,prepared"},
      {"the last record cut off", header + pending0 + applied0 + pending1.substr(0, pending1.size() - 1),
       "applied,prepared,prepared"},
      {"the journal of another manifest text", journal_header(s.text + " ") + pending0 + applied0,
       "prepared,prepared,prepared"},
      {"a record that is not JSON", header + pending0 + "{\"entry\":1,\n" + pending1, "invalid journal record 2"},
      {"a record without its value", header + "{\"entry\":1}\n", "invalid journal record 1"},
      {"a record of no entry", header + "{\"entry\":3,\"value\":{}}\n",
       "journal record 1 names no entry of the manifest"},
      {"an entry missing a field", header + "{\"entry\":2,\"value\":{\"path\":\"/h/c\",\"backupName\":\"x\"}}\n",
       "missing field `files[2].existed`"},
      {"a header of another form", "{\"journal\":2,\"manifest\":\"x\"}\n" + pending0, "invalid journal header"},
  };
  for (const auto& c : cases) {
    // Replay changes the manifest it is given, so each case gets a fresh copy.
    Manifest manifest = s.backup.manifest();
    const Status replayed = replay_journal(manifest, s.text, c.journal);
    EXPECT_EQ(replayed ? states_of(manifest) : replayed.error(), c.states_or_error) << c.name;
  }
}

TEST(ManifestJournal, AStartedJournalIsReadWithItsManifestUntilAWholeWriteReplacesBoth) {
  Started s;
  Manifest& manifest = s.backup.manifest();
  auto journal = ManifestJournal::start(s.backup.dir(), manifest);
  ASSERT_TRUE(journal) << journal.error();
  const std::string whole = read_file(s.backup.dir() / "manifest.json");
  EXPECT_EQ(whole, s.text);

  manifest.files[0].state = "pending";
  // Whichever flush value a record is given, the read further down must see it.
  ASSERT_TRUE(journal->record(0, manifest.files[0], JournalFlush::Now));
  manifest.files[0].state = "applied";
  ASSERT_TRUE(journal->record(0, manifest.files[0], JournalFlush::Later));
  manifest.files[1].state = "pending";
  ASSERT_TRUE(journal->record(1, manifest.files[1], JournalFlush::Now));
  // Nothing but the journal grew; a reader sees every step.
  EXPECT_EQ(read_file(s.backup.dir() / "manifest.json"), whole);
  auto read = read_manifest(s.backup.id(), s.backup.dir());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, manifest);

  // A whole write takes the journal's place; the old journal, put back as a
  // crash between the two steps would leave it, belongs to the old text.
  const std::string old_journal = read_file(s.backup.dir() / kManifestJournalFileName);
  manifest.status = "completed";
  ASSERT_TRUE(write_manifest(s.backup.dir(), manifest));
  EXPECT_FALSE(std::filesystem::exists(s.backup.dir() / kManifestJournalFileName));
  // The old journal still says "pending" for this entry. If it were replayed over the new text,
  // the result would be "applied,pending,prepared" and not the three states expected below.
  manifest.files[1].state = "applied";
  ASSERT_TRUE(write_manifest(s.backup.dir(), manifest));
  write_file(s.backup.dir() / kManifestJournalFileName, old_journal);
  EXPECT_EQ(states_of(*read_manifest(s.backup.id(), s.backup.dir())), "applied,applied,prepared");

  // A journal that cannot be read makes the backup unreadable, never silently older.
  ASSERT_TRUE(ManifestJournal::start(s.backup.dir(), manifest));
  // The header is made from the text now on disk, so the journal is accepted as belonging to it
  // and the reader gets as far as the bad record.
  write_file(s.backup.dir() / kManifestJournalFileName,
             journal_header(read_file(s.backup.dir() / "manifest.json")) + "{\"entry\":9,\"value\":{}}\n");
  auto broken = read_manifest(s.backup.id(), s.backup.dir());
  EXPECT_EQ(broken ? std::string("ok") : broken.error(),
            "backup_corrupt: journal record 1 names no entry of the manifest");
}

// A history migration of thousands of sessions makes a manifest of several MiB;
// it must read back, or the backup could never be restored.
TEST(ReadManifest, AManifestLargerThanAConfigurationFileReadsBack) {
  TempDir tmp;
  HandMadeBackup backup(tmp, "history", "codex-desktop");
  // Three hashes of 64 characters make 192 per entry, about 2.3 million for 12000 entries; the
  // paths and field names carry the file past the 4 MiB asserted below.
  for (int n = 0; n < 12000; ++n) {
    BackupEntry entry;
    entry.path = backup.home() / "sessions" / "2025" / ("rollout-" + std::to_string(n) + ".jsonl");
    entry.backup_name = file_backup_name(static_cast<std::size_t>(n));
    entry.before_hash = std::string(64, 'a');
    entry.after_hash = std::string(64, 'b');
    entry.source_hash = entry.before_hash;
    entry.existed = true;
    entry.state = "applied";
    backup.manifest().files.push_back(entry);
  }
  backup.write();
  // Guards the test itself: with a smaller file the read back would prove nothing about the size
  // limit.
  ASSERT_GT(std::filesystem::file_size(backup.dir() / "manifest.json"), 4u * 1024 * 1024);
  auto read = read_manifest(backup.id(), backup.dir());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, backup.manifest());
}

}  // namespace
}  // namespace tavro::engine

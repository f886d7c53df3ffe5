// A previewed change set: every new content and every hash it was computed from,
// kept in memory until it is applied, cancelled, replaced or aged out.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/clock.h"
#include "core/json.h"
#include "platform/files.h"

namespace tavro::engine {

inline constexpr std::string_view kConnectionPlanKind = "connection";
inline constexpr std::string_view kHistoryPlanKind = "history";

// One replaced byte range of the current file: [start, end) becomes `replacement`.
struct ContentPatch {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string replacement;
};

// The complete new bytes of a file.
struct WholeContent {
  std::string bytes;
};

// Patches applied to a streamed copy of the current file, in ascending order and
// without overlaps.
struct PatchedContent {
  std::vector<ContentPatch> patches;
};

struct FileChange {
  std::filesystem::path path;
  std::variant<WholeContent, PatchedContent> content;
  std::optional<std::string> before_hash;  // absent when the file did not exist at preview time
  // The file's stamp when the preview read it as `before_hash` (a session file
  // of a history preview; none elsewhere). A check that finds the stamp still
  // there need not read the file again: should its bytes have changed all the
  // same, the backup's copy and the written file, each hashed as it is written,
  // fail their hashes before anything replaces the file.
  std::optional<platform::FileStamp> before_stamp;
  std::string after_hash;  // what the written file must hash to
  std::string before;      // preview texts, credentials already hidden
  std::string after;
  // The new content holds a credential (the key the connection writes): the
  // written file is left owner-only whatever mode the old one had.
  bool holds_credential = false;
};

// A SQLite database whose rows the plan rewrites.
struct DatabaseChange {
  std::filesystem::path path;
  std::string hash;  // the database together with its write-ahead log, at preview time
  std::vector<std::string> tables;
  std::vector<std::string> ids;
  std::uint64_t rows = 0;  // rows the update must change in total
};

// A configuration file the plan read but does not write: any change of it makes
// the plan stale.
struct RelatedFile {
  std::filesystem::path path;
  std::optional<std::string> hash;  // absent when the file was missing
};

struct ConnectionPlan {
  std::string plan_id;  // a random UUID v4, the table's key
  std::string kind;     // kConnectionPlanKind or kHistoryPlanKind
  std::filesystem::path home;
  std::optional<std::string> agent_id;
  std::vector<FileChange> files;
  std::vector<DatabaseChange> databases;
  std::vector<RelatedFile> related_files;
  std::vector<std::string> warnings;
  Json stats;  // carried to the answers as it is (MigrationStats for every plan that exists)
  // An instant of the change engine's monotonic clock, taken when the preview
  // built the plan; wall-clock changes do not age a plan.
  Clock::time_point created_at{};
};

// How long a plan may wait for its apply.
inline constexpr std::chrono::seconds kPlanLifetime{900};

// The plan's age at `now`, never negative.
Clock::time_point::duration plan_age(const ConnectionPlan& plan, Clock::time_point now);

}  // namespace tavro::engine

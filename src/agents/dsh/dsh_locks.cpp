/*
 * Turns a list of target paths into move-only guards, each tied to one lock file on disk. The
 * targets are sorted and freed of duplicates, then locked one at a time; an error return destroys
 * the guards collected so far, which undoes a partial locking. For the engine the guards are
 * wrapped in an object that only keeps them alive, so destroying it unlocks everything.
 */
#include "agents/dsh/dsh_locks.h"

#include <algorithm>

#include "agents/agent_ids.h"
#include "core/local_error.h"
#include "core/path_components.h"
#include "platform/files.h"
#include "platform/process_id.h"

namespace tavro::agents::dsh {
namespace {

// Anyone may read the owner's process id; the lock holds no secret.
constexpr std::uint32_t kLockFilePermissions = 0644;
// Folders created on the way hold configuration and credentials.
constexpr std::uint32_t kCreatedFolderPermissions = 0700;

std::string lock_failed(const IoError& error) { return with_io_error_context("lock_failed", error); }

std::string busy() { return local_error("operation_busy", "DeepSeek Harness is saving this configuration"); }

// The targets in path order, each once.
std::vector<std::filesystem::path> lock_order(std::span<const std::filesystem::path> targets) {
  // Each path is paired with its components, so the sort compares whole names and not characters:
  // `a/b` comes before `a-b/c` because `a` is less than `a-b`, while plain text would put `-`
  // before `/`.
  std::vector<std::pair<std::vector<std::string>, std::filesystem::path>> keyed;
  keyed.reserve(targets.size());
  for (const auto& target : targets) keyed.emplace_back(path_components(target), target);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // `unique` drops only neighbours, which equal keys are after the sort. A target left in twice
  // would meet its own lock file and report busy.
  keyed.erase(std::unique(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              keyed.end());
  std::vector<std::filesystem::path> ordered;
  ordered.reserve(keyed.size());
  for (auto& [components, target] : keyed) ordered.push_back(std::move(target));
  return ordered;
}

Result<DshLockGuard> lock_one(const std::filesystem::path& target) {
  const std::filesystem::path parent = target.parent_path();
  if (parent.empty()) return fail(local_error("unsafe_path", "Missing DeepSeek Harness configuration parent"));
  if (auto created = platform::create_directories(parent, kCreatedFolderPermissions); !created) {
    return fail(lock_failed(created.error()));
  }
  const std::filesystem::path lock_file = dsh_lock_file_path(target);
  // No existence check comes first: the creation itself reports a lock that is already there,
  // which leaves no gap between looking and creating.
  auto file = platform::create_new_file(lock_file, kLockFilePermissions);
  if (!file) {
    if (file.error().code == std::errc::file_exists) return fail(busy());
    return fail(lock_failed(file.error()));
  }
  // From here the file is ours: the guard removes it on every way out.
  DshLockGuard guard(lock_file);
  const std::string owner = std::to_string(platform::current_process_id()) + "\n";
  if (auto written = file->write_all(owner); !written) return fail(lock_failed(written.error()));
  if (auto closed = file->close(); !closed) return fail(lock_failed(closed.error()));
  return guard;
}

class HeldDshLocks final : public engine::HeldAgentLocks {
 public:
  explicit HeldDshLocks(std::vector<DshLockGuard> guards) : guards_(std::move(guards)) {}

 private:
  std::vector<DshLockGuard> guards_;
};

}  // namespace

std::filesystem::path dsh_lock_file_path(const std::filesystem::path& target) {
  std::filesystem::path lock_file = target;
  // `+=` extends the file name (`a.yml` becomes `a.yml.lock`), where `/=` would name something
  // inside it.
  lock_file += ".lock";
  return lock_file;
}

DshLockGuard::~DshLockGuard() { release(); }

DshLockGuard::DshLockGuard(DshLockGuard&& other) noexcept : lock_file_(std::move(other.lock_file_)) {
  // The standard leaves a moved-from path unspecified, so it is cleared by hand; otherwise the old
  // guard could remove a file the new one owns.
  other.lock_file_.clear();
}

DshLockGuard& DshLockGuard::operator=(DshLockGuard&& other) noexcept {
  if (this != &other) {
    // The lock held so far is given up first; the self check keeps a self-move from releasing its
    // own file.
    release();
    lock_file_ = std::move(other.lock_file_);
    other.lock_file_.clear();
  }
  return *this;
}

void DshLockGuard::release() {
  if (lock_file_.empty()) return;
  (void)platform::remove_file(lock_file_);
  lock_file_.clear();
}

Result<std::vector<DshLockGuard>> lock_dsh_files(std::span<const std::filesystem::path> targets) {
  std::vector<DshLockGuard> guards;
  for (const auto& target : lock_order(targets)) {
    TAVRO_ASSIGN(DshLockGuard guard, lock_one(target));
    guards.push_back(std::move(guard));
  }
  return guards;
}

Result<std::unique_ptr<engine::HeldAgentLocks>> lock_dsh_targets(const std::optional<std::string>& agent_id,
                                                                 std::span<const std::filesystem::path> targets) {
  // An optional without a value is unequal to the id, so it leaves here too; the null pointer is a
  // success, not an error.
  if (agent_id != kDeepSeekHarness) return std::unique_ptr<engine::HeldAgentLocks>();
  TAVRO_ASSIGN(std::vector<DshLockGuard> guards, lock_dsh_files(targets));
  return std::unique_ptr<engine::HeldAgentLocks>(std::make_unique<HeldDshLocks>(std::move(guards)));
}

}  // namespace tavro::agents::dsh

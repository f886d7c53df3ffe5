// A lock file shared by every running instance of the program: the lock is held
// for as long as the object lives and released when its file is closed.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/local_error.h"
#include "core/result.h"

namespace tavro::platform {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return handle_ >= 0; }

 private:
  friend Result<FileLock, IoError> lock_file_exclusive(const std::filesystem::path& path, std::uint32_t permissions);
  explicit FileLock(int handle) : handle_(handle) {}
  int handle_ = -1;
};

// Opens the lock file (created with these permissions when missing, never
// truncated, never written, a link in its place refused, never inherited by a
// child process) and takes an exclusive lock on it, waiting for as long as
// another holder keeps it. Holders are open files: a second lock in the same
// process waits like one in another process.
Result<FileLock, IoError> lock_file_exclusive(const std::filesystem::path& path, std::uint32_t permissions);

}  // namespace tavro::platform

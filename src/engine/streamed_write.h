// Writing a big file as a stream: what is written is handed to the disk every
// few MiB on the way, so that the flush at the end has little left to wait for
// and the disk works while the rest is read and hashed.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/local_error.h"
#include "core/result.h"
#include "platform/files.h"

namespace tavro::engine {

inline constexpr std::uint64_t kWritebackStepBytes = 16 * 1024 * 1024;

class StreamedWrite {
 public:
  explicit StreamedWrite(platform::File& file) : file_(file) {}

  Result<void, IoError> write(std::string_view bytes) {
    TAVRO_TRY(file_.write_all(bytes));
    written_ += bytes.size();
    if (written_ - handed_ >= kWritebackStepBytes) {
      // Only a hint: the flush at the end reports what fails.
      (void)file_.start_writeback(handed_, written_ - handed_);
      handed_ = written_;
    }
    return {};
  }

 private:
  platform::File& file_;
  std::uint64_t written_ = 0;
  std::uint64_t handed_ = 0;
};

}  // namespace tavro::engine

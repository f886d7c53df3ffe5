// The download of a checked release's package, kept whole in memory, with
// progress messages that are never closer than 120 milliseconds apart, apart from
// the first one and the one for the last piece of a package of known size.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/json.h"
#include "core/result.h"
#include "platform/http_client.h"
#include "shell/update_check.h"
#include "shell/update_errors.h"

namespace tavro::shell {

class ProgressPacer {
 public:
  static constexpr std::chrono::milliseconds kSpacing{120};

  explicit ProgressPacer(const Clock& clock) : clock_(clock) {}
  // Called after each piece with the bytes received so far: true when a message
  // goes out for it (the first piece, 120 ms since the last message, or the last
  // piece of a known total). The spacing counts from every message that was tried.
  bool after_piece(std::uint64_t received, std::optional<std::uint64_t> total);

 private:
  const Clock& clock_;
  std::optional<Clock::time_point> last_message_;
};

// The size that the answer announces: Content-Length, when it is a decimal number.
std::optional<std::uint64_t> announced_length(const platform::HttpResponseHead& head);

// {"received", "total"} in this order; total null when unknown.
OrderedJson download_progress_json(std::uint64_t received, std::optional<std::uint64_t> total);

// Receives each progress message as JSON text; what becomes of it is no concern
// of the download.
using ProgressSink = std::function<void(std::string json_text)>;

// GETs the package with "Accept: application/octet-stream" within the update's
// download time limit; any answer but 2xx with a whole body fails.
Result<std::string, UpdaterFailure> download_update_package(const Update& update, const Clock& clock,
                                                            const ProgressSink& progress);

}  // namespace tavro::shell

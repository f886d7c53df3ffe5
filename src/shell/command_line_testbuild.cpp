// Test builds only: --local-commands (see command_line.h).
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include "core/json.h"
#include "shell/command_line.h"

namespace tavro::shell {
namespace {

constexpr const char* kSwitch = "--local-commands";

// The answer of one invocation, waited for by the reading loop.
class LineResponder final : public platform::Responder {
 public:
  void resolve(std::string json_text) override {
    // Answer text that does not parse is written as a null value, still with "ok" true.
    auto value = parse_json(json_text);
    settle(Json{{"ok", true}, {"value", value ? *value : Json(nullptr)}});
  }
  void reject(std::string error_text) override { settle(Json{{"ok", false}, {"error", std::move(error_text)}}); }
  // There is no page to send progress to, so a command that requires a channel fails with its
  // argument error.
  std::shared_ptr<platform::ProgressChannel> channel(std::uint64_t) override { return nullptr; }

  Json wait() {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so an answer that a worker gave before this call is
    // not missed.
    answered_.wait(lock, [this] { return answer_.has_value(); });
    return *answer_;
  }

 private:
  void settle(Json answer) {
    std::lock_guard lock(mutex_);
    // The first answer stands; a later one is dropped.
    if (!answer_) answer_ = std::move(answer);
    answered_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<Json> answer_;
};

Json run_line(CommandRouter& router, const std::string& line) {
  auto args = parse_json(line);
  if (!args || !args->is_object()) return Json{{"ok", false}, {"error", "invalid_input: one JSON object per line"}};
  // Shared with the invocation, because the command runs in a worker task that holds its own
  // reference while this thread waits.
  auto responder = std::make_shared<LineResponder>();
  // An unknown command would never settle the responder, so waiting for it would block for ever.
  if (!router(platform::Invocation{"local_command", std::move(*args), responder, {}})) {
    return Json{{"ok", false}, {"error", "unknown command"}};
  }
  return responder->wait();
}

}  // namespace

std::optional<int> run_command_line_mode(int argc, char** argv, CommandRouter& router) {
  bool asked = false;
  for (int i = 1; i < argc; ++i) asked = asked || std::strcmp(argv[i], kSwitch) == 0;
  if (!asked) return std::nullopt;
  // The next line is read only after the answer to this one, so answers keep the order of the
  // input; empty lines get none.
  for (std::string line; std::getline(std::cin, line);) {
    if (line.empty()) continue;
    // std::endl flushes, so a test reading through a pipe sees each answer at once.
    const auto answer = to_compact_json(run_line(router, line));
    std::cout << (answer ? *answer : R"({"ok":false,"error":"unserializable answer"})") << std::endl;
  }
  return 0;
}

}  // namespace tavro::shell

// `test_progress` {count, progress}: sends `count` messages {"index": i} on the
// channel, then answers {"sent": count}. Lets the channel be tested end to end.
// `test_slow_writes` {stepDelayMs}: every named step of the change engine's
// writes (apply, restore) waits that long first, so that a test can close the
// window while one runs; 0 takes the delay away. Answers null.
#include <chrono>
#include <thread>

#include "engine/change_engine.h"
#include "shell/build_commands.h"
#include "shell/command_args.h"

namespace tavro::shell {
namespace {

CommandAnswer test_progress(const platform::Invocation& invocation) {
  const CommandArgs args("test_progress", invocation);
  TAVRO_ASSIGN(const Json count, args.required_value("count"));
  TAVRO_ASSIGN(auto channel, args.required_channel("progress"));
  if (!count.is_number_unsigned() || count.get<std::uint64_t>() > 100000) {
    return fail(argument_error("test_progress", "count", "expected a count up to 100000"));
  }
  const auto n = count.get<std::uint64_t>();
  for (std::uint64_t i = 0; i < n; ++i) channel->send(Json{{"index", i}}.dump());
  return Json{{"sent", n}}.dump();
}

CommandAnswer test_slow_writes(const platform::Invocation& invocation) {
  const CommandArgs args("test_slow_writes", invocation);
  TAVRO_ASSIGN(const Json delay, args.required_value("stepDelayMs"));
  if (!delay.is_number_unsigned() || delay.get<std::uint64_t>() > 10000) {
    return fail(argument_error("test_slow_writes", "stepDelayMs", "expected milliseconds up to 10000"));
  }
  const std::chrono::milliseconds step_delay(delay.get<std::uint64_t>());
  engine::ApplySeams& seams = engine::process_change_engine().seams;
  seams.at_step = nullptr;
  if (step_delay.count() > 0) {
    seams.at_step = [step_delay](std::string_view) -> Status {
      std::this_thread::sleep_for(step_delay);
      return {};
    };
  }
  return std::string("null");
}

}  // namespace

void add_build_commands(std::map<std::string, CommandHandler, std::less<>>& commands) {
  commands.emplace("test_progress", &test_progress);
  commands.emplace("test_slow_writes", &test_slow_writes);
}

}  // namespace tavro::shell

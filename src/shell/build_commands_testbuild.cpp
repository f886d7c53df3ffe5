// `test_progress` {count, progress}: sends `count` messages {"index": i} on the
// channel, then answers {"sent": count}. Lets the channel be tested end to end.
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

}  // namespace

void add_build_commands(std::map<std::string, CommandHandler, std::less<>>& commands) {
  commands.emplace("test_progress", &test_progress);
}

}  // namespace tavro::shell

#include "shell/update_commands.h"

#include "shell/command_args.h"

namespace tavro::shell {
namespace {

// The release document cannot be fetched in this build, which the page reads as
// the update service being out of reach.
CommandAnswer update_unreachable() { return fail(std::string("updateNetwork")); }

}  // namespace

CommandAnswer app_update_check(const ShellServices&, const platform::Invocation&) { return update_unreachable(); }

CommandAnswer app_update_download(const ShellServices&, const platform::Invocation& invocation) {
  const CommandArgs args("app_update_download", invocation);
  TAVRO_TRY(args.required_string("version"));
  TAVRO_TRY(args.required_channel("progress"));
  return update_unreachable();
}

CommandAnswer app_update_install(const ShellServices&, const platform::Invocation& invocation) {
  const CommandArgs args("app_update_install", invocation);
  TAVRO_TRY(args.required_string("version"));
  return update_unreachable();
}

CommandAnswer app_update_manual(const ShellServices&, const platform::Invocation& invocation) {
  const CommandArgs args("app_update_manual", invocation);
  TAVRO_TRY(args.required_string("version"));
  return update_unreachable();
}

}  // namespace tavro::shell

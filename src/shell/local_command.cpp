#include "shell/local_command.h"

#include <exception>

#include "platform/known_folders.h"
#include "shell/command_args.h"
#include "shell/latest_version_fetch.h"
#include "shell/home_fill.h"

namespace tavro::shell {

Result<Json> local_command_blocking_task(const ShellServices& services, const std::string& operation,
                                         const Json& payload, const std::filesystem::path& data_dir,
                                         ActivityGate::Permit permit) {
  // The permit is returned however the job ends, before its answer travels on.
  struct ReleaseOnExit {
    ActivityGate::Permit& permit;
    ~ReleaseOnExit() { permit.release(); }
  } release{permit};
  if (operation == "connection_preview" && services.check_agent_installed) {
    TAVRO_TRY(services.check_agent_installed(payload));
  }
  return services.dispatch_local(operation, payload, data_dir);
}

CommandAnswer local_command(const ShellServices& services, const platform::Invocation& invocation) {
  const CommandArgs args("local_command", invocation);
  TAVRO_ASSIGN(const std::string operation, args.required_string("operation"));
  TAVRO_ASSIGN(Json payload, args.required_value("payload"));

  if (operation == "agent_latest_version") return answer_json(fetch_agent_latest_version(services.catalogues, payload));

  TAVRO_ASSIGN(const std::filesystem::path data_dir, services.data_dir());
  const UserHomeResolver user_home = services.user_home ? services.user_home : UserHomeResolver(&platform::profile_dir);
  TAVRO_TRY(fill_agent_home(payload, user_home));

  auto updates = services.registry->get<Updates>();
  if (!updates) return fail(state_not_managed_error("local_command", "updates"));
  ActivityGate::Permit permit = updates->activity_gate->read();

  auto job = services.blocking->submit(
      [&services, operation, payload = std::move(payload), data_dir, permit = std::move(permit)]() mutable {
        return local_command_blocking_task(services, operation, payload, data_dir, std::move(permit));
      });
  try {
    return answer_json(job.get());
  } catch (const std::exception& e) {
    return fail(std::string("blocking job failed: ") + e.what());
  } catch (...) {
    return fail(std::string("blocking job failed"));
  }
}

}  // namespace tavro::shell

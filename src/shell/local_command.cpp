#include "shell/local_command.h"

#include <exception>

#include "agents/local_dispatcher.h"
#include "platform/known_folders.h"
#include "shell/command_args.h"
#include "shell/home_fill.h"
#include "shell/latest_version_fetch.h"

namespace tavro::shell {

Result<Json> local_command_blocking_task(const ShellServices& services, const std::string& operation,
                                         const agents::LocalRequest& request, const std::filesystem::path& data_dir,
                                         ActivityGate::Permit permit) {
  // The permit is returned however the job ends, before its answer travels on.
  struct ReleaseOnExit {
    ActivityGate::Permit& permit;
    ~ReleaseOnExit() { permit.release(); }
  } release{permit};
  if (agents::local_operation_run(operation) == agents::LocalOperationRun::BlockingAfterInstallationCheck &&
      services.check_agent_installed) {
    TAVRO_TRY(services.check_agent_installed(request));
  }
  return services.dispatch_local(operation, request, data_dir);
}

CommandAnswer local_command(const ShellServices& services, const platform::Invocation& invocation) {
  const CommandArgs args("local_command", invocation);
  TAVRO_ASSIGN(const std::string operation, args.required_string("operation"));
  TAVRO_ASSIGN(Json payload, args.required_value("payload"));

  if (agents::local_operation_run(operation) == agents::LocalOperationRun::CatalogueLookup) {
    return answer_json(fetch_agent_latest_version(services.catalogues, payload));
  }

  TAVRO_ASSIGN(const std::filesystem::path data_dir, services.data_dir());
  const UserHomeResolver user_home = services.user_home ? services.user_home : UserHomeResolver(&platform::profile_dir);
  TAVRO_ASSIGN(agents::LocalRequest request, request_with_home(std::move(payload), user_home));

  auto updates = services.registry->get<Updates>();
  if (!updates) return fail(state_not_managed_error("local_command", "updates"));
  ActivityGate::Permit permit = updates->activity_gate->read();

  auto job = services.blocking->submit(
      [&services, operation, request = std::move(request), data_dir, permit = std::move(permit)]() mutable {
        return local_command_blocking_task(services, operation, request, data_dir, std::move(permit));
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

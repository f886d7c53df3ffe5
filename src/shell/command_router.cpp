/*
 * Turns a page call into one answer: the name picks a handler, the handler decodes its arguments
 * and calls the gateway, update, website or local code, and deliver settles the responder with the
 * result. The built-in handlers use the router's own services by reference, so the router must
 * outlive the tasks it has spawned. The gateway is looked up in the registry at each call, and a
 * command that needs it fails by name when there is none.
 */
#include "shell/command_router.h"

#include "gateway/gateway_commands.h"
#include "shell/build_commands.h"
#include "shell/command_args.h"
#include "shell/local_command.h"
#include "shell/update_commands.h"
#include "shell/website.h"

namespace tavro::shell {
namespace {

CommandAnswer open_website(const ShellServices& services, const platform::Invocation& invocation) {
  const CommandArgs args("open_website", invocation);
  TAVRO_ASSIGN(const std::optional<std::string> destination, args.optional_string("destination"));
  // The qualified name reaches the website function; ordinary unqualified lookup would stop at the
  // function of the same name here.
  TAVRO_TRY(shell::open_website(*services.opener, services.site_origin, services.alliance_path, destination));
  return answer_null();
}

// The dialog runs as a blocking job; a picker that fails answers null like a cancelled one.
CommandAnswer select_directory(const ShellServices& services, const platform::Invocation&) {
  // The worker waits in get() until the dialog is done, which also keeps the captured reference
  // valid for the job. An exception that get() passes on ends in the catch below.
  auto job = services.blocking->submit([&services] { return select_directory_task(*services.folder_picker); });
  try {
    auto chosen = job.get();
    return chosen ? answer_json(Result<Json>(Json(*chosen))) : answer_null();
  } catch (...) {
    return answer_null();
  }
}

std::shared_ptr<gateway::Gateway> managed_gateway(const ShellServices& services) {
  return services.registry->get<gateway::Gateway>();
}

CommandAnswer gateway_request(const ShellServices& services, const platform::Invocation& invocation) {
  const CommandArgs args("gateway_request", invocation);
  // Arguments are decoded before the gateway is looked up, so a call with a bad argument gets the
  // argument error even when no gateway is registered.
  TAVRO_ASSIGN(const std::string operation, args.required_string("operation"));
  TAVRO_ASSIGN(const Json payload, args.required_value("payload"));
  TAVRO_ASSIGN(const std::optional<std::string> model_key, args.optional_string("modelKey"));
  auto state = managed_gateway(services);
  if (!state) return fail(state_not_managed_error("gateway_request", "gateway"));
  return answer_json(gateway::gateway_request(*state, operation, payload, model_key));
}

CommandAnswer session_restore(const ShellServices& services, const platform::Invocation&) {
  auto state = managed_gateway(services);
  if (!state) return fail(state_not_managed_error("session_restore", "gateway"));
  return answer_json(gateway::session_restore(*state));
}

CommandAnswer create_ticket_with_attachments(const ShellServices& services, const platform::Invocation& invocation) {
  auto state = managed_gateway(services);
  if (!state) return fail(state_not_managed_error("create_ticket_with_attachments", "gateway"));
  gateway::TicketUpload upload;
  // The boundary is looked at before the body: a JSON body with a boundary is
  // told apart from a call without one.
  upload.headers = invocation.headers;
  // The page may send either raw bytes or JSON; both are handed on, and judging them is left to
  // the ticket code.
  if (const auto* raw = std::get_if<platform::RawRequest>(&invocation.args)) {
    upload.body = raw->body;
  } else {
    // A JSON value holds no document; the ticket code says so.
    upload.body = std::get<Json>(invocation.args);
  }
  return answer_json(gateway::create_ticket_with_attachments(*state, upload));
}

}  // namespace

// This list is kept by hand apart from the map filled in the constructor: a new command belongs in
// both. It includes `open_website`, which is not in the map, and leaves out what
// add_build_commands adds.
const std::vector<std::string>& CommandRouter::command_names() {
  static const std::vector<std::string> names = {"open_website",        "local_command",
                                                 "gateway_request",     "session_restore",
                                                 "select_directory",    "app_update_check",
                                                 "app_update_download", "app_update_install",
                                                 "app_update_manual",   "create_ticket_with_attachments"};
  return names;
}

CommandRouter::CommandRouter(ShellServices services) : services_(std::move(services)) {
  // Wraps a function taking the services and the invocation into a handler taking the invocation
  // alone. It captures `this`, so a handler copied along with the router would still point at the
  // old one; the router cannot be copied.
  auto bind = [this](CommandAnswer (*command)(const ShellServices&, const platform::Invocation&)) {
    return [this, command](const platform::Invocation& invocation) { return command(services_, invocation); };
  };
  async_commands_.emplace("local_command", bind(&local_command));
  async_commands_.emplace("gateway_request", bind(&gateway_request));
  async_commands_.emplace("session_restore", bind(&session_restore));
  async_commands_.emplace("select_directory", bind(&select_directory));
  async_commands_.emplace("app_update_check", bind(&app_update_check));
  async_commands_.emplace("app_update_download", bind(&app_update_download));
  async_commands_.emplace("app_update_install", bind(&app_update_install));
  async_commands_.emplace("app_update_manual", bind(&app_update_manual));
  async_commands_.emplace("create_ticket_with_attachments", bind(&create_ticket_with_attachments));
  // Called last on the same map: an addition made with emplace under a name already bound leaves
  // the built-in handler in place.
  add_build_commands(async_commands_);
}

void CommandRouter::deliver(const platform::Invocation& invocation, CommandAnswer answer) {
  if (answer) {
    invocation.responder->resolve(std::move(answer).value());
  } else {
    invocation.responder->reject(std::move(answer).error());
  }
}

// Taken by value because the task outlives this call. True says that the command was accepted, not
// that it succeeded: its answer may still be on the way.
bool CommandRouter::operator()(platform::Invocation invocation) {
  if (invocation.command == "open_website") {
    deliver(invocation, open_website(services_, invocation));
    return true;
  }
  auto it = async_commands_.find(invocation.command);
  if (it == async_commands_.end()) return false;
  // The handler is copied and the invocation moved into the task, so nothing here may read the
  // invocation afterwards. The responder travels inside it.
  services_.workers->spawn(
      [handler = it->second, invocation = std::move(invocation)] { deliver(invocation, handler(invocation)); });
  return true;
}

}  // namespace tavro::shell

/*
 * Makes a key pair and signatures by running the minisign program on files in a temporary
 * directory owned by the object. The constructor writes the pair; each signing call writes the
 * data, runs the program and reads back the signature file. Signing calls on one object share
 * those file names, so they must not overlap.
 */
#include "fakes/minisign_keys.h"

#include <stdexcept>

#include "platform/base64.h"
#include "platform/command_runner.h"

namespace tavro::testing {
namespace {

std::filesystem::path minisign_program() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::filesystem::path candidate = std::filesystem::path(dir) / "minisign";
    if (std::filesystem::exists(candidate)) return candidate;
  }
  throw std::runtime_error("minisign is not installed");
}

void run_minisign(std::vector<std::string> arguments) {
  platform::ProcessCommand command;
  command.program = minisign_program();
  command.arguments = std::move(arguments);
  const platform::RunLimits limits{std::chrono::seconds(20), std::chrono::milliseconds(200), 65'536};
  auto run = platform::run_command_with_timeout(std::move(command), limits);
  if (!run) throw std::runtime_error("minisign failed: " + std::string(platform::outcome_code(run.error())));
}

}  // namespace

MinisignKeys::MinisignKeys() {
  // -W makes a key without a password, so neither this call nor signing waits for input.
  run_minisign({"-G", "-W", "-f", "-p", (dir_ / "key.pub").string(), "-s", (dir_ / "key.sec").string()});
}

std::string MinisignKeys::public_key_file() const { return read_file(dir_ / "key.pub"); }

// Encodes the whole file, comment line included, not the key line alone.
std::string MinisignKeys::public_key_setting() const { return platform::encode_base64(public_key_file()); }

std::string MinisignKeys::sign(std::string_view data, const std::string& trusted_comment, bool legacy) const {
  const auto file = dir_ / "data";
  const auto signature = dir_ / "data.minisig";
  write_file(file, data);
  // An old signature is removed so that it cannot be read back as the new one.
  std::filesystem::remove(signature);
  std::vector<std::string> arguments = {
      "-S", "-s", (dir_ / "key.sec").string(), "-m", file.string(), "-x", signature.string(), "-t", trusted_comment};
  if (legacy) arguments.push_back("-l");
  run_minisign(std::move(arguments));
  return read_file(signature);
}

std::string MinisignKeys::sign_base64(std::string_view data, const std::string& trusted_comment, bool legacy) const {
  return platform::encode_base64(sign(data, trusted_comment, legacy));
}

}  // namespace tavro::testing

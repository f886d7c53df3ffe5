/*
 * Ends the running process or replaces it with a program started anew. Both ways flush the C++ and
 * C streams first, since neither _Exit nor a successful execv writes out buffered text.
 */
#include "platform/program_exit.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace tavro::platform {

void end_process(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

std::filesystem::path running_executable() {
  std::error_code error;
  // The error_code form does not throw for a failed lookup; the result is then an empty path,
  // which restart_program refuses.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

Status restart_program(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
  if (executable.empty() || arguments.empty()) return fail(std::string("cannot restart: no program to start"));
  std::vector<char*> argv;
  // The pointers borrow from `arguments`, whose first entry becomes the new program's argv[0].
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // The path, not /proc/self/exe: that would start the replaced file again.
  ::execv(executable.c_str(), argv.data());
  // Reached only when execv failed, as on success it does not return.
  return fail(std::string("cannot restart: ") + std::strerror(errno));
}

}  // namespace tavro::platform

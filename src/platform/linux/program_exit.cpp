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

Status restart_program(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return fail(std::string("cannot restart: no program name"));
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // The running executable itself, wherever it was started from.
  ::execv("/proc/self/exe", argv.data());
  return fail(std::string("cannot restart: ") + std::strerror(errno));
}

}  // namespace tavro::platform

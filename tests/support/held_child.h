// A child process that holds something (a lock, an open file) until the test
// drops it: it runs a shell script that prints one line when it holds it, and
// the constructor blocks until that line came.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tavro::testing {

class HeldChild {
 public:
  // Runs `program` with `arguments` (the program's path is used as it is) and
  // waits for its first line on standard output. Throws when the child ends first.
  HeldChild(const std::filesystem::path& program, const std::vector<std::string>& arguments);
  // Runs `/bin/sh -c script sh args...`.
  static HeldChild shell(const std::string& script, const std::vector<std::string>& args = {});
  ~HeldChild();  // kills the child's process group and waits for the child
  HeldChild(HeldChild&& other) noexcept;
  HeldChild& operator=(HeldChild&&) = delete;
  HeldChild(const HeldChild&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& first_line() const { return first_line_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string first_line_;
};

}  // namespace tavro::testing

// Named points between the write steps of an apply (the backup's copies, every
// manifest write, each target's replace, each database's transaction), where a
// test stops or fails the apply to prove that it can be rolled back, or
// restored after a crash, from any of them. The running program sets none.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tavro::engine {

struct ApplySeams {
  // Called with the step's name just before (or after) the step it names; an
  // error is answered as that step's own failure, as it is.
  std::function<Status(std::string_view step)> at_step;
};

inline Status reach_step(const ApplySeams& seams, std::string_view step) {
  if (!seams.at_step) return {};
  return seams.at_step(step);
}

// "<what> <n>: <step>", the name of a step of one numbered target.
inline std::string step_name(std::string_view what, std::size_t n, std::string_view step) {
  std::string name(what);
  name.append(" ").append(std::to_string(n)).append(": ").append(step);
  return name;
}

}  // namespace tavro::engine

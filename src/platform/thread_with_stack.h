// Running one function on a new thread with a stack of a chosen size, and waiting
// for it.
#pragma once

#include <cstddef>
#include <functional>

namespace tavro::platform {

// False when the thread could not be started; otherwise returns after `work` ended.
bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace tavro::platform

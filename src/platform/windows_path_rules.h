// Path rules of Windows as pure functions, so that the Windows build has no
// untested rule; the Linux build compiles and tests them too.
#pragma once

#include <string_view>

namespace tavro::platform {

// Absolute on Windows: a verbatim (\\?\) or device (\\.\) prefix, a UNC prefix
// (\\server\share), or a drive letter and colon followed by a separator. "C:x",
// "\x" (a root without a drive), relative paths and the empty text are not.
bool is_windows_absolute_path(std::string_view path);

}  // namespace tavro::platform

// The native folder picker.
#pragma once

#include <optional>
#include <string>

namespace tavro::platform {

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // Shows the picker with its defaults and waits for the user; the chosen folder's
  // path, or nothing when the user cancels or no picker can be shown. Called from a
  // blocking job, never from the main thread.
  virtual std::optional<std::string> pick_folder() = 0;
};

FolderPicker& system_folder_picker();

}  // namespace tavro::platform

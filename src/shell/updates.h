// The managed update state, created first at start-up and kept for the life of
// the process: the activity gate shared by local operations and the update
// install, and the pending download.
#pragma once

#include <memory>

#include "shell/activity_gate.h"
#include "shell/pending_download.h"

namespace tavro::shell {

struct Updates {
  // Held through a shared handle so a read permit can move into a blocking job
  // and outlive the command that took it.
  std::shared_ptr<ActivityGate> activity_gate = ActivityGate::create();
  std::shared_ptr<PendingDownload> pending_download = std::make_shared<PendingDownload>();
};

}  // namespace tavro::shell

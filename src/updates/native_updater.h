#pragma once

#include "updates/updater_port.h"
#include "updates/updater_service.h"

#include <memory>

namespace mondrivak {

// The updater port over the updater service: a check with the 30,000 ms limit, and the install
// of the update it found, with progress counted from the service's events.
std::unique_ptr<UpdaterPort> nativeUpdater(UpdaterService& service);

} // namespace mondrivak

#pragma once

#include "platform/wow_registry_names.h"

#include <QStringList>

namespace mondrivak::platform {

// The game folders that the registry names, then the fixed default folder, in scan order,
// duplicates kept, as paths of this system; on Linux, those of each Wine prefix of the user in
// turn. Never fails: whatever cannot be read is passed over. Blocking: call it off the event loop.
QStringList registryWowRoots();

} // namespace mondrivak::platform

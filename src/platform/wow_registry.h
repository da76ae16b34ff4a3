#pragma once

#include "platform/wow_registry_names.h"

#include <QStringList>

namespace mondrivak::platform {

// The game folders that the registry names, then the fixed default folder, in scan order,
// duplicates kept, as paths of this system. Never fails: whatever cannot be read is passed over.
QStringList registryWowRoots();

} // namespace mondrivak::platform

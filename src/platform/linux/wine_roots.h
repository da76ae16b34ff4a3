#pragma once

#include "platform/linux/wine_registry.h"

namespace mondrivak::platform {

// The game roots of a Wine prefix's registry, scanned as the Windows registry would be, each
// path mapped into the prefix, then the fixed default folder mapped the same way.
QStringList wineWowRoots(const WineRegistry& registry, const QString& prefix);

} // namespace mondrivak::platform

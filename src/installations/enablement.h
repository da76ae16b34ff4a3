#pragma once

#include "addon_data/addon_layout.h"
#include "foundation/value.h"

#include <QString>

namespace mondrivak {

// Whether the program manages the addon in one installation.
enum class Enablement {
    On,         // installs and updates it
    OffDefault, // the player never chose and the flavour is off by default: left alone
    OffUser,    // the player switched it off: the addon and feed folders are removed
};

// "on", "off-default" or "off-user".
QString enablementText(Enablement enablement);

// The player's choice for the installation in `addonOverrides` (keyed by the lower-cased path,
// true for on), or else the flavour's default.
Enablement enablementOf(const Installation& installation, const Record& addonOverrides);

} // namespace mondrivak

#pragma once

#include <string>
#include <vector>

namespace mondrivak::platform {

// The game folders that HKEY_LOCAL_MACHINE names, in scan order and unchanged (the marked
// uninstall entries of the 32-bit key, then of the 64-bit key, then the legacy install path),
// followed by the fixed default folder. Never fails: whatever cannot be read is passed over.
std::vector<std::wstring> scanWowRoots();

} // namespace mondrivak::platform

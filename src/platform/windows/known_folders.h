#pragma once

#include <guiddef.h>
#include <string>

namespace mondrivak::platform {

// The user's roaming application data folder (where the program's data follows the user).
std::wstring roamingDataFolder();
// The user's local application data folder.
std::wstring localDataFolder();
// A known folder by its id, as the system gives it, never created. A folder the system cannot give
// throws SystemError: the program's data has no other place.
std::wstring knownFolder(const GUID& id, const std::wstring& name);

} // namespace mondrivak::platform

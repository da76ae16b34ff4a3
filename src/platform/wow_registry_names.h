#pragma once

#include <array>
#include <string_view>

namespace mondrivak::platform {

// Where the game's installer records its folders, under HKEY_LOCAL_MACHINE, as UTF-16 for both
// the Windows registry and the Wine registry files. The 32-bit programs' uninstall entries come
// first.
inline constexpr std::array<std::u16string_view, 2> wowUninstallKeys = {
    u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
};
inline constexpr std::u16string_view wowUninstallMarker = u"--uid=wow";
inline constexpr std::u16string_view wowUninstallStringValue = u"UninstallString";
inline constexpr std::u16string_view wowInstallLocationValue = u"InstallLocation";
inline constexpr std::u16string_view wowLegacyKey =
    u"SOFTWARE\\WOW6432Node\\Blizzard Entertainment\\World of Warcraft";
inline constexpr std::u16string_view wowLegacyValue = u"InstallPath";
inline constexpr std::u16string_view wowDefaultRoot = u"C:\\Program Files (x86)\\World of Warcraft";

} // namespace mondrivak::platform

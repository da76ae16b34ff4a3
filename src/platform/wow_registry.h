#pragma once

#include <QString>
#include <QStringList>

namespace mondrivak::platform {

// Where the game's installer records its folders, under HKEY_LOCAL_MACHINE. The 32-bit
// programs' uninstall entries come first.
inline const QStringList wowUninstallKeys = {
    QStringLiteral("SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
};
inline const QString wowUninstallMarker = QStringLiteral("--uid=wow");
inline const QString wowUninstallStringValue = QStringLiteral("UninstallString");
inline const QString wowInstallLocationValue = QStringLiteral("InstallLocation");
inline const QString wowLegacyKey =
    QStringLiteral("SOFTWARE\\WOW6432Node\\Blizzard Entertainment\\World of Warcraft");
inline const QString wowLegacyValue = QStringLiteral("InstallPath");
inline const QString wowDefaultRoot = QStringLiteral("C:\\Program Files (x86)\\World of Warcraft");

// The game folders that the registry names, then the fixed default folder, in scan order,
// duplicates kept, as paths of this system; on Linux, those of each Wine prefix of the user in
// turn. Never fails: whatever cannot be read is passed over. Blocking: call it off the event loop.
QStringList registryWowRoots();

} // namespace mondrivak::platform

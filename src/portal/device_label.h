#pragma once

#include <QDateTime>
#include <QString>

namespace mondrivak {

// "windows", "macos" or "linux": the system this program was built for.
QString buildOsKind();

// "<system> · dd/MM/yyyy" in local time: "macos" gives "macOS", "windows" gives "Windows",
// anything else "Linux".
QString formatDeviceLabel(QStringView os, const QDateTime& date);
// The same for the system this program was built for.
QString formatDeviceLabel(const QDateTime& date);

} // namespace mondrivak

/*
 * Builds a device label from a date and a system name, passed in or fixed at compile time.
 */
#include "portal/device_label.h"

namespace mondrivak {

QString buildOsKind() {
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

QString formatDeviceLabel(QStringView os, const QDateTime& date) {
    QString system = QStringLiteral("Linux");
    if (os == u"macos")
        system = QStringLiteral("macOS");
    else if (os == u"windows")
        system = QStringLiteral("Windows");
    // Converting to local time can change the day: 23:30 UTC on 1 March is 02/03 at UTC+1.
    return system + QStringLiteral(" \u00B7 ") +
           date.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

QString formatDeviceLabel(const QDateTime& date) {
    return formatDeviceLabel(buildOsKind(), date);
}

} // namespace mondrivak

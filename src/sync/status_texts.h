#pragma once

#include "sync/app_state.h"

#include <QString>

namespace mondrivak {

// The colour of the status dot.
namespace statusTone {
inline const QString ok = QStringLiteral("ok");
inline const QString busy = QStringLiteral("busy");
inline const QString alert = QStringLiteral("alert");
inline const QString idle = QStringLiteral("idle");
} // namespace statusTone

// The window's status line.
struct HeaderStatus {
    QString tone; // a statusTone
    QString text;

    friend bool operator==(const HeaderStatus&, const HeaderStatus&) = default;
};

// Times are milliseconds since the epoch; dates and times are local, in Italian, whatever the
// system's locale.
QString formatAgo(qint64 at, qint64 now);
QString formatIn(qint64 at, qint64 now);
HeaderStatus headerStatus(const AppState& state, qint64 now);
// Depends on the state alone, so it needs no timer of its own.
QString trayTooltip(const AppState& state);

} // namespace mondrivak

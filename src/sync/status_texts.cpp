/*
 * Words the application's state for the header and the tray, and times relative to now. Times are
 * milliseconds since the epoch and the caller passes in the present, so no function here reads the
 * clock. Header and tooltip share one status function, which keeps their wording alike; the
 * tooltip leaves out whatever depends on the present.
 */
#include "sync/status_texts.h"

#include "sync/texts.h"

#include <QDateTime>

namespace mondrivak {

namespace {

QDateTime localTime(qint64 at) {
    return QDateTime::fromMSecsSinceEpoch(at, Qt::LocalTime);
}

// Division rounded towards minus infinity, also for negative numerators.
qint64 floorDiv(qint64 a, qint64 b) {
    // C++ division cuts towards zero: -30000 / 60000 gives 0 with a remainder, and the differing
    // signs then take it down to -1.
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

qint64 ceilDiv(qint64 a, qint64 b) {
    // Rounds up by rounding the negated value down: 61 by 60 becomes -floorDiv(-61, 60), which is
    // 2.
    return -floorDiv(-a, b);
}

// "09:05": two-digit hour on the 24-hour clock and two-digit minute.
QString clockTime(const QTime& time) {
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatAgo(qint64 at, qint64 now) {
    // A time in the future gives negative minutes and so reads as now, as does anything under
    // 60000 ms.
    const qint64 minutes = floorDiv(now - at, 60000);
    if (minutes < 1)
        return syncTexts::now;
    if (minutes < 60)
        return syncTexts::minutesAgo(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return syncTexts::hoursAgo(hours);
    // From 24 hours on the local date is shown, without a year. QDate counts months from 1, the
    // names from 0.
    const QDate date = localTime(at).date();
    return QString::number(date.day()) + u' ' + syncTexts::monthNames[date.month() - 1];
}

QString formatIn(qint64 at, qint64 now) {
    // A moment already past counts as 0 seconds. Rounding up twice never promises too early: 59001
    // ms become 60 seconds, shown as 1 minute, and 61000 ms become 2 minutes.
    const qint64 seconds = qMax<qint64>(ceilDiv(at - now, 1000), 0);
    if (seconds < 60)
        return syncTexts::inSeconds(seconds);
    return syncTexts::inMinutes(ceilDiv(seconds, 60));
}

namespace {

// The status line; the tooltip asks for it without the retry countdown.
HeaderStatus statusLine(const AppState& state, qint64 now, bool withRetry) {
    // The order of the checks is the precedence: a pending link code hides a running sync, and
    // both hide the status of the last round.
    if (state.userCode && !state.userCode->isEmpty())
        return {statusTone::busy, syncTexts::statusLinkPending};
    if (state.syncing)
        return {statusTone::busy, syncTexts::statusSyncing};
    switch (state.status) {
    case SyncStatus::Starting:
        return {statusTone::busy, syncTexts::statusStarting};
    case SyncStatus::Unlinked:
        return {statusTone::idle, syncTexts::statusUnlinked};
    case SyncStatus::Ok:
        if (state.lastSyncAt)
            return {statusTone::ok,
                    syncTexts::statusUpdatedPrefix + formatAgo(*state.lastSyncAt, now)};
        return {statusTone::ok, syncTexts::statusLinked};
    case SyncStatus::Network:
        if (state.retryAt && withRetry)
            return {statusTone::busy, syncTexts::statusNetwork + syncTexts::statusRetryPrefix +
                                          formatIn(*state.retryAt, now)};
        return {statusTone::busy, syncTexts::statusNetwork};
    case SyncStatus::RateLimited:
        return {statusTone::busy, syncTexts::statusRateLimited};
    case SyncStatus::Revoked:
        return {statusTone::alert, syncTexts::statusRevoked};
    case SyncStatus::Forbidden:
        return {statusTone::alert, syncTexts::statusForbidden};
    case SyncStatus::Outdated:
        return {statusTone::alert, syncTexts::statusOutdated};
    }
    return {statusTone::busy, syncTexts::statusStarting};
}

} // namespace

HeaderStatus headerStatus(const AppState& state, qint64 now) {
    return statusLine(state, now, true);
}

QString trayTooltip(const AppState& state) {
    const bool linkPending = state.userCode && !state.userCode->isEmpty();
    // Shows a clock time, which stays right while the tooltip stands, unlike an age.
    if (!linkPending && !state.syncing && state.status == SyncStatus::Ok && state.lastSyncAt)
        return syncTexts::tooltipUpdatedAt + clockTime(localTime(*state.lastSyncAt).time());
    // The 0 passed as the present is never used: Ok with a sync time is either answered above or
    // hidden by a pending link or running sync, and the countdown is switched off.
    return syncTexts::tooltipPrefix + statusLine(state, 0, false).text;
}

} // namespace mondrivak

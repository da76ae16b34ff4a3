#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <functional>

namespace mondrivak::test {

// How long a test waits for what real input and output, another thread or another process should
// bring: long enough for a loaded machine of two cores, or a sanitizer build, where starting a
// process can take many seconds. A wait ends as soon as its condition holds, so the bound costs
// nothing while things work.
inline constexpr int eventTimeoutMs = 60000;

// Runs the thread's events until `done` holds or the time is up, and gives whether it holds. The
// condition is asked again after each event, and at least every 50 ms for what comes without one
// (a file, another process).
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = eventTimeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace mondrivak::test

/*
 * Implements the clock with system time and one self-deleting single-shot QTimer per call.
 */
#include "foundation/clock.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

namespace mondrivak {

qint64 SystemClock::now() const {
    return QDateTime::currentMSecsSinceEpoch();
}

Clock::Cancel SystemClock::setTimer(Action action, qint64 ms) {
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // deleteLater() only schedules the deletion, so the timer and this lambda outlive the action.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        timer->deleteLater();
        action();
    });
    timer->start(std::chrono::milliseconds(qMax<qint64>(ms, 0)));
    // The QPointer turns null once the timer is deleted, which makes a late cancel do nothing.
    return [guard = QPointer<QTimer>(timer)] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    };
}

} // namespace mondrivak

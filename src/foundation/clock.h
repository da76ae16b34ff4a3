#pragma once

#include <QtGlobal>
#include <functional>

namespace mondrivak {

// All timing goes through a Clock so that tests can drive virtual time by hand.
class Clock {
public:
    using Action = std::function<void()>;
    // Cancelling guarantees that the action never runs; cancelling twice or after it ran is
    // harmless.
    using Cancel = std::function<void()>;

    virtual ~Clock() = default;
    // Milliseconds since the epoch.
    virtual qint64 now() const = 0;
    // Runs the action once after at least `ms` milliseconds, on the calling thread's event loop.
    virtual Cancel setTimer(Action action, qint64 ms) = 0;
};

// The system clock with Qt timers.
class SystemClock final : public Clock {
public:
    qint64 now() const override;
    Cancel setTimer(Action action, qint64 ms) override;
};

} // namespace mondrivak

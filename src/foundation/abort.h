#pragma once

#include "foundation/clock.h"

#include <functional>
#include <map>
#include <memory>
#include <qcoro/qcorotask.h>

namespace mondrivak {

// A one-shot flag with listeners: raised once by its owner, never reset.
class AbortSignal {
public:
    using ListenerId = quint64;

    bool isRaised() const { return m_raised; }
    // Notifies every registered listener once, in registration order; later calls do nothing.
    void raise();
    // A listener added after the signal was raised is never called.
    ListenerId addListener(std::function<void()> listener);
    void removeListener(ListenerId id);
    std::size_t listenerCount() const { return m_listeners.size(); }

private:
    bool m_raised = false;
    ListenerId m_next = 0;
    std::map<ListenerId, std::function<void()>> m_listeners;
};

using AbortSignalPtr = std::shared_ptr<AbortSignal>;

// Waits `ms` on the clock: true when the full time passed, false when the signal was raised
// first (or before the call). What happens after the wait has ended changes nothing.
QCoro::Task<bool> abortableSleep(Clock& clock, qint64 ms, AbortSignalPtr signal);

} // namespace mondrivak

/*
 * Keeps the listeners of a one-shot signal and builds on them a sleep that either the clock or the
 * signal ends, whichever comes first.
 */
#include "foundation/abort.h"

#include "foundation/completion.h"

namespace mondrivak {

void AbortSignal::raise() {
    if (m_raised)
        return;
    m_raised = true;
    // The map is emptied before the calls, so a listener may add or remove listeners without
    // disturbing this loop.
    auto listeners = std::move(m_listeners);
    m_listeners.clear();
    for (auto& [id, listener] : listeners)
        listener();
}

AbortSignal::ListenerId AbortSignal::addListener(std::function<void()> listener) {
    const ListenerId id = ++m_next;
    if (!m_raised)
        m_listeners.emplace(id, std::move(listener));
    return id;
}

void AbortSignal::removeListener(ListenerId id) {
    m_listeners.erase(id);
}

QCoro::Task<bool> abortableSleep(Clock& clock, qint64 ms, AbortSignalPtr signal) {
    if (signal->isRaised())
        co_return false;
    Completion<bool> done;
    // Shared because the listener is registered before the timer exists; the cancel function is
    // filled in below.
    auto cancelTimer = std::make_shared<Clock::Cancel>();
    const auto listener = signal->addListener([done, cancelTimer]() mutable {
        (*cancelTimer)();
        done.complete(false);
    });
    *cancelTimer = clock.setTimer(
        [done, signal, listener]() mutable {
            signal->removeListener(listener);
            done.complete(true);
        },
        ms);
    co_return co_await done;
}

} // namespace mondrivak

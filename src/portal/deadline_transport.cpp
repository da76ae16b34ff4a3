/*
 * Bounds an HTTP exchange in time by replacing the request's abort signal with one that either a
 * timer or the caller's own signal can raise. The wrapping send() arms the timer before it passes
 * the request on, and the response it returns takes over the same deadline, so the limit keeps
 * running until the body is read or the response is dropped. A failure is reported as a timeout
 * only if the timer has set its flag; other failures pass through unchanged.
 */
#include "portal/deadline_transport.h"

#include "foundation/error.h"
#include "portal/texts.h"

namespace mondrivak {

namespace {

// One exchange's time limit, combined with the caller's own signal. Disarmed when destroyed.
class Deadline {
public:
    Deadline(std::shared_ptr<Clock> clock, qint64 timeoutMs, AbortSignalPtr outer)
        : m_clock(std::move(clock))
        , m_outer(std::move(outer)) {
        // The callbacks hold shared pointers instead of `this`, so they touch nothing of the
        // Deadline itself.
        auto signal = m_signal;
        auto timedOut = m_timedOut;
        m_cancelTimer = m_clock->setTimer(
            [signal, timedOut] {
                *timedOut = true;
                // The flag is set first, so code that the raise runs or wakes already finds it
                // set.
                signal->raise();
            },
            timeoutMs);
        if (m_outer) {
            m_listener = m_outer->addListener([signal] { signal->raise(); });
            // Covers a caller's signal that was raised before the listener was added.
            if (m_outer->isRaised())
                m_signal->raise();
        }
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline() {
        m_cancelTimer();
        if (m_outer)
            m_outer->removeListener(m_listener);
    }

    const AbortSignalPtr& signal() const { return m_signal; }
    bool timedOut() const { return *m_timedOut; }

private:
    std::shared_ptr<Clock> m_clock;
    AbortSignalPtr m_outer;
    AbortSignal::ListenerId m_listener = 0;
    // Goes to the inner transport in place of the caller's signal, which is never raised from
    // here.
    AbortSignalPtr m_signal = std::make_shared<AbortSignal>();
    std::shared_ptr<bool> m_timedOut = std::make_shared<bool>(false);
    Clock::Cancel m_cancelTimer;
};

class DeadlineResponse final : public HttpResponse {
public:
    DeadlineResponse(std::unique_ptr<HttpResponse> inner, std::shared_ptr<Deadline> deadline)
        : m_inner(std::move(inner))
        , m_deadline(std::move(deadline)) {}

    int status() const override { return m_inner->status(); }

    QCoro::Task<QByteArray> readBody() override {
        QByteArray body;
        try {
            body = co_await m_inner->readBody();
        } catch (...) {
            // The inner transport sees a raised signal for a timeout and a cancel alike; the flag
            // tells them apart.
            if (m_deadline && m_deadline->timedOut())
                throw Error(portalTexts::timedOut());
            throw;
        }
        // Cancels the timer and removes the listener now, not when the response is destroyed.
        m_deadline.reset();
        co_return body;
    }

private:
    std::unique_ptr<HttpResponse> m_inner;
    std::shared_ptr<Deadline> m_deadline;
};

class DeadlineTransport final : public HttpTransport {
public:
    DeadlineTransport(HttpTransportPtr inner, qint64 timeoutMs, std::shared_ptr<Clock> clock)
        : m_inner(std::move(inner))
        , m_timeoutMs(timeoutMs)
        , m_clock(std::move(clock)) {}

    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override {
        auto deadline = std::make_shared<Deadline>(m_clock, m_timeoutMs, request.signal);
        request.signal = deadline->signal();
        // Keeps the inner transport alive across the suspension; nothing after the co_await reads
        // a member.
        const auto inner = m_inner;
        std::unique_ptr<HttpResponse> response;
        try {
            response = co_await inner->send(std::move(request));
        } catch (...) {
            if (deadline->timedOut())
                throw Error(portalTexts::timedOut());
            throw;
        }
        co_return std::make_unique<DeadlineResponse>(std::move(response), std::move(deadline));
    }

private:
    HttpTransportPtr m_inner;
    qint64 m_timeoutMs;
    std::shared_ptr<Clock> m_clock;
};

} // namespace

HttpTransportPtr withDeadline(HttpTransportPtr inner, qint64 timeoutMs,
                              std::shared_ptr<Clock> clock) {
    return std::make_shared<DeadlineTransport>(std::move(inner), timeoutMs, std::move(clock));
}

} // namespace mondrivak

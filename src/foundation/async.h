#pragma once

#include "foundation/clock.h"
#include "foundation/completion.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <variant>
#include <vector>

// Every coroutine here keeps to the rules of CONTRIBUTING.md ("Coroutines"), which step around
// faults of g++ 12 and QCoro 0.8.

namespace mondrivak {

// A first-in-first-out lock for coroutines on one thread: waiters get it in the order in which
// they asked.
class AsyncLock {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncLock* lock)
            : m_lock(lock) {}
        Guard(Guard&& other) noexcept
            : m_lock(std::exchange(other.m_lock, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept {
            std::swap(m_lock, other.m_lock);
            return *this;
        }
        ~Guard() {
            if (m_lock)
                m_lock->release();
        }

    private:
        AsyncLock* m_lock = nullptr;
    };

    QCoro::Task<Guard> lock() {
        if (m_held) {
            Completion<> turn;
            m_waiting.push_back(turn);
            co_await turn; // ownership is handed over by release()
        }
        m_held = true;
        co_return Guard(this);
    }

    bool isHeld() const { return m_held; }

private:
    void release() {
        if (m_waiting.empty()) {
            m_held = false;
            return;
        }
        Completion<> next = m_waiting.front();
        m_waiting.pop_front();
        next.complete();
    }

    bool m_held = false;
    std::deque<Completion<>> m_waiting;
};

namespace detail {

template <typename R>
using WorkerOutcome =
    std::variant<std::exception_ptr, std::conditional_t<std::is_void_v<R>, std::monostate, R>>;

// An object that lives on the calling thread, so that a worker can queue a call back to it.
inline QObject* threadContext() {
    thread_local QObject context;
    return &context;
}

// The work and its outcome, kept in the awaiting coroutine's frame while the coroutine waits.
// The worker fills the outcome and then queues the coroutine's resumption on the thread that
// awaits: one runnable and one queued call, without a future and its watcher.
template <typename Fn> class WorkerCall {
public:
    using Result = std::invoke_result_t<Fn>;

    explicit WorkerCall(Fn fn)
        : m_fn(std::move(fn)) {}
    WorkerCall(const WorkerCall&) = delete;
    WorkerCall& operator=(const WorkerCall&) = delete;

    // What the coroutine awaits; the call stays where it is, in the frame.
    struct Awaiter {
        WorkerCall* call;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting) { call->start(awaiting); }
        Result await_resume() { return call->outcome(); }
    };
    Awaiter wait() { return Awaiter{this}; }

private:
    void start(std::coroutine_handle<> awaiting) {
        QObject* const context = threadContext();
        QThreadPool::globalInstance()->start([this, awaiting, context] {
            run();
            // Nothing of this call is touched after the resumption is queued: the coroutine
            // may go on, and drop its frame, at once.
            QMetaObject::invokeMethod(
                context, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
        });
    }

    Result outcome() {
        if (m_outcome.index() == 0)
            std::rethrow_exception(std::get<0>(m_outcome));
        if constexpr (!std::is_void_v<Result>)
            return std::get<1>(std::move(m_outcome));
    }

    void run() {
        try {
            if constexpr (std::is_void_v<Result>) {
                m_fn();
                m_outcome.template emplace<1>();
            } else {
                m_outcome.template emplace<1>(m_fn());
            }
        } catch (...) {
            m_outcome.template emplace<0>(std::current_exception());
        }
    }

    Fn m_fn;
    WorkerOutcome<Result> m_outcome;
};

// The threads of BoundedCalls, never the global pool's. Never destroyed: a pool waits for its
// threads when it goes, and these may be held in the system for good.
inline QThreadPool& boundedCallsPool() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        // A hung place holds one thread however often it is asked for, so this many are reached
        // only by that many places hung at once; past them, calls wait for a thread and their
        // callers give up on time all the same.
        made->setMaxThreadCount(64);
        return made;
    }();
    return *pool;
}

} // namespace detail

// Blocking calls that may never return (a folder or file on a network mount that stopped
// answering), each run on a thread pool of their own and waited for at most `timeoutMs` of the
// clock: the caller then goes on without an answer, and the thread stays where the system holds
// it. A call still running is waited for again rather than started again for the same key, so a
// hung place holds one thread however often it is asked for. Lives on one thread, whose event
// loop receives the answers; a call that fails fails its waiters.
template <typename T> class BoundedCalls {
public:
    BoundedCalls(Clock& clock, qint64 timeoutMs)
        : m_clock(clock)
        , m_timeoutMs(timeoutMs) {}
    BoundedCalls(const BoundedCalls&) = delete;
    BoundedCalls& operator=(const BoundedCalls&) = delete;

    // The answer of `work`, or nothing when it has not come in time.
    QCoro::Task<std::optional<T>> call(QString key, std::function<T()> work) {
        Completion<std::optional<T>> outcome;
        auto& waiters = (*m_running)[key];
        if (!waiters) {
            waiters = std::make_shared<Waiters>();
            start(key, std::move(work));
        }
        // Those that gave up on a call that never ends go, so that asking it again for good holds
        // no more than the waiters of the moment.
        std::erase_if(*waiters, [](const auto& waiter) { return waiter.isDone(); });
        waiters->push_back(outcome);
        const Clock::Cancel cancel =
            m_clock.setTimer([outcome]() mutable { outcome.complete(std::nullopt); }, m_timeoutMs);
        std::optional<T> answer = co_await outcome;
        cancel();
        co_return answer;
    }

private:
    using Waiters = std::vector<Completion<std::optional<T>>>;
    using Running = QHash<QString, std::shared_ptr<Waiters>>;

    void start(const QString& key, std::function<T()> work) {
        QObject* const context = detail::threadContext();
        const std::weak_ptr<Running> running = m_running;
        detail::boundedCallsPool().start([key, work = std::move(work), context, running] {
            std::optional<T> answer;
            std::exception_ptr error;
            try {
                answer.emplace(work());
            } catch (...) {
                error = std::current_exception();
            }
            auto deliver = [key, answer = std::move(answer), error, running] {
                const auto calls = running.lock();
                const auto waiters = calls ? calls->take(key) : nullptr;
                if (!waiters)
                    return;
                for (auto& waiter : *waiters) {
                    if (error)
                        waiter.fail(error);
                    else
                        waiter.complete(answer);
                }
            };
            QMetaObject::invokeMethod(context, std::move(deliver), Qt::QueuedConnection);
        });
    }

    Clock& m_clock;
    qint64 m_timeoutMs;
    std::shared_ptr<Running> m_running = std::make_shared<Running>();
};

// Runs blocking work on a worker thread of the global thread pool and resumes the awaiting
// coroutine on its own thread's event loop; an exception thrown by the work is rethrown there.
// Name the work first: `auto work = [...] {...}; co_await onWorker(std::move(work));`.
template <typename Fn> QCoro::Task<std::invoke_result_t<Fn>> onWorker(Fn fn) {
    detail::WorkerCall<Fn> call(std::move(fn));
    if constexpr (std::is_void_v<std::invoke_result_t<Fn>>) {
        co_await call.wait();
    } else {
        auto result = co_await call.wait();
        co_return result;
    }
}

} // namespace mondrivak

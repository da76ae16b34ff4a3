#pragma once

#include "foundation/completion.h"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <coroutine>
#include <deque>
#include <exception>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <variant>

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

} // namespace detail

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

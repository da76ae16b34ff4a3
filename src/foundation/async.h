#pragma once

#include "foundation/completion.h"

#include <QtConcurrent/QtConcurrentRun>
#include <deque>
#include <exception>
#include <qcoro/qcorofuture.h>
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

template <typename R> QCoro::Task<R> awaitWorker(QFuture<WorkerOutcome<R>> future) {
    WorkerOutcome<R> outcome = co_await future;
    if (outcome.index() == 0)
        std::rethrow_exception(std::get<0>(outcome));
    if constexpr (!std::is_void_v<R>)
        co_return std::get<1>(std::move(outcome));
}

} // namespace detail

// Runs blocking work on a worker thread and resumes the awaiting coroutine on its own thread's
// event loop; an exception thrown by the work is rethrown there.
// Name the work first: `auto work = [...] {...}; co_await onWorker(std::move(work));`.
template <typename Fn> QCoro::Task<std::invoke_result_t<Fn>> onWorker(Fn fn) {
    using R = std::invoke_result_t<Fn>;
    using Outcome = detail::WorkerOutcome<R>;
    return detail::awaitWorker<R>(QtConcurrent::run([fn = std::move(fn)]() mutable -> Outcome {
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                return Outcome(std::in_place_index<1>);
            } else {
                return Outcome(std::in_place_index<1>, fn());
            }
        } catch (...) {
            return Outcome(std::in_place_index<0>, std::current_exception());
        }
    }));
}

} // namespace mondrivak

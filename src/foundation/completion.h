#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace mondrivak {

// A one-shot result that coroutines can await: the first complete() or fail() decides, later
// ones do nothing. Waiters resume synchronously, in the order in which they began to wait, on
// the thread that completes it. Copies share the one result.
template <typename T = std::monostate> class Completion {
public:
    bool isDone() const { return m_state->value.has_value() || m_state->error; }

    void complete(T value = T{}) {
        if (isDone())
            return;
        m_state->value.emplace(std::move(value));
        resumeWaiters();
    }

    void fail(std::exception_ptr error) {
        if (isDone())
            return;
        m_state->error = std::move(error);
        resumeWaiters();
    }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const { return state->value.has_value() || state->error; }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            T await_resume() const {
                if (state->error)
                    std::rethrow_exception(state->error);
                return *state->value;
            }
        };
        return Awaiter{m_state};
    }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    void resumeWaiters() {
        // Keep the state alive: a resumed waiter may drop the last other copy.
        const auto state = m_state;
        auto waiters = std::move(state->waiters);
        state->waiters.clear();
        for (auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace mondrivak

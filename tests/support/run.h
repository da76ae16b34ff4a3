#pragma once

#include <QEventLoop>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace mondrivak::test {

// Runs a task to its end on a nested event loop and returns its result, rethrowing its failure.
// (QCoro::waitFor would hang on a failing task.)
template <typename T> T run(QCoro::Task<T> task) {
    QEventLoop loop;
    bool finished = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await task;
            else
                result.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!finished)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Starts a task without waiting for it; its outcome is kept for the test to read later, as a
// page would start an operation and look at the state afterwards.
template <typename T> class Started {
public:
    explicit Started(QCoro::Task<T> task)
        : m_task(watch(std::move(task))) {}
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    bool finished() const { return m_finished; }
    std::exception_ptr error() const { return m_error; }
    const auto& result() const { return m_result; }

private:
    QCoro::Task<> watch(QCoro::Task<T> task) {
        try {
            if constexpr (std::is_void_v<T>)
                co_await task;
            else
                m_result.emplace(co_await task);
        } catch (...) {
            m_error = std::current_exception();
        }
        m_finished = true;
    }

    bool m_finished = false;
    std::exception_ptr m_error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> m_result{};
    QCoro::Task<> m_task;
};

} // namespace mondrivak::test

#pragma once

#include <QString>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace mondrivak {

// The system could not create a thread; the text is the system's.
class ThreadStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs `body` on a new thread with the given stack size and waits for it. Throws
// ThreadStartError when the thread cannot be created; gives the exception that ended the body,
// if any.
std::exception_ptr runOnThread(const QString& name, std::size_t stackSize,
                               std::function<void()> body);

// The same for a body with a result: the result, or the exception that ended the body.
template <typename T>
std::pair<std::optional<T>, std::exception_ptr>
runOnThreadFor(const QString& name, std::size_t stackSize, std::function<T()> body) {
    std::optional<T> result;
    auto wrapped = [&result, body = std::move(body)] { result.emplace(body()); };
    std::exception_ptr error = runOnThread(name, stackSize, std::move(wrapped));
    return {std::move(result), error};
}

} // namespace mondrivak

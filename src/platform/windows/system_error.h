#pragma once

#include <exception>
#include <string>

namespace mondrivak::platform {

// A failed Windows call: the text names what failed and ends with the system's message and
// "(os error N)", N being the Windows code, the form the program's error texts read.
class SystemError : public std::exception {
public:
    SystemError(std::wstring text, unsigned long code);

    const std::wstring& text() const noexcept { return m_text; }
    unsigned long code() const noexcept { return m_code; }
    // The text as UTF-8.
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    std::wstring m_text;
    std::string m_utf8;
    unsigned long m_code;
};

// The system's own message for a Windows code, without its line end; empty when it has none.
std::wstring systemMessage(unsigned long code);

// "<operation> <subject>: <system message> (os error N)".
[[noreturn]] void throwSystemError(const std::wstring& operation, const std::wstring& subject,
                                   unsigned long code);

} // namespace mondrivak::platform

/*
 * Turns a Windows error code into an exception that carries a readable text. throwSystemError
 * joins operation, subject, system message and code; the SystemError constructor keeps that text a
 * second time as UTF-8, so what() only hands out a pointer.
 */
#include "platform/windows/system_error.h"

#include <windows.h>

namespace mondrivak::platform {

SystemError::SystemError(std::wstring text, unsigned long code)
    : m_text(std::move(text))
    , m_code(code) {
    // The first call measures, the second fills exactly that many bytes. No NUL is counted, as
    // std::string adds its own.
    const int size = WideCharToMultiByte(CP_UTF8, 0, m_text.data(), int(m_text.size()), nullptr, 0,
                                         nullptr, nullptr);
    m_utf8.resize(std::size_t(size));
    WideCharToMultiByte(CP_UTF8, 0, m_text.data(), int(m_text.size()), m_utf8.data(), size, nullptr,
                        nullptr);
}

std::wstring systemMessage(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // When no message is found the buffer stays null, which gives an empty string and which
    // LocalFree accepts.
    std::wstring message = buffer ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message;
}

void throwSystemError(const std::wstring& operation, const std::wstring& subject,
                      unsigned long code) {
    std::wstring text = operation + L' ' + subject + L':';
    // Without a message the text still reads whole, as in "read X: (os error 5)".
    if (const std::wstring message = systemMessage(code); !message.empty())
        text += L' ' + message;
    text += L" (os error " + std::to_wstring(code) + L')';
    throw SystemError(std::move(text), code);
}

} // namespace mondrivak::platform

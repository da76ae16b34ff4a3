/*
 * Writes and parses the waiter's command line, and does the waiter's work. The handles travel as
 * decimal numbers, which mean something only in a process that inherited them. runWaiter waits for
 * the installer first; only when its status is no success does it wait for the leaving program and
 * then start the program again with that status.
 */
#include "platform/windows/install_waiter.h"

#include "platform/install_failure.h"
#include "platform/windows/child_process.h"
#include "platform/windows/system_error.h"
#include "platform/windows/utf16.h"

#include <cstdint>
#include <optional>
// shellapi.h needs the types of windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace mondrivak::platform {

namespace {

std::wstring quoted(const std::wstring& path) {
    // A path holds no quote.
    return L'"' + path + L'"';
}

// A handle's value as the waiter's command line gives it: decimal digits only.
std::optional<HANDLE> parseHandle(std::wstring_view text) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so longer text is refused at
    // once.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        const std::uint64_t digit = std::uint64_t(c - L'0');
        // Tested before multiplying, so that the value cannot wrap: after 1844674407370955161 a
        // digit 5 still fits, and a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // Zero would be the null handle, which names no process; "000" is refused here too.
    if (value == 0)
        return std::nullopt;
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

std::wstring handleText(void* handle) {
    // A handle of value 0x1A4 is written as 420, which parseHandle turns back into the same
    // handle.
    return std::to_wstring(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle)));
}

struct WaiterArguments {
    HANDLE installer = nullptr;
    HANDLE leaving = nullptr;
    std::wstring program;
};

std::optional<WaiterArguments> parseCommandLine(const wchar_t* commandLine) {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(commandLine, &count);
    if (!words)
        return std::nullopt;
    std::optional<WaiterArguments> arguments;
    // The first word is the waiter's own path, so two handles and a program that is not empty make
    // four words.
    if (count == 4 && words[3][0] != L'\0') {
        const auto installer = parseHandle(words[1]);
        const auto leaving = parseHandle(words[2]);
        if (installer && leaving)
            arguments = WaiterArguments{*installer, *leaving, words[3]};
    }
    // The array and its strings are one allocation, freed by this single call; the program's path
    // has been copied into the arguments by now.
    LocalFree(words);
    return arguments;
}

} // namespace

bool isInstallerSuccess(unsigned long status) {
    return status == ERROR_SUCCESS || status == ERROR_SUCCESS_REBOOT_REQUIRED ||
           status == ERROR_SUCCESS_REBOOT_INITIATED;
}

std::wstring waiterCommandLine(const std::wstring& waiter, void* installer, void* leaving,
                               const std::wstring& program) {
    return quoted(waiter) + L' ' + handleText(installer) + L' ' + handleText(leaving) + L' ' +
           quoted(program);
}

WaiterStatus runWaiter(const wchar_t* commandLine) {
    const auto arguments = parseCommandLine(commandLine);
    if (!arguments)
        return WaiterStatus::badCommandLine;
    // The status of a process that may have ended long ago: its handle keeps it.
    DWORD status = 0;
    if (WaitForSingleObject(arguments->installer, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(arguments->installer, &status))
        return WaiterStatus::badCommandLine;
    CloseHandle(arguments->installer);
    if (isInstallerSuccess(status))
        return WaiterStatus::installed;
    if (WaitForSingleObject(arguments->leaving, INFINITE) != WAIT_OBJECT_0)
        return WaiterStatus::badCommandLine;
    CloseHandle(arguments->leaving);
    // A status of 1602 gives the program the argument --update-install-failed=1602.
    const std::wstring line =
        quoted(arguments->program) + L' ' + wide(installFailedArgument) + std::to_wstring(status);
    ChildStart how;
    how.errorStream = GetStdHandle(STD_ERROR_HANDLE);
    try {
        // The returned ChildProcess is dropped at once, which closes its handles and leaves the
        // program running.
        startChild(arguments->program, line, how);
    } catch (const SystemError&) {
        return WaiterStatus::programNotStarted;
    }
    return WaiterStatus::programStarted;
}

} // namespace mondrivak::platform

#include "platform/windows/installer_process.h"

#include "platform/windows/install_waiter.h"
#include "platform/windows/system_error.h"
#include "platform/windows/win32_files.h"

#include <optional>
#include <utility>
#include <windows.h>

namespace mondrivak::platform {

namespace {

// A handle of `process` that the waiter inherits, with which it may only wait and read the
// status; the caller closes it.
HANDLE waitableCopy(HANDLE process, const std::wstring& waiter) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &copy,
                         SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0))
        throwSystemError(L"start", waiter, GetLastError());
    return copy;
}

// Starts the waiter for the suspended installer; failures throw.
ChildProcess startWaiter(const ChildProcess& installer, const std::wstring& package,
                         const std::wstring& waiter, const std::wstring& program, HANDLE leaving) {
    std::wstring copy = package.substr(0, package.rfind(L'\\') + 1);
    copy += waiterFileName;
    win32::writeNewFile(copy, win32::readFile(waiter, maxWaiterBytes));
    ChildStart how;
    how.errorStream = GetStdHandle(STD_ERROR_HANDLE);
    how.opensWindow = false;
    try {
        how.inherited.push_back(waitableCopy(installer.handle(), copy));
        how.inherited.push_back(waitableCopy(leaving, copy));
        ChildProcess started = startChild(
            copy, waiterCommandLine(copy, how.inherited[0], how.inherited[1], program), how);
        for (HANDLE handle : how.inherited)
            CloseHandle(handle);
        return started;
    } catch (...) {
        for (HANDLE handle : how.inherited)
            CloseHandle(handle);
        throw;
    }
}

} // namespace

std::wstring systemMsiexec() {
    return systemFolder() + L"\\msiexec.exe";
}

std::wstring installerCommandLine(const std::wstring& msiexec, const std::wstring& package) {
    // The package is the program's own temporary file, whose path holds no quote.
    return L'"' + msiexec + L"\" /i \"" + win32::nativePath(package) +
           L"\" /passive /norestart RESTART_PROGRAM=1";
}

StartedInstall startInstall(const std::wstring& msiexec, const std::wstring& package,
                            const std::wstring& waiter, const std::wstring& program,
                            void* leaving) {
    ChildStart suspended;
    suspended.suspended = true;
    ChildProcess installer = startChild(msiexec, installerCommandLine(msiexec, package), suspended);
    std::optional<ChildProcess> started;
    try {
        started.emplace(
            startWaiter(installer, win32::nativePath(package), waiter, program, leaving));
        installer.resume();
    } catch (...) {
        // A waiter that runs goes first, so that it does not take the installer's end for a
        // failed install; the installer ends before it ran, and so before it opened the package,
        // whose folder then goes.
        if (started) {
            TerminateProcess(started->handle(), ERROR_INSTALL_FAILURE);
            started->waitForExit(INFINITE);
        }
        TerminateProcess(installer.handle(), ERROR_INSTALL_FAILURE);
        installer.waitForExit(INFINITE);
        throw;
    }
    return {std::move(installer), std::move(*started)};
}

} // namespace mondrivak::platform

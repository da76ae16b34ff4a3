#include "platform/windows/installer_process.h"

#include "platform/windows/system_error.h"

#include <windows.h>

namespace mondrivak::platform {

std::wstring systemMsiexec() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        throwSystemError(L"find", L"the system folder", GetLastError());
    return std::wstring(folder, length) + L"\\msiexec.exe";
}

std::wstring installerCommandLine(const std::wstring& msiexec, const std::wstring& package) {
    std::wstring path = package;
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    // The package is the program's own temporary file, whose path holds no quote.
    return L'"' + msiexec + L"\" /i \"" + path + L"\" /passive /norestart RESTART_PROGRAM=1";
}

void startDetached(const std::wstring& program, const std::wstring& commandLine) {
    std::wstring line = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        throwSystemError(L"start", program, GetLastError());
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

} // namespace mondrivak::platform

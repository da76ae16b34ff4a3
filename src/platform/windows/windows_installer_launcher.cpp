#include "platform/windows/windows_installer_launcher.h"

#include "foundation/error.h"
#include "updates/texts.h"

#include <QDir>
#include <cstdlib>
#include <string>
#include <windows.h>

namespace mondrivak {

namespace {

[[noreturn]] void failWithLastError() {
    const DWORD code = GetLastError();
    throw Error(updateTexts::installerNotStarted(QStringLiteral("os error %1").arg(code)));
}

// msiexec from the system folder, never one found through the search path.
std::wstring msiexecPath() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        failWithLastError();
    return std::wstring(folder, length) + L"\\msiexec.exe";
}

} // namespace

QString WindowsInstallerLauncher::packageFileName() const {
    return QStringLiteral("mondrivak-companion-setup.msi");
}

void WindowsInstallerLauncher::launch(const QString& packagePath) {
    const std::wstring program = msiexecPath();
    // The package path is the program's own temporary file, which holds no quote.
    const std::wstring package = QDir::toNativeSeparators(packagePath).toStdWString();
    std::wstring commandLine = L"\"" + program + L"\" /i \"" + package + L"\" /passive";

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        failWithLastError();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The installer replaces the program's files: the program must not hold them open.
    std::exit(0);
}

} // namespace mondrivak

#include "platform/windows/installer_process.h"
#include "platform/windows/system_error.h"
#include "test_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace mondrivak::platform;
using mondrivak::test::TestFolder;

namespace {

// The stand-in's output, once it has written it; the installer runs on its own, so the test
// waits for the file within a generous bound.
std::wstring waitForOutput(const std::wstring& path) {
    for (int attempt = 0; attempt < 600; ++attempt) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            wchar_t buffer[2048];
            DWORD got = 0;
            ReadFile(file, buffer, sizeof buffer, &got, nullptr);
            CloseHandle(file);
            return std::wstring(buffer, got / sizeof(wchar_t));
        }
        Sleep(50);
    }
    return L"<no output>";
}

} // namespace

// Passive: progress shown, nothing asked; never a restart of the computer; and the package is
// asked to start the program again, which has ended for the install.
TEST(Installer, PassiveWithoutRestartAndStartingTheProgramAgain) {
    const std::wstring msiexec = systemMsiexec();
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(msiexec, std::wstring(system) + L"\\msiexec.exe");
    EXPECT_EQ(installerCommandLine(msiexec, L"C:/Users/p/AppData/Local/Temp/u/setup.msi"),
              L"\"" + msiexec +
                  L"\" /i \"C:\\Users\\p\\AppData\\Local\\Temp\\u\\setup.msi\" /passive "
                  L"/norestart RESTART_PROGRAM=1");
}

TEST(Installer, StartsTheProgramWithTheCommandLineAndLeavesItRunning) {
    const TestFolder dir;
    const std::wstring output = dir(L"command-line.txt");
    SetEnvironmentVariableW(L"MONDRIVAK_STAND_IN_OUTPUT", output.c_str());
    const std::wstring standIn = mondrivak::test::programFolder() + L"\\installer_stand_in.exe";
    const std::wstring commandLine = installerCommandLine(standIn, dir(L"update folder/setup.msi"));

    startDetached(standIn, commandLine);
    EXPECT_EQ(waitForOutput(output), commandLine);
}

TEST(Installer, AProgramThatCannotStartFailsWithItsCode) {
    const TestFolder dir;
    try {
        startDetached(dir(L"missing.exe"), L"\"missing.exe\"");
        FAIL() << "a missing program started";
    } catch (const SystemError& e) {
        EXPECT_EQ(e.code(), DWORD(ERROR_FILE_NOT_FOUND));
        EXPECT_TRUE(e.text().ends_with(L" (os error 2)")) << e.text();
    }
}

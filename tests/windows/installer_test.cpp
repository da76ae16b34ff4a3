#include "platform/windows/install_waiter.h"
#include "platform/windows/installer_process.h"
#include "platform/windows/system_error.h"
#include "test_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace mondrivak::platform;
using mondrivak::test::programFolder;
using mondrivak::test::TestFolder;

namespace {

// A bound for what the stand-ins and the waiter do, which a loaded machine meets.
constexpr DWORD eventTimeoutMs = 60000;

// A stand-in's output, once it has written it; the stand-ins run on their own, so the test waits
// for the file within a generous bound.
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

std::wstring standIn() {
    return programFolder() + L"\\installer_stand_in.exe";
}

// The waiter as the build makes it.
std::wstring builtWaiter() {
    return programFolder() + L'\\' + std::wstring(waiterFileName);
}

void setVariable(const wchar_t* name, const std::wstring& value) {
    SetEnvironmentVariableW(name, value.c_str());
}

// An update's install as the program starts it: a copy of the stand-in in msiexec's place, ending
// with `status`; the package in a folder of its own; another copy in the program's place, in a
// folder whose name holds a space; and a third, started suspended, as the program that hands over
// and is still ending. The stand-ins write their command lines into "output".
struct Install {
    explicit Install(unsigned long status) {
        for (const wchar_t* folder :
             {L"system", L"update folder", L"Mondrivak Companion", L"output"})
            dir.mkdir(folder);
        CopyFileW(standIn().c_str(), installer.c_str(), TRUE);
        CopyFileW(standIn().c_str(), program.c_str(), TRUE);
        setVariable(L"MONDRIVAK_STAND_IN_OUTPUT", dir(L"output"));
        setVariable(L"MONDRIVAK_STAND_IN_STATUS", std::to_wstring(status));
    }
    Install(const Install&) = delete;
    Install& operator=(const Install&) = delete;
    ~Install() { leave(); }

    StartedInstall start(const std::wstring& waiter = builtWaiter()) const {
        return startInstall(installer, package, waiter, program, leaving.handle());
    }
    // The program that handed over ends.
    void leave() const {
        TerminateProcess(leaving.handle(), 0);
        leaving.waitForExit(INFINITE);
    }

    TestFolder dir;
    const std::wstring installer = dir(L"system\\msiexec.exe");
    const std::wstring package = dir(L"update folder\\setup.msi");
    const std::wstring program = dir(L"Mondrivak Companion\\mondrivak-companion.exe");
    const std::wstring installerOutput = dir(L"output\\msiexec.txt");
    const std::wstring programOutput = dir(L"output\\mondrivak-companion.txt");
    const ChildProcess leaving = [] {
        ChildStart how;
        how.suspended = true;
        return startChild(standIn(), L"\"" + standIn() + L'"', how);
    }();
};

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

// The installer runs with its command line, and the waiter from a copy in the package's folder,
// outside the program's folder that the installer replaces.
TEST(Installer, StartsTheInstallerAndTheWaiterFromThePackagesFolder) {
    const Install install(0);
    const StartedInstall started = install.start();
    EXPECT_EQ(started.installer.waitForExit(eventTimeoutMs), 0UL);
    EXPECT_EQ(waitForOutput(install.installerOutput),
              installerCommandLine(install.installer, install.package));
    wchar_t image[MAX_PATH];
    DWORD length = MAX_PATH;
    ASSERT_TRUE(QueryFullProcessImageNameW(started.waiter.handle(), 0, image, &length));
    EXPECT_EQ(std::wstring(image, length),
              install.dir(L"update folder\\mondrivak-companion-waiter.exe"));
    EXPECT_EQ(started.waiter.waitForExit(eventTimeoutMs), ULONG(WaiterStatus::installed));
}

// What the waiter does once the installer has ended, by its status: msiexec's successes leave the
// start of the new version to the package, and the waiter ends while the program that handed
// over is still ending; anything else starts the installed program again, told why, once that
// program has ended.
TEST(Installer, TheWaiterStartsTheProgramAgainOnlyAfterAnInstallThatDidNotSucceed) {
    struct Case {
        unsigned long status;
        bool succeeded;
    };
    const Case cases[] = {
        {0, true},           {3010, true},  {1641, true},  {1602, false},
        {1603, false},       {1618, false}, {1620, false}, {ERROR_NOT_ENOUGH_MEMORY, false},
        {0xC0000005, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const Install install(c.status);
        const StartedInstall started = install.start();
        EXPECT_EQ(started.installer.waitForExit(eventTimeoutMs), c.status);
        if (c.succeeded) {
            EXPECT_EQ(started.waiter.waitForExit(eventTimeoutMs), ULONG(WaiterStatus::installed));
            EXPECT_FALSE(install.dir.has(L"output\\mondrivak-companion.txt"));
        } else {
            install.leave();
            EXPECT_EQ(started.waiter.waitForExit(eventTimeoutMs),
                      ULONG(WaiterStatus::programStarted));
            EXPECT_EQ(waitForOutput(install.programOutput), L"\"" + install.program +
                                                                L"\" --update-install-failed=" +
                                                                std::to_wstring(c.status));
        }
    }
}

// The waiter holds nothing of the program but the two processes' handles and its error stream:
// here the writing end of a pipe, inheritable as Qt's channels to a started process are, is
// closed by the test while the waiter runs, and the pipe is broken at once.
TEST(Installer, TheWaiterInheritsNoOtherHandle) {
    const Install install(0);
    const HANDLE hold = CreateEventW(nullptr, TRUE, FALSE, L"mondrivak-stand-in-hold");
    ASSERT_NE(hold, nullptr);
    setVariable(L"MONDRIVAK_STAND_IN_HOLD", L"mondrivak-stand-in-hold");
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE reading = nullptr;
    HANDLE writing = nullptr;
    ASSERT_TRUE(CreatePipe(&reading, &writing, &inheritable, 0));

    const StartedInstall started = install.start();
    // The installer runs, held, and the waiter waits for it.
    EXPECT_EQ(waitForOutput(install.installerOutput),
              installerCommandLine(install.installer, install.package));
    CloseHandle(writing);
    DWORD available = 0;
    const BOOL open = PeekNamedPipe(reading, nullptr, 0, nullptr, &available, nullptr);
    EXPECT_FALSE(open);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BROKEN_PIPE));
    EXPECT_FALSE(started.waiter.waitForExit(0)) << "the waiter ended before the installer";

    SetEvent(hold);
    EXPECT_EQ(started.waiter.waitForExit(eventTimeoutMs), ULONG(WaiterStatus::installed));
    SetEnvironmentVariableW(L"MONDRIVAK_STAND_IN_HOLD", nullptr);
    CloseHandle(reading);
    CloseHandle(hold);
}

// A waiter that cannot be started fails the start, and the installer has ended before it ran:
// nothing would bring the program back after it.
TEST(Installer, AWaiterThatCannotStartEndsTheInstallerBeforeItRuns) {
    const Install install(0);
    install.dir.write(L"not a program.exe", "MZ, and nothing of a program");
    try {
        install.start(install.dir(L"not a program.exe"));
        FAIL() << "a waiter that is no program started";
    } catch (const SystemError& e) {
        EXPECT_EQ(e.code(), DWORD(ERROR_BAD_EXE_FORMAT)) << e.what();
    }
    try {
        install.start(install.dir(L"missing.exe"));
        FAIL() << "a missing waiter started";
    } catch (const SystemError& e) {
        EXPECT_EQ(e.code(), DWORD(ERROR_FILE_NOT_FOUND)) << e.what();
    }
    EXPECT_FALSE(install.dir.has(L"output\\msiexec.txt"));
    // Windows keeps the program file of a process, suspended or not, from being removed.
    EXPECT_TRUE(DeleteFileW(install.installer.c_str())) << "the installer runs on";
}

TEST(Installer, AnInstallerThatCannotStartFailsWithItsCode) {
    const Install install(0);
    try {
        startInstall(install.dir(L"missing.exe"), install.package, builtWaiter(), install.program,
                     install.leaving.handle());
        FAIL() << "a missing installer started";
    } catch (const SystemError& e) {
        EXPECT_EQ(e.code(), DWORD(ERROR_FILE_NOT_FOUND));
        EXPECT_TRUE(e.text().ends_with(L" (os error 2)")) << e.text();
    }
    EXPECT_FALSE(install.dir.has(L"update folder\\mondrivak-companion-waiter.exe"));
}

// Started with anything but the two handles and a program, the waiter waits for nothing and
// starts nothing.
TEST(Installer, TheWaiterRefusesACommandLineWithoutHandlesAndProgram) {
    const Install install(1618);
    install.leave();
    const std::wstring waiter = L'"' + builtWaiter() + L'"';
    const std::wstring program = L" \"" + install.program + L'"';
    const std::wstring cases[] = {
        L"",
        program,
        L" 12" + program,
        L" 12 16" + program + L" more",
        L" 12 16 \"\"",
        L" x12 16" + program,
        L" 12 0" + program,
        L" -4 16" + program,
        L" 12 99999999999999999999999" + program,
    };
    for (const std::wstring& arguments : cases) {
        SCOPED_TRACE(arguments);
        const ChildProcess started = startChild(builtWaiter(), waiter + arguments, ChildStart());
        EXPECT_EQ(started.waitForExit(eventTimeoutMs), ULONG(WaiterStatus::badCommandLine));
    }
    EXPECT_FALSE(install.dir.has(L"output\\mondrivak-companion.txt"));
}

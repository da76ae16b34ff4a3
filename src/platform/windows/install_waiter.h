#pragma once

#include <string>
#include <string_view>

namespace mondrivak::platform {

// The update's waiter, a small program of its own (waiter_main.cpp) shipped beside the program.
// The program ends once it has started the installer, and the package starts the new version
// only after an install that succeeded: the waiter, started from the update's folder with the
// installer (startInstall), waits for the installer and, when the install did not succeed
// (refused, cancelled, failed and rolled back), starts the installed program again with
// installFailedArgument and the installer's status, so that it does not stay gone until the next
// logon. It does so only once the program that handed over has ended, which a fast refusal can
// precede: a start while it still listens would hand over to it and end. It takes nothing from
// the program's folder, which the installer replaces: its runtime is linked in, and it is given
// the program's path.
inline constexpr std::wstring_view waiterFileName = L"mondrivak-companion-waiter.exe";

// What the waiter ends with.
enum class WaiterStatus : unsigned long {
    // The install succeeded, and the package starts the new version: nothing was started.
    installed = 0,
    // The install did not succeed, and the program was started again.
    programStarted = 1,
    // Its command line named no two processes and program, or the processes could not be waited
    // for: nothing was started.
    badCommandLine = 2,
    // The install did not succeed, and the program could not be started.
    programNotStarted = 3,
};

// Whether msiexec's status is a success: 0, 3010 (a restart is needed to finish) or 1641 (a
// restart was started).
bool isInstallerSuccess(unsigned long status);

// The waiter's command line: `"<waiter>" <installer> <leaving> "<program>"`, the handles of the
// installer's process and of the program that hands over in decimal, the waiter's own,
// inherited.
std::wstring waiterCommandLine(const std::wstring& waiter, void* installer, void* leaving,
                               const std::wstring& program);

// The waiter's work, on its command line: waits for the installer, and when its status is no
// success and the program that handed over has ended, starts the program with
// `"<program>" --update-install-failed=<status>`, handing it the waiter's standard error.
WaiterStatus runWaiter(const wchar_t* commandLine);

} // namespace mondrivak::platform

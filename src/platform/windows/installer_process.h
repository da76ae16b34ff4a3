#pragma once

#include "platform/windows/child_process.h"

#include <cstdint>
#include <string>

namespace mondrivak::platform {

// msiexec.exe from the system folder, never one found through the search path. Failures throw
// SystemError.
std::wstring systemMsiexec();

// The command line that installs `package` with `msiexec` in passive mode: progress shown,
// nothing asked, the computer never restarted; and the package starts the program again once it
// is installed (its property RESTART_PROGRAM), since the program ended to let the install in.
std::wstring installerCommandLine(const std::wstring& msiexec, const std::wstring& package);

// The largest waiter that is copied, the file port's bound for a file it reads: the waiter is a
// few hundred kilobytes.
inline constexpr std::uint64_t maxWaiterBytes = 32 * 1024 * 1024;

// The processes of an install that startInstall started.
struct StartedInstall {
    ChildProcess installer;
    ChildProcess waiter;
};

// Starts the install of `package` with `msiexec` (installerCommandLine) and the update's waiter
// (install_waiter.h) beside it: `waiter` is copied into the package's folder, which the installer
// leaves alone, and the copy started there, inheriting handles of the installer's process and of
// `leaving`, the process that hands over (the program itself), with which it may only wait and
// read the status (SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION), and this program's standard
// error, no other handle; it is given `program` to start again. The installer is started
// suspended and let run once the waiter runs: when the waiter cannot be copied or started, the
// installer has ended before it ran. Failures throw SystemError, and a waiter that is no regular
// file or is too large win32::FileRefused.
StartedInstall startInstall(const std::wstring& msiexec, const std::wstring& package,
                            const std::wstring& waiter, const std::wstring& program, void* leaving);

} // namespace mondrivak::platform

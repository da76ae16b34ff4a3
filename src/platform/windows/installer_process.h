#pragma once

#include <string>

namespace mondrivak::platform {

// msiexec.exe from the system folder, never one found through the search path. Failures throw
// SystemError.
std::wstring systemMsiexec();

// The command line that installs `package` with `msiexec` in passive mode: progress shown,
// nothing asked, the computer never restarted; and the package starts the program again once it
// is installed (its property RESTART_PROGRAM), since the program ended to let the install in.
std::wstring installerCommandLine(const std::wstring& msiexec, const std::wstring& package);

// Starts `program` with `commandLine` and lets it run on its own: nothing waits for it and no
// handle of it stays open. Failures throw SystemError.
void startDetached(const std::wstring& program, const std::wstring& commandLine);

} // namespace mondrivak::platform

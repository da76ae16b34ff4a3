#pragma once

#include <string>
#include <vector>

namespace mondrivak::platform {

// The user's Run key, whose values Windows starts at logon.
inline constexpr wchar_t runKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Where Windows 10 and 11 keep the user's own switch for each Run value (Task Manager's
// Startup page, Settings' Startup apps): a binary value of the same name whose first byte is odd
// when the user turned the entry off. The Run value itself stays in place.
inline constexpr wchar_t startupApprovedRunPath[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// The command line of a Run value: the executable quoted with backslashes as separators, then
// the arguments, each quoted when it holds a blank.
std::wstring runCommand(const std::wstring& executable, const std::vector<std::wstring>& arguments);

// Whether Windows starts the value `name` of HKEY_CURRENT_USER's Run key at logon: the value is
// there and the user's switch does not hold it off. Failures throw SystemError.
bool startsAtLogon(const std::wstring& name);
// Creates the value or replaces it with `command`, as a plain string, and takes away the
// user's "off" mark for it, so that Windows starts it again.
void setRunValue(const std::wstring& name, const std::wstring& command);
// Nothing to remove is no failure.
void removeRunValue(const std::wstring& name);

} // namespace mondrivak::platform

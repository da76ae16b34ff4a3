#pragma once

#include <string>
#include <vector>

namespace mondrivak::platform {

// The user's Run key, whose values Windows starts at logon.
inline constexpr wchar_t runKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The command line of a Run value: the executable quoted with backslashes as separators, then
// the arguments, each quoted when it holds a blank.
std::wstring runCommand(const std::wstring& executable, const std::vector<std::wstring>& arguments);

// The value `name` of HKEY_CURRENT_USER's Run key. Failures throw SystemError.
bool hasRunValue(const std::wstring& name);
// Creates the value or replaces it with `command`, as a plain string.
void setRunValue(const std::wstring& name, const std::wstring& command);
// Nothing to remove is no failure.
void removeRunValue(const std::wstring& name);

} // namespace mondrivak::platform

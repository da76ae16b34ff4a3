/*
 * Reads and writes one value of the user's Run key together with the mark of the same name that
 * switches it off. A value counts as started only when it is present and not marked off. Writing
 * sets the value first and then clears the mark, while removing touches the Run value alone. Each
 * opened key is closed before a failed status is thrown as a SystemError.
 */
#include "platform/windows/run_entry.h"

#include "platform/windows/system_error.h"

#include <windows.h>

namespace mondrivak::platform {

namespace {

std::wstring keyName(const wchar_t* path) {
    return std::wstring(L"HKEY_CURRENT_USER\\") + path;
}

std::wstring quoted(const std::wstring& word) {
    return L'"' + word + L'"';
}

// The key at `path` of HKEY_CURRENT_USER opened with `access`; nullptr when it does not exist.
HKEY openKey(const wchar_t* path, REGSAM access, const wchar_t* operation) {
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, access, &key);
    if (status == ERROR_FILE_NOT_FOUND)
        return nullptr;
    // Any other failure, denied access for one, throws, so nullptr means a missing key and nothing
    // else. The caller closes the key it gets.
    if (status != ERROR_SUCCESS)
        throwSystemError(operation, keyName(path), DWORD(status));
    return key;
}

bool hasRunValue(const std::wstring& name) {
    HKEY key = openKey(runKeyPath, KEY_QUERY_VALUE, L"read");
    if (!key)
        return false;
    // With no type or data asked for, this tests only that the value exists, whatever it holds.
    const LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (status == ERROR_FILE_NOT_FOUND)
        return false;
    if (status != ERROR_SUCCESS)
        throwSystemError(L"read", keyName(runKeyPath) + L'\\' + name, DWORD(status));
    return true;
}

// Whether the user turned the Run value `name` off in Windows' own switch. Only Windows' form
// of the mark counts: binary, its first byte odd.
bool switchedOff(const std::wstring& name) {
    HKEY key = openKey(startupApprovedRunPath, KEY_QUERY_VALUE, L"read");
    if (!key)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    // The first query learns only the size. An empty value skips the second query, and the size
    // test at the end then answers false.
    std::vector<BYTE> mark(size);
    if (status == ERROR_SUCCESS && size > 0)
        status = RegQueryValueExW(key, name.c_str(), nullptr, &type, mark.data(), &size);
    RegCloseKey(key);
    if (status == ERROR_FILE_NOT_FOUND)
        return false;
    if (status != ERROR_SUCCESS)
        throwSystemError(L"read", keyName(startupApprovedRunPath) + L'\\' + name, DWORD(status));
    // A first byte of 3 gives 3 & 1 = 1, off; 2 gives 0, on. The size is tested first because an
    // empty vector has no mark[0].
    return type == REG_BINARY && size > 0 && (mark[0] & 1) != 0;
}

// Nothing to remove is no failure.
void removeValue(const wchar_t* path, const std::wstring& name) {
    HKEY key = openKey(path, KEY_SET_VALUE, L"remove");
    if (!key)
        return;
    const LSTATUS status = RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        throwSystemError(L"remove", keyName(path) + L'\\' + name, DWORD(status));
}

} // namespace

// C:/Apps/x.exe with the arguments --tray and a b gives "C:\Apps\x.exe" --tray "a b". Slashes
// within arguments stay as they are.
std::wstring runCommand(const std::wstring& executable,
                        const std::vector<std::wstring>& arguments) {
    std::wstring path = executable;
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    std::wstring command = quoted(path);
    for (const std::wstring& argument : arguments)
        command += L' ' + (argument.find(L' ') == std::wstring::npos ? argument : quoted(argument));
    return command;
}

bool startsAtLogon(const std::wstring& name) {
    return hasRunValue(name) && !switchedOff(name);
}

void setRunValue(const std::wstring& name, const std::wstring& command) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, nullptr, 0, KEY_SET_VALUE,
                                     nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        throwSystemError(L"write", keyName(runKeyPath), DWORD(status));
    // The size is in bytes and counts the closing NUL: 10 characters are written as (10 + 1) * 2 =
    // 22 bytes.
    status =
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       DWORD((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    // A failed write throws before the mark is touched, so the user's switch keeps its state.
    if (status != ERROR_SUCCESS)
        throwSystemError(L"write", keyName(runKeyPath) + L'\\' + name, DWORD(status));
    // Without a mark Windows starts the value, as it does a new one.
    removeValue(startupApprovedRunPath, name);
}

// A mark for the name stays behind; setRunValue clears it when the value is written again.
void removeRunValue(const std::wstring& name) {
    removeValue(runKeyPath, name);
}

} // namespace mondrivak::platform

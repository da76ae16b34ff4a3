#include "platform/windows/run_entry.h"

#include "platform/windows/system_error.h"

#include <windows.h>

namespace mondrivak::platform {

namespace {

const std::wstring runKeyName = std::wstring(L"HKEY_CURRENT_USER\\") + runKeyPath;

std::wstring quoted(const std::wstring& word) {
    return L'"' + word + L'"';
}

// The Run key opened with `access`; nullptr when it does not exist.
HKEY openRunKey(REGSAM access, const wchar_t* operation) {
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, access, &key);
    if (status == ERROR_FILE_NOT_FOUND)
        return nullptr;
    if (status != ERROR_SUCCESS)
        throwSystemError(operation, runKeyName, DWORD(status));
    return key;
}

} // namespace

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

bool hasRunValue(const std::wstring& name) {
    HKEY key = openRunKey(KEY_QUERY_VALUE, L"read");
    if (!key)
        return false;
    const LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (status == ERROR_FILE_NOT_FOUND)
        return false;
    if (status != ERROR_SUCCESS)
        throwSystemError(L"read", runKeyName + L'\\' + name, DWORD(status));
    return true;
}

void setRunValue(const std::wstring& name, const std::wstring& command) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, nullptr, 0, KEY_SET_VALUE,
                                     nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        throwSystemError(L"write", runKeyName, DWORD(status));
    status =
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       DWORD((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        throwSystemError(L"write", runKeyName + L'\\' + name, DWORD(status));
}

void removeRunValue(const std::wstring& name) {
    HKEY key = openRunKey(KEY_SET_VALUE, L"remove");
    if (!key)
        return;
    const LSTATUS status = RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        throwSystemError(L"remove", runKeyName + L'\\' + name, DWORD(status));
}

} // namespace mondrivak::platform

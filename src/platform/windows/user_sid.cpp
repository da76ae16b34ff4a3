/*
 * Asks the process's own token for its user and returns that user's SID as text, throwing at the
 * first step that fails.
 */
#include "platform/windows/user_sid.h"

#include "platform/windows/system_error.h"

#include <vector>
// sddl.h needs the types of windows.h before it.
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

namespace mondrivak::platform {

std::wstring currentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        throwSystemError(L"open", L"the process's token", GetLastError());
    DWORD size = 0;
    // Without a buffer this call only gives the size needed: the SID varies in length and lies in
    // the same block as the TOKEN_USER that points to it.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    const bool read =
        size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) != FALSE;
    // Taken before CloseHandle, which may overwrite the last error.
    const DWORD readError = GetLastError();
    CloseHandle(token);
    if (!read)
        throwSystemError(L"read", L"the process's user", readError);
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid, &text))
        throwSystemError(L"convert", L"the user's security identifier", GetLastError());
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

} // namespace mondrivak::platform

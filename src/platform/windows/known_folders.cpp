/*
 * Asks the shell for known folders of the user and turns a failure into SystemError, in which the
 * given name tells the folder.
 */
#include "platform/windows/known_folders.h"

#include "platform/windows/system_error.h"

#include <shlobj.h>
#include <windows.h>

namespace mondrivak::platform {

std::wstring knownFolder(const GUID& id, const std::wstring& name) {
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    std::wstring folder = SUCCEEDED(result) && path ? std::wstring(path) : std::wstring();
    // The shell's buffer is freed on failure as well as on success, before the throw; a null
    // pointer is allowed.
    CoTaskMemFree(path);
    // For example, 0x80070005 is reported as 5, while 0x80004005, whose facility is another, is
    // reported whole.
    if (FAILED(result)) {
        // A failure that wraps a Windows code reports that code.
        const unsigned long code = HRESULT_FACILITY(result) == FACILITY_WIN32
                                       ? static_cast<unsigned long>(HRESULT_CODE(result))
                                       : static_cast<unsigned long>(result);
        throwSystemError(L"find the known folder", name, code);
    }
    return folder;
}

std::wstring roamingDataFolder() {
    return knownFolder(FOLDERID_RoamingAppData, L"RoamingAppData");
}

std::wstring localDataFolder() {
    return knownFolder(FOLDERID_LocalAppData, L"LocalAppData");
}

} // namespace mondrivak::platform

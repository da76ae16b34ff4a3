// What the windows_program.* tests do on the Windows side that Wine's own tools cannot:
//   mondrivak-windows-probe start-bare <program> [argument…]   starts the program with no
//       standard handles, as Explorer, the Start menu and the Run key do, and leaves it running
//   mondrivak-windows-probe pipe-exists <name>                 ends with 0 when a server listens
//       on the named pipe \\.\pipe\<name>, 1 when none does
//   mondrivak-windows-probe version-info <file>                prints the file's version resource
//       as Windows reads it, one "<name>=<value>" a line; ends with 1 when it has none
#include <cstdio>
#include <string>
#include <vector>
// shellapi.h needs the types of windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace {

std::wstring quoted(const std::wstring& word) {
    return L'"' + word + L'"';
}

int startBare(int argc, wchar_t** argv) {
    std::wstring commandLine = quoted(argv[2]);
    for (int i = 3; i < argc; ++i)
        commandLine += L' ' + quoted(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[2], commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &process))
        return 1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

int pipeExists(const wchar_t* name) {
    const std::wstring path = std::wstring(L"\\\\.\\pipe\\") + name;
    return WaitNamedPipeW(path.c_str(), 1000) || GetLastError() == ERROR_SEM_TIMEOUT ? 0 : 1;
}

std::string utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

// The fixed version numbers, then the strings of the first language that the resource lists, as
// Explorer shows them.
int versionInfo(const wchar_t* file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
    if (size == 0)
        return 1;
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(file, 0, size, data.data()))
        return 1;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof *fixed)
        return 1;
    std::printf("FileVersionNumber=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                LOWORD(fixed->dwFileVersionLS));
    std::printf("ProductVersionNumber=%u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS),
                LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                LOWORD(fixed->dwProductVersionLS));
    WORD* translation = nullptr;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
        length < 2 * sizeof(WORD))
        return 1;
    wchar_t block[32];
    std::swprintf(block, 32, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        wchar_t* value = nullptr;
        if (!VerQueryValueW(data.data(), (std::wstring(block) + name).c_str(),
                            reinterpret_cast<void**>(&value), &length))
            continue;
        std::printf("%s=%s\n", utf8(name).c_str(), utf8(value).c_str());
    }
    return 0;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::wstring command = argv && argc > 1 ? argv[1] : L"";
    if (command == L"start-bare" && argc > 2)
        return startBare(argc, argv);
    if (command == L"pipe-exists" && argc == 3)
        return pipeExists(argv[2]);
    if (command == L"version-info" && argc == 3)
        return versionInfo(argv[2]);
    return 2;
}

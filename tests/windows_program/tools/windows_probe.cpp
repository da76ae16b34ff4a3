// What the windows_program.* tests do on the Windows side that Wine's own tools cannot:
//   mondrivak-windows-probe start-bare <program> [argument…]   starts the program with no
//       standard handles, as Explorer, the Start menu and the Run key do, and leaves it running
//   mondrivak-windows-probe pipe-exists <name>                 ends with 0 when a server listens
//       on the named pipe \\.\pipe\<name>, 1 when none does
#include <string>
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

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::wstring command = argv && argc > 1 ? argv[1] : L"";
    if (command == L"start-bare" && argc > 2)
        return startBare(argc, argv);
    if (command == L"pipe-exists" && argc == 3)
        return pipeExists(argv[2]);
    return 2;
}

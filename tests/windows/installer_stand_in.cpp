// Stands in for msiexec in the tests: writes the command line it was started with, as UTF-16,
// to the file that MONDRIVAK_STAND_IN_OUTPUT names, through a rename so that the file is
// complete once it is there.
#include <string>
#include <windows.h>

int main() {
    wchar_t output[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"MONDRIVAK_STAND_IN_OUTPUT", output, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 2;
    const std::wstring target(output, length);
    const std::wstring partial = target + L".partial";
    const wchar_t* commandLine = GetCommandLineW();
    HANDLE file =
        CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 3;
    DWORD written = 0;
    WriteFile(file, commandLine, DWORD(wcslen(commandLine) * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}

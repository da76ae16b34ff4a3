// Stands in for msiexec and for the program in the tests: writes the command line it was started
// with, as UTF-16, to "<its own file name>.txt" in the folder that MONDRIVAK_STAND_IN_OUTPUT
// names, through a rename so that the file is complete once it is there; then waits for the event
// that MONDRIVAK_STAND_IN_HOLD names, where it names one, and ends with the status that
// MONDRIVAK_STAND_IN_STATUS gives (0 without).
#include <cwchar>
#include <string>
#include <windows.h>

namespace {

std::wstring variable(const wchar_t* name) {
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

} // namespace

int main() {
    const std::wstring folder = variable(L"MONDRIVAK_STAND_IN_OUTPUT");
    wchar_t self[MAX_PATH];
    const DWORD selfLength = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (folder.empty() || selfLength == 0 || selfLength >= MAX_PATH)
        return 2;
    std::wstring name(self, selfLength);
    name = name.substr(name.rfind(L'\\') + 1);
    const std::wstring target = folder + L'\\' + name.substr(0, name.rfind(L'.')) + L".txt";
    const std::wstring partial = target + L".partial";
    const wchar_t* commandLine = GetCommandLineW();
    HANDLE file =
        CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 3;
    DWORD written = 0;
    WriteFile(file, commandLine, DWORD(wcslen(commandLine) * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
    if (!MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return 4;
    if (const std::wstring hold = variable(L"MONDRIVAK_STAND_IN_HOLD"); !hold.empty()) {
        HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, hold.c_str());
        if (!event)
            return 5;
        WaitForSingleObject(event, INFINITE);
        CloseHandle(event);
    }
    return int(wcstoul(variable(L"MONDRIVAK_STAND_IN_STATUS").c_str(), nullptr, 10));
}

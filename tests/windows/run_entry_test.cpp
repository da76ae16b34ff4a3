#include "platform/windows/run_entry.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace mondrivak::platform;

namespace {

const std::wstring entryName = L"Mondrivak Companion Test";

std::wstring storedValue(const std::wstring& name) {
    wchar_t data[1024];
    DWORD size = sizeof data;
    DWORD type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, runKeyPath, name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                     data, &size) != ERROR_SUCCESS)
        return L"<missing>";
    EXPECT_EQ(type, DWORD(REG_SZ));
    return data;
}

} // namespace

TEST(RunEntry, CommandQuotesThePathAndArgumentsWithBlanks) {
    struct Case {
        std::wstring executable;
        std::vector<std::wstring> arguments;
        std::wstring command;
    };
    const Case cases[] = {
        {L"C:/Program Files/Mondrivak/mondrivak-companion.exe",
         {L"--minimized"},
         L"\"C:\\Program Files\\Mondrivak\\mondrivak-companion.exe\" --minimized"},
        {L"C:\\a.exe", {}, L"\"C:\\a.exe\""},
        {L"C:\\a.exe", {L"two words", L"x"}, L"\"C:\\a.exe\" \"two words\" x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runCommand(c.executable, c.arguments), c.command);
}

TEST(RunEntry, SetQueriedReplacedAndRemoved) {
    removeRunValue(entryName);
    EXPECT_FALSE(hasRunValue(entryName));

    setRunValue(entryName, L"\"C:\\old.exe\" --minimized");
    setRunValue(entryName, L"\"C:\\new.exe\" --minimized");
    EXPECT_TRUE(hasRunValue(entryName));
    EXPECT_EQ(storedValue(entryName), L"\"C:\\new.exe\" --minimized");

    removeRunValue(entryName);
    EXPECT_FALSE(hasRunValue(entryName));
    EXPECT_EQ(storedValue(entryName), L"<missing>");
    removeRunValue(entryName);
}

TEST(RunEntry, AMissingRunKeyIsNoEntryAndIsCreatedWhenNeeded) {
    HKEY saved = nullptr;
    // The key goes for the test; its values come back afterwards.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\MondrivakSavedRun", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &saved, nullptr),
              ERROR_SUCCESS);
    RegCopyTreeW(HKEY_CURRENT_USER, runKeyPath, saved);
    RegDeleteTreeW(HKEY_CURRENT_USER, runKeyPath);

    EXPECT_FALSE(hasRunValue(entryName));
    removeRunValue(entryName);
    setRunValue(entryName, L"\"C:\\a.exe\"");
    EXPECT_TRUE(hasRunValue(entryName));
    removeRunValue(entryName);

    HKEY run = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &run,
                    nullptr);
    RegCopyTreeW(saved, nullptr, run);
    RegCloseKey(run);
    RegCloseKey(saved);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\MondrivakSavedRun");
}

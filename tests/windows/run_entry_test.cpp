/*
 * Checks the command line built by runCommand, and then setRunValue, startsAtLogon and
 * removeRunValue against the current user's real registry. Whether the entry starts depends on two
 * values of the same name, the command below runKeyPath and Windows' mark below
 * startupApprovedRunPath. The tests read and write these with their own registry calls, and since
 * they share one entry name, each has to remove what it stored.
 */
#include "platform/windows/run_entry.h"

#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

using namespace mondrivak::platform;

namespace {

const std::wstring entryName = L"Mondrivak Companion Test";

// Gives "<missing>" for any failed read, also for text too long for the buffer. RRF_NOEXPAND keeps
// variables in the text as they are stored.
std::wstring storedValue(const std::wstring& name) {
    wchar_t data[1024];
    // In bytes, not characters, as RegGetValueW counts.
    DWORD size = sizeof data;
    DWORD type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, runKeyPath, name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                     data, &size) != ERROR_SUCCESS)
        return L"<missing>";
    EXPECT_EQ(type, DWORD(REG_SZ));
    return data;
}

// Sets the mark that Windows' own switch keeps for the Run value `name`.
void setMark(const std::wstring& name, DWORD type, const std::vector<BYTE>& mark) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, startupApprovedRunPath, name.c_str(), type,
                              mark.data(), DWORD(mark.size())),
              ERROR_SUCCESS);
}

bool hasMark(const std::wstring& name) {
    // With no place for type, data or size, the call only tells whether the value exists.
    return RegGetValueW(HKEY_CURRENT_USER, startupApprovedRunPath, name.c_str(), RRF_RT_ANY,
                        nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

} // namespace

TEST(RunEntry, CommandQuotesThePathAndArgumentsWithBlanks) {
    struct Case {
        std::wstring executable;
        std::vector<std::wstring> arguments;
        std::wstring command;
    };
    // The program is quoted even without blanks and its slashes turned round; an argument is
    // quoted only when it has a blank, so `two words` is and `x` is not.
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
    // Clears what an interrupted run may have left.
    removeRunValue(entryName);
    EXPECT_FALSE(startsAtLogon(entryName));

    setRunValue(entryName, L"\"C:\\old.exe\" --minimized");
    // The second call must replace the first command, not fail because the value exists.
    setRunValue(entryName, L"\"C:\\new.exe\" --minimized");
    EXPECT_TRUE(startsAtLogon(entryName));
    EXPECT_EQ(storedValue(entryName), L"\"C:\\new.exe\" --minimized");

    removeRunValue(entryName);
    EXPECT_FALSE(startsAtLogon(entryName));
    EXPECT_EQ(storedValue(entryName), L"<missing>");
    // Removing an entry that is already gone must pass quietly.
    removeRunValue(entryName);
}

TEST(RunEntry, AMissingRunKeyIsNoEntryAndIsCreatedWhenNeeded) {
    HKEY saved = nullptr;
    // The key goes for the test; its values come back afterwards.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\MondrivakSavedRun", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &saved, nullptr),
              ERROR_SUCCESS);
    // Has to come before the deletion: from then until the copy back, the saved key holds the only
    // copy of the user's entries. The checks between are EXPECTs, so that a failed one still
    // reaches the restoring.
    RegCopyTreeW(HKEY_CURRENT_USER, runKeyPath, saved);
    RegDeleteTreeW(HKEY_CURRENT_USER, runKeyPath);

    EXPECT_FALSE(startsAtLogon(entryName));
    removeRunValue(entryName);
    setRunValue(entryName, L"\"C:\\a.exe\"");
    EXPECT_TRUE(startsAtLogon(entryName));
    // Takes the test's own entry out before the user's values return.
    removeRunValue(entryName);

    HKEY run = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &run,
                    nullptr);
    // Without a subkey name the contents of `saved` itself are copied.
    RegCopyTreeW(saved, nullptr, run);
    RegCloseKey(run);
    RegCloseKey(saved);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\MondrivakSavedRun");
}

// The user's switch in Task Manager or Settings leaves the Run value in place and marks it off:
// Windows then does not start it. Enabling the entry again takes the mark away.
TEST(RunEntry, WindowsOwnSwitchDecidesAndEnablingLiftsItsOffMark) {
    struct Case {
        const char* what;
        DWORD type;
        std::vector<BYTE> mark;
        bool starts;
    };
    // The last row begins with the same four bytes as the first but has another type, so it must
    // not count as off.
    const Case cases[] = {
        {"turned off",
         REG_BINARY,
         {0x03, 0, 0, 0, 0xd4, 0x0d, 0x43, 0x8d, 0xc8, 0x3b, 0xd9, 0x01},
         false},
        {"turned on again", REG_BINARY, {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"on, another form", REG_BINARY, {0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"off, another form", REG_BINARY, {0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"empty", REG_BINARY, {}, true},
        {"not Windows' form", REG_DWORD, {0x03, 0, 0, 0}, true},
    };
    const std::wstring command = L"\"C:\\a.exe\" --minimized";
    for (const Case& c : cases) {
        // The command is set before the mark, since setting it lifts a mark and would undo the
        // case.
        setRunValue(entryName, command);
        setMark(entryName, c.type, c.mark);
        EXPECT_EQ(startsAtLogon(entryName), c.starts) << c.what;

        setRunValue(entryName, command);
        EXPECT_TRUE(startsAtLogon(entryName)) << c.what;
        // Needed besides startsAtLogon, which is true as well when a mark that means on is left in
        // place.
        EXPECT_FALSE(hasMark(entryName)) << c.what;
    }

    // A mark alone starts nothing.
    removeRunValue(entryName);
    // A mark that means on, as one that means off would give false even if the missing command
    // went unnoticed.
    setMark(entryName, REG_BINARY, {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(startsAtLogon(entryName));
    RegDeleteKeyValueW(HKEY_CURRENT_USER, startupApprovedRunPath, entryName.c_str());
}

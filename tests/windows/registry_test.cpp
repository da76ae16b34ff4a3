/*
 * Writes real uninstall and legacy entries below HKEY_LOCAL_MACHINE, runs scanWowRoots over them
 * and compares the whole returned list, so order, duplicates and exact text all count. A test
 * fills its keys through writeKey and writeDword and then scans; the fixture deletes the keys
 * before and after it. The process therefore needs the right to write to that hive, and an entry
 * under a new name must also be added to the list in clean().
 */
#include "platform/windows/registry_scan.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

using namespace mondrivak::platform;

namespace {

const std::wstring uninstall32 =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::wstring uninstall64 = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::wstring legacy = L"SOFTWARE\\WOW6432Node\\Blizzard Entertainment\\World of Warcraft";
const std::wstring defaultRoot = L"C:\\Program Files (x86)\\World of Warcraft";

// The values' data as the registry stores it: UTF-16 units, NULs included, then extra bytes.
struct Value {
    std::wstring name;
    DWORD type;
    std::wstring units;
    // Lets a value have an odd number of bytes, which UTF-16 units alone cannot give.
    std::string extraBytes = {};
};

// Creates the key or opens the existing one, then stores each value exactly as given. A failed
// ASSERT leaves only this helper; the test that called it goes on.
void writeKey(const std::wstring& path, const std::vector<Value>& values) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const Value& v : values) {
        // No NUL is added here: text that is to be stored terminated must come through sz().
        std::string data(reinterpret_cast<const char*>(v.units.data()),
                         v.units.size() * sizeof(wchar_t));
        data += v.extraBytes;
        ASSERT_EQ(RegSetValueExW(key, v.name.c_str(), 0, v.type,
                                 reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size())),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

// Keeps the values that writeKey stored before, as RegCreateKeyExW opens a key that exists.
void writeDword(const std::wstring& path, const std::wstring& name, DWORD number) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof number);
    RegCloseKey(key);
}

// Makes the NUL part of size(), which writeKey goes by; the one behind c_str() is not counted.
std::wstring sz(const std::wstring& text) {
    return text + L'\0';
}

// Each test starts from a machine without the game's entries.
class RegistryScan : public ::testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    // Deleting a key that is not there fails, and that result is ignored.
    static void clean() {
        for (const std::wstring& base : {uninstall32, uninstall64}) {
            for (const wchar_t* name : {L"A Game", L"B Caps", L"C Multi", L"D Beta", L"E Empty",
                                        L"F None", L"G Number", L"H Odd", L"I Surrogate"})
                RegDeleteTreeW(HKEY_LOCAL_MACHINE, (base + name).c_str());
        }
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Blizzard Entertainment");
    }
};

const std::wstring marked = sz(L"\"C:\\ProgramData\\Launcher\\Uninstall.exe\" --uid=wow_enus");

} // namespace

TEST_F(RegistryScan, WithoutEntriesOnlyTheDefaultFolder) {
    EXPECT_EQ(scanWowRoots(), std::vector<std::wstring>{defaultRoot});
}

TEST_F(RegistryScan, MarkedEntriesOfBothKeysThenLegacyThenDefaultWithDuplicates) {
    writeKey(uninstall32 + L"A Game", {{L"UninstallString", REG_SZ, marked},
                                       {L"InstallLocation", REG_SZ, sz(L"D:\\Games\\WoW\\")}});
    // Left out of the expected list: the mark is matched with its case.
    writeKey(uninstall32 + L"B Caps", {{L"UninstallString", REG_SZ, sz(L"x --UID=WOW")},
                                       {L"InstallLocation", REG_SZ, sz(L"D:\\caps")}});
    // Two strings and the closing empty one. The mark is in the second, so looking at the first
    // alone would miss this entry.
    writeKey(uninstall32 + L"C Multi",
             {{L"UninstallString", REG_MULTI_SZ, sz(L"first") + sz(L"--uid=wow") + L'\0'},
              {L"InstallLocation", REG_EXPAND_SZ, sz(L"%ProgramFiles%\\WoW")}});
    writeKey(uninstall32 + L"E Empty", {{L"UninstallString", REG_SZ, sz(L"--uid=wowx")},
                                        {L"InstallLocation", REG_SZ, sz(L"")}});
    // Entries without an UninstallString, or with a location that is no text as in G Number, give
    // no root.
    writeKey(uninstall32 + L"F None", {{L"InstallLocation", REG_SZ, sz(L"D:\\none")}});
    writeKey(uninstall32 + L"G Number", {{L"UninstallString", REG_SZ, marked}});
    writeDword(uninstall32 + L"G Number", L"InstallLocation", 7);
    writeKey(uninstall64 + L"A Game",
             {{L"UninstallString", REG_EXPAND_SZ, marked},
              {L"InstallLocation", REG_MULTI_SZ, sz(defaultRoot) + sz(L"second") + L'\0'}});
    writeKey(legacy, {{L"InstallPath", REG_SZ, sz(defaultRoot)}});

    // The empty location of E Empty stays as an empty root, variables stay unexpanded and the
    // strings of a multi-string are joined by a line break. The default folder comes twice at the
    // end, once from the legacy key and once as the default.
    EXPECT_EQ(scanWowRoots(), (std::vector<std::wstring>{
                                  L"D:\\Games\\WoW\\",
                                  L"%ProgramFiles%\\WoW",
                                  L"",
                                  defaultRoot + L"\nsecond",
                                  defaultRoot,
                                  defaultRoot,
                              }));
}

TEST_F(RegistryScan, InvalidUtf16BecomesReplacementCharacters) {
    // Four units and one more byte make 9 bytes: the half unit at the end becomes one U+FFFD.
    // Neither location in this test ends in a NUL.
    writeKey(uninstall64 + L"H Odd",
             {{L"UninstallString", REG_SZ, marked}, {L"InstallLocation", REG_SZ, L"D:\\x", "y"}});
    // A high surrogate followed by `z` is no pair: it alone is replaced, and the `z` is kept.
    writeKey(uninstall64 + L"I Surrogate",
             {{L"UninstallString", REG_SZ, marked},
              {L"InstallLocation", REG_SZ, std::wstring(L"D:\\") + wchar_t(0xD800) + L"z"}});
    EXPECT_EQ(scanWowRoots(),
              (std::vector<std::wstring>{L"D:\\x\uFFFD", L"D:\\\uFFFDz", defaultRoot}));
}

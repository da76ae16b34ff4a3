/*
 * Asks the real system for the user's data folders and checks that each path has the expected
 * ending and names an existing directory. A GUID made up for the test drives the failure path,
 * where the error's text must carry the name passed in and the error code.
 */
#include "platform/windows/known_folders.h"
#include "platform/windows/system_error.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace mondrivak::platform;

namespace {

bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would pass a missing
    // path.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

TEST(KnownFolders, RoamingAndLocalDataFoldersOfTheUser) {
    const std::wstring roaming = roamingDataFolder();
    const std::wstring local = localDataFolder();
    EXPECT_TRUE(roaming.ends_with(L"\\AppData\\Roaming")) << roaming;
    EXPECT_TRUE(local.ends_with(L"\\AppData\\Local")) << local;
    EXPECT_TRUE(isFolder(roaming));
    EXPECT_TRUE(isFolder(local));
}

TEST(KnownFolders, AFolderTheSystemCannotGiveFailsWithItsCode) {
    const GUID unknown = {
        0x6d1a0b5e, 0x0d4c, 0x4c3a, {0x9b, 0x1e, 0x3f, 0x7a, 0x22, 0x10, 0x55, 0x01}};
    try {
        knownFolder(unknown, L"Unknown");
        FAIL() << "an unknown folder was found";
    } catch (const SystemError& e) {
        EXPECT_TRUE(e.text().starts_with(L"find the known folder Unknown: ")) << e.text();
        EXPECT_TRUE(e.text().ends_with(L" (os error " + std::to_wstring(e.code()) + L")"))
            << e.text();
        EXPECT_NE(e.code(), 0u);
    }
}

#include "platform/windows/system_error.h"
#include "platform/windows/win32_files.h"
#include "test_folder.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <windows.h>

using namespace mondrivak::platform;
using mondrivak::test::TestFolder;

namespace {

std::vector<std::wstring> names(const std::vector<FolderEntry>& entries) {
    std::vector<std::wstring> out;
    for (const FolderEntry& e : entries)
        out.push_back(e.name + (e.isLink ? L"@" : e.isDirectory ? L"/" : L""));
    std::sort(out.begin(), out.end());
    return out;
}

// The Windows code that the failure text carries; 0 when it carries none.
unsigned long codeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const SystemError& e) {
        const std::wstring marker = L" (os error " + std::to_wstring(e.code()) + L")";
        if (e.code() != 0) {
            EXPECT_TRUE(e.text().ends_with(marker)) << e.text();
        }
        return e.code();
    }
    ADD_FAILURE() << "the operation succeeded";
    return 0;
}

} // namespace

TEST(Win32Files, WriteReplacesReadsBackAndFolderCreationIsRecursive) {
    const TestFolder dir;
    win32::makeFolders(dir(L"a/b"));
    win32::makeFolders(dir(L"a/b"));
    win32::writeFile(dir(L"a/b/c.txt"), "premi\xC3\xA8re and longer");
    win32::writeFile(dir(L"a/b/c.txt"), "x\ny");
    EXPECT_EQ(dir.read(L"a/b/c.txt"), "x\ny");
    EXPECT_EQ(win32::readFile(dir(L"a/b/c.txt")), "x\ny");
    EXPECT_TRUE(win32::exists(dir(L"a/b")));
    EXPECT_TRUE(win32::exists(dir(L"a/b/c.txt")));
    EXPECT_FALSE(win32::exists(dir(L"a/nope")));
    // "/" works as a separator, as the program's paths have it.
    win32::writeFile(dir.path() + L"/slashes.txt", "");
    EXPECT_EQ(win32::readFile(dir(L"slashes.txt")), "");
}

TEST(Win32Files, ReadsOnlyRegularFiles) {
    const TestFolder dir;
    dir.mkdir(L"folder");
    for (const std::wstring& path : {dir(L"folder"), std::wstring(L"NUL")}) {
        try {
            win32::readFile(path);
            ADD_FAILURE() << "read succeeded";
        } catch (const SystemError& e) {
            EXPECT_EQ(e.text(), L"read " + path + L": not a regular file");
        }
    }
    EXPECT_EQ(codeOf([&] { win32::readFile(dir(L"missing.txt")); }), ERROR_FILE_NOT_FOUND);
}

TEST(Win32Files, ListsEntriesWithFlags) {
    const TestFolder dir;
    dir.write(L"d/file", "1");
    dir.mkdir(L"d/sub");
    dir.folderLink(dir(L"d/sub"), L"d/link");
    EXPECT_EQ(names(win32::listFolder(dir(L"d"))),
              (std::vector<std::wstring>{L"file", L"link@", L"sub/"}));
    dir.mkdir(L"empty");
    EXPECT_TRUE(win32::listFolder(dir(L"empty")).empty());
    EXPECT_NE(codeOf([&] { win32::listFolder(dir(L"d/file")); }), 0u);
    EXPECT_EQ(codeOf([&] { win32::listFolder(dir(L"none")); }), ERROR_PATH_NOT_FOUND);
}

TEST(Win32Files, ExistsFollowsLinks) {
    const TestFolder dir;
    dir.mkdir(L"target");
    dir.mkdir(L"gone");
    dir.folderLink(dir(L"target"), L"link");
    dir.folderLink(dir(L"gone"), L"dangling");
    EXPECT_TRUE(win32::exists(dir(L"link")));
    EXPECT_TRUE(win32::exists(dir(L"dangling")));
    RemoveDirectoryW(dir(L"gone").c_str());
    EXPECT_FALSE(win32::exists(dir(L"dangling")));
}

TEST(Win32Files, RemoveIsRecursiveAndLeavesWhatALinkLeadsTo) {
    const TestFolder dir;
    dir.write(L"target/keep.txt", "keep");
    dir.write(L"tree/a/b.txt", "b");
    dir.write(L"tree/c.txt", "c");
    win32::removeTree(dir(L"tree"));
    win32::removeTree(dir(L"nothing/here"));
    EXPECT_FALSE(dir.has(L"tree"));

    // Windows removes the link itself. Wine 8 follows it instead: it refuses a folder that
    // holds files (145, "directory not empty") and would remove an empty one, so the link here
    // leads to a folder with a file, which must stay either way.
    dir.folderLink(dir(L"target"), L"link");
    try {
        win32::removeTree(dir(L"link"));
        EXPECT_FALSE(dir.has(L"link"));
    } catch (const SystemError& e) {
        EXPECT_EQ(e.code(), DWORD(ERROR_DIR_NOT_EMPTY)) << e.text();
    }
    EXPECT_EQ(dir.read(L"target/keep.txt"), "keep");
}

TEST(Win32Files, RenameAndCopyReplaceTheTarget) {
    const TestFolder dir;
    dir.write(L"a.txt", "new");
    dir.write(L"b.txt", "old");
    win32::rename(dir(L"a.txt"), dir(L"b.txt"));
    EXPECT_EQ(dir.read(L"b.txt"), "new");
    EXPECT_FALSE(dir.has(L"a.txt"));

    dir.write(L"c.txt", "older and longer");
    win32::copyFile(dir(L"b.txt"), dir(L"c.txt"));
    EXPECT_EQ(dir.read(L"c.txt"), "new");
    win32::copyFile(dir(L"b.txt"), dir(L"d.txt"));
    EXPECT_EQ(dir.read(L"d.txt"), "new");

    dir.mkdir(L"folder/inner");
    win32::rename(dir(L"folder"), dir(L"moved"));
    EXPECT_TRUE(dir.has(L"moved/inner"));
}

TEST(Win32Files, FailuresCarryTheWindowsCode) {
    const TestFolder dir;
    dir.write(L"full", "x");
    dir.write(L"folder/x", "x");
    dir.mkdir(L"other/y");
    struct Case {
        const char* what;
        std::function<void()> operation;
        unsigned long code;
    };
    const Case cases[] = {
        {"folder below a file", [&] { win32::makeFolders(dir(L"full/sub")); },
         ERROR_PATH_NOT_FOUND},
        {"folder where a file is", [&] { win32::makeFolders(dir(L"full")); }, ERROR_ALREADY_EXISTS},
        {"write into a missing folder", [&] { win32::writeFile(dir(L"no/file"), "x"); },
         ERROR_PATH_NOT_FOUND},
        {"rename over a folder", [&] { win32::rename(dir(L"folder"), dir(L"other")); },
         ERROR_ACCESS_DENIED},
        {"rename a missing file", [&] { win32::rename(dir(L"none"), dir(L"x")); },
         ERROR_FILE_NOT_FOUND},
        {"copy a missing file", [&] { win32::copyFile(dir(L"none"), dir(L"x")); },
         ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codeOf(c.operation), c.code) << c.what;
}

TEST(Win32Files, AnOpenFileCannotBeReplacedAndSaysSo) {
    const TestFolder dir;
    dir.write(L"busy.txt", "x");
    HANDLE open =
        CreateFileW(dir(L"busy.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    EXPECT_EQ(codeOf([&] { win32::writeFile(dir(L"busy.txt"), "y"); }), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(codeOf([&] { win32::readFile(dir(L"busy.txt")); }), ERROR_SHARING_VIOLATION);
    CloseHandle(open);
    EXPECT_EQ(win32::readFile(dir(L"busy.txt")), "x");
}

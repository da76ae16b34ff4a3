#include "platform/windows/system_error.h"
#include "platform/windows/win32_files.h"
#include "test_folder.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <numeric>
#include <optional>
#include <utility>
// aclapi.h and sddl.h need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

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

// Why the operation refused the path, which the refusal must name as given; nothing when it
// was not refused.
std::optional<win32::Refusal> refusalOf(const std::wstring& path,
                                        const std::function<void()>& operation) {
    try {
        operation();
    } catch (const win32::FileRefused& e) {
        EXPECT_EQ(e.path(), path);
        return e.reason();
    } catch (const SystemError& e) {
        ADD_FAILURE() << "failed instead: " << e.what();
    }
    return std::nullopt;
}

// The file operations' disk calls in their order, each with the path it concerns: a handle is
// known by the path it was opened for.
class RecordingDiskCalls final : public win32::DiskCalls {
public:
    struct Call {
        std::wstring kind; // "write", "flush" or "move"
        std::wstring path;
        std::wstring to;
        unsigned long flags = 0;
    };

    void* createFile(const wchar_t* path, unsigned long access, unsigned long share,
                     unsigned long disposition, unsigned long flags) const override {
        void* const handle = DiskCalls::createFile(path, access, share, disposition, flags);
        const DWORD error = GetLastError();
        m_paths[handle] = native(path);
        SetLastError(error);
        return handle;
    }
    bool writeFile(void* file, const void* data, unsigned long size,
                   unsigned long* written) const override {
        return record({L"write", m_paths[file], {}, 0},
                      DiskCalls::writeFile(file, data, size, written));
    }
    bool flushFileBuffers(void* file) const override {
        return record({L"flush", m_paths[file], {}, 0}, DiskCalls::flushFileBuffers(file));
    }
    bool moveFileEx(const wchar_t* from, const wchar_t* to, unsigned long flags) const override {
        return record({L"move", native(from), native(to), flags},
                      DiskCalls::moveFileEx(from, to, flags));
    }

    const std::vector<Call>& calls() const { return m_calls; }

    static std::wstring native(std::wstring path) {
        std::replace(path.begin(), path.end(), L'/', L'\\');
        return path;
    }

private:
    bool record(Call call, bool result) const {
        const DWORD error = GetLastError();
        m_calls.push_back(std::move(call));
        SetLastError(error);
        return result;
    }

    mutable std::map<void*, std::wstring> m_paths;
    mutable std::vector<Call> m_calls;
};

// Stands in for the pause between two tries: keeps each wait's length and, at the first, does
// what the test says (lets go of a file, as the other program would). Also counts the moves that
// found a read-only file in their way.
class InjectedWaits final : public win32::DiskCalls {
public:
    explicit InjectedWaits(std::function<void()> atFirstWait = {})
        : m_atFirstWait(std::move(atFirstWait)) {}

    void wait(unsigned long milliseconds) const override {
        m_waits.push_back(milliseconds);
        if (m_waits.size() == 1 && m_atFirstWait)
            m_atFirstWait();
    }
    bool moveFileEx(const wchar_t* from, const wchar_t* to, unsigned long flags) const override {
        const DWORD attributes = GetFileAttributesW(to);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            ++m_readOnlyTargets;
        return DiskCalls::moveFileEx(from, to, flags);
    }

    const std::vector<unsigned long>& waits() const { return m_waits; }
    unsigned long waited() const { return std::accumulate(m_waits.begin(), m_waits.end(), 0ul); }
    int readOnlyTargets() const { return m_readOnlyTargets; }

private:
    std::function<void()> m_atFirstWait;
    mutable std::vector<unsigned long> m_waits;
    mutable int m_readOnlyTargets = 0;
};

// A file or folder that another program holds open, reading, with the sharing it allows.
class Hold {
public:
    Hold(const std::wstring& path, DWORD share)
        : m_handle(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { letGo(); }

    bool isHeld() const { return m_handle != INVALID_HANDLE_VALUE; }
    void letGo() {
        if (isHeld())
            CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE));
    }

private:
    HANDLE m_handle;
};

void markReadOnly(const std::wstring& path) {
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY)) << GetLastError();
}

bool isUnder(const std::wstring& path, const std::wstring& folder) {
    return path == folder || path.starts_with(folder + L'\\');
}

// What a power cut may not undo: each move puts in place only what is on the disk already (every
// file written under what moves flushed after its last write, and every folder between that file
// and what moves), and the folder it lands in is flushed before anything else is written or
// moved. Gives what is missing, one line each.
std::vector<std::wstring> unflushedMoves(const std::vector<RecordingDiskCalls::Call>& calls) {
    std::vector<std::wstring> missing;
    const auto flushedBetween = [&](const std::wstring& path, std::size_t after,
                                    std::size_t before) {
        for (std::size_t at = after + 1; at < before; ++at) {
            if (calls[at].kind == L"flush" && calls[at].path == path)
                return true;
        }
        return false;
    };
    for (std::size_t move = 0; move < calls.size(); ++move) {
        if (calls[move].kind != L"move")
            continue;
        const std::wstring& from = calls[move].path;
        const std::wstring& to = calls[move].to;
        if (!(calls[move].flags & MOVEFILE_WRITE_THROUGH))
            missing.push_back(L"move not written through: " + from);
        std::map<std::wstring, std::size_t> lastWrites;
        for (std::size_t at = 0; at < move; ++at) {
            if (calls[at].kind == L"write" && isUnder(calls[at].path, from))
                lastWrites[calls[at].path] = at;
        }
        for (const auto& [file, written] : lastWrites) {
            for (std::wstring path = file; isUnder(path, from);
                 path = path.substr(0, path.find_last_of(L'\\'))) {
                if (!flushedBetween(path, written, move))
                    missing.push_back(L"not flushed before " + from + L" moved: " + path);
            }
        }
        std::size_t next = move + 1;
        while (next < calls.size() && calls[next].kind == L"flush")
            ++next;
        const std::wstring folder = to.substr(0, to.find_last_of(L'\\'));
        if (!flushedBetween(folder, move, next))
            missing.push_back(L"folder not flushed after " + to + L" moved in: " + folder);
    }
    return missing;
}

// A bound far above every file of these tests.
constexpr std::uint64_t anySize = 1 << 20;

std::wstring sidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return L"?";
    std::wstring out = text;
    LocalFree(text);
    return out;
}

std::wstring currentUserSid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    return sidText(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
}

// Every entry of the access list: the account and the access it is allowed, or "denied".
std::vector<std::pair<std::wstring, DWORD>> accessList(const std::wstring& path) {
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &acl, nullptr, &descriptor),
              DWORD(ERROR_SUCCESS));
    std::vector<std::pair<std::wstring, DWORD>> entries;
    for (DWORD index = 0; acl && index < acl->AceCount; ++index) {
        void* ace = nullptr;
        GetAce(acl, index, &ace);
        if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            entries.emplace_back(L"denied", 0);
            continue;
        }
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        entries.emplace_back(sidText(PSID(&allowed->SidStart)), allowed->Mask);
    }
    LocalFree(descriptor);
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

TEST(Win32Files, WriteReplacesReadsBackAndFolderCreationIsRecursive) {
    const TestFolder dir;
    win32::makeFolders(dir(L"a/b"));
    win32::makeFolders(dir(L"a/b"));
    win32::writeFile(dir(L"a/b/c.txt"), "premi\xC3\xA8re and longer");
    win32::writeFile(dir(L"a/b/c.txt"), "x\ny");
    EXPECT_EQ(dir.read(L"a/b/c.txt"), "x\ny");
    EXPECT_EQ(win32::readFile(dir(L"a/b/c.txt"), anySize), "x\ny");
    EXPECT_TRUE(win32::exists(dir(L"a/b")));
    EXPECT_TRUE(win32::exists(dir(L"a/b/c.txt")));
    EXPECT_FALSE(win32::exists(dir(L"a/nope")));
    // "/" works as a separator, as the program's paths have it.
    win32::writeFile(dir.path() + L"/slashes.txt", "");
    EXPECT_EQ(win32::readFile(dir(L"slashes.txt"), anySize), "");
}

TEST(Win32Files, ReadsOnlyRegularFilesUpToTheBound) {
    const TestFolder dir;
    // The names kept for devices, bare, and (under Wine and before Windows 11) in any folder and
    // with any extension, and the device namespace.
    const std::wstring devices[] = {L"NUL",       L"CON",        dir(L"nul"), dir(L"Con.txt"),
                                    dir(L"com1"), L"\\\\.\\NUL", L"//./CON"};
    for (const std::wstring& path : devices) {
        EXPECT_EQ(refusalOf(path, [&] { win32::readFile(path, anySize); }),
                  win32::Refusal::notRegularFile)
            << path;
    }
    // Only the open shows a device that a link leads to.
    if (dir.hostLink("/dev/zero", L"zero-link")) {
        EXPECT_EQ(
            refusalOf(dir(L"zero-link"), [&] { win32::readFile(dir(L"zero-link"), anySize); }),
            win32::Refusal::notRegularFile);
    }
    dir.mkdir(L"folder");
    EXPECT_EQ(codeOf([&] { win32::readFile(dir(L"folder"), anySize); }), ERROR_ACCESS_DENIED);
    EXPECT_EQ(codeOf([&] { win32::readFile(dir(L"missing.txt"), anySize); }), ERROR_FILE_NOT_FOUND);

    dir.write(L"ten", "0123456789");
    EXPECT_EQ(win32::readFile(dir(L"ten"), 10), "0123456789");
    EXPECT_EQ(refusalOf(dir(L"ten"), [&] { win32::readFile(dir(L"ten"), 9); }),
              win32::Refusal::tooLarge);
    dir.write(L"empty", "");
    EXPECT_EQ(win32::readFile(dir(L"empty"), 0), "");
}

TEST(Win32Files, WritesNeverGoToADevice) {
    const TestFolder dir;
    dir.write(L"source", "x");
    const std::wstring target = dir(L"NUL.txt");
    EXPECT_EQ(refusalOf(target, [&] { win32::writeFile(target, "x"); }),
              win32::Refusal::notRegularFile);
    EXPECT_EQ(refusalOf(L"CON", [&] { win32::copyFile(dir(L"source"), L"CON"); }),
              win32::Refusal::notRegularFile);
    EXPECT_EQ(refusalOf(target, [&] { win32::writeNewFile(target, "x"); }),
              win32::Refusal::notRegularFile);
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
    dir.write(L"tree/a/b.txt", "b");
    dir.write(L"tree/c.txt", "c");
    win32::removeTree(dir(L"tree"));
    win32::removeTree(dir(L"nothing/here"));
    EXPECT_FALSE(dir.has(L"tree"));

    // Windows removes a link itself. Wine 8 opens what a link leads to even when asked for the
    // link itself, and removes that (an empty folder, or nothing with 145, "directory not empty")
    // when asked to remove the link: the removal sees that the open did not reach a link, and
    // fails there with everything the link leads to left whole.
    struct Case {
        const char* what;
        const wchar_t* link;
        const wchar_t* target;
        const wchar_t* removed;
    };
    const Case cases[] = {
        {"a link given", L"link", L"target", L"link"},
        {"a link given, to an empty folder", L"link", L"empty", L"link"},
        {"a link in the tree", L"tree/sub/link", L"target", L"tree"},
        {"a link in the tree, to an empty folder", L"tree/sub/link", L"empty", L"tree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TestFolder folder;
        folder.write(L"target/keep.txt", "keep");
        folder.mkdir(L"empty");
        folder.write(L"tree/sub/file.txt", "file");
        folder.folderLink(folder(c.target), c.link);
        try {
            win32::removeTree(folder(c.removed));
            EXPECT_FALSE(folder.has(c.removed));
        } catch (const SystemError& e) {
            EXPECT_EQ(e.code(), DWORD(ERROR_NOT_A_REPARSE_POINT)) << e.text();
        }
        EXPECT_EQ(folder.read(L"target/keep.txt"), "keep");
        EXPECT_TRUE(folder.has(L"empty"));
    }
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

// What the program puts in place by a rename (state.json and the feed through a temporary file,
// the addon through a staging folder swapped in) survives a power cut at any moment.
TEST(Win32Files, PutsInPlaceOnlyWhatIsOnTheDisk) {
    const TestFolder dir;
    dir.write(L"shipped/Mondrivak.toc", "## Version: 2");
    dir.write(L"shipped/Libs/Lib.lua", "lib");
    dir.write(L"AddOns/Mondrivak/Mondrivak.toc", "## Version: 1");
    RecordingDiskCalls recorder;

    win32::writeFile(dir(L"state.json.tmp"), "{}", recorder);
    win32::rename(dir(L"state.json.tmp"), dir(L"state.json"), recorder);
    win32::makeFolders(dir(L"AddOns/.mondrivak-staging/Libs"));
    win32::copyFile(dir(L"shipped/Mondrivak.toc"), dir(L"AddOns/.mondrivak-staging/Mondrivak.toc"),
                    recorder);
    win32::copyFile(dir(L"shipped/Libs/Lib.lua"), dir(L"AddOns/.mondrivak-staging/Libs/Lib.lua"),
                    recorder);
    win32::rename(dir(L"AddOns/Mondrivak"), dir(L"AddOns/.mondrivak-old"), recorder);
    win32::rename(dir(L"AddOns/.mondrivak-staging"), dir(L"AddOns/Mondrivak"), recorder);
    EXPECT_EQ(dir.read(L"AddOns/Mondrivak/Libs/Lib.lua"), "lib");

    const auto moves = std::count_if(recorder.calls().begin(), recorder.calls().end(),
                                     [](const auto& call) { return call.kind == L"move"; });
    EXPECT_EQ(moves, 3);
    for (const std::wstring& line : unflushedMoves(recorder.calls()))
        ADD_FAILURE() << std::string(line.begin(), line.end());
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
    // Held past the bound of the waits.
    const InjectedWaits waits;
    EXPECT_EQ(codeOf([&] { win32::writeFile(dir(L"busy.txt"), "y", waits); }),
              ERROR_SHARING_VIOLATION);
    EXPECT_EQ(waits.waited(), win32::heldFileWaitMs);
    EXPECT_EQ(codeOf([&] { win32::readFile(dir(L"busy.txt"), anySize); }), ERROR_SHARING_VIOLATION);
    CloseHandle(open);
    EXPECT_EQ(win32::readFile(dir(L"busy.txt"), anySize), "x");
}

TEST(Win32Files, PrivateFolderAndNewFileLetInOnlyTheUserAndTheSystem) {
    const TestFolder dir;
    // The pattern's own separators come back.
    const std::wstring pattern = dir.path() + L"/update-XXXXXX";
    const std::wstring first = win32::createPrivateFolder(pattern);
    const std::wstring second = win32::createPrivateFolder(pattern);
    EXPECT_NE(first, second);
    for (const std::wstring& folder : {first, second}) {
        EXPECT_EQ(folder.size(), pattern.size());
        EXPECT_TRUE(folder.starts_with(dir.path() + L"/update-")) << folder;
        EXPECT_TRUE(win32::exists(folder));
    }
    // Nothing of the folder above, which lets everyone read under Wine and most users' folders
    // under Windows.
    const std::vector<std::pair<std::wstring, DWORD>> privateList = [] {
        std::vector<std::pair<std::wstring, DWORD>> list = {{L"S-1-5-18", FILE_ALL_ACCESS},
                                                            {currentUserSid(), FILE_ALL_ACCESS}};
        std::sort(list.begin(), list.end());
        return list;
    }();
    EXPECT_EQ(accessList(first), privateList);

    const std::wstring package = first + L"/package.msi";
    win32::writeNewFile(package, std::string("MSI\0bytes", 9));
    EXPECT_EQ(dir.read(package.substr(dir.path().size() + 1)), std::string("MSI\0bytes", 9));
    EXPECT_EQ(accessList(package), privateList);

    const std::wstring dangling = first + L"/dangling";
    dir.mkdir(L"gone");
    dir.folderLink(dir(L"gone"), dangling.substr(dir.path().size() + 1));
    RemoveDirectoryW(dir(L"gone").c_str());
    struct Case {
        const char* what;
        std::function<void()> operation;
        unsigned long code;
    };
    const Case cases[] = {
        {"a file that exists", [&] { win32::writeNewFile(package, "again"); }, ERROR_FILE_EXISTS},
        {"a link, even one that leads nowhere", [&] { win32::writeNewFile(dangling, "x"); },
         ERROR_FILE_EXISTS},
        {"a pattern without the placeholder",
         [&] { win32::createPrivateFolder(dir.path() + L"/update-"); }, ERROR_INVALID_PARAMETER},
        {"a missing folder above", [&] { win32::createPrivateFolder(dir(L"none/u-XXXXXX")); },
         ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codeOf(c.operation), c.code) << c.what;
    EXPECT_EQ(dir.read(package.substr(dir.path().size() + 1)), std::string("MSI\0bytes", 9));
}

TEST(Win32Files, TellsWhatTheUserOwns) {
    const TestFolder dir;
    dir.mkdir(L"mine");
    EXPECT_TRUE(win32::ownedByCurrentUser(dir(L"mine")));
    EXPECT_TRUE(win32::ownedByCurrentUser(win32::createPrivateFolder(dir.path() + L"/u-XXXXXX")));
    EXPECT_FALSE(win32::ownedByCurrentUser(dir(L"none")));
    dir.mkdir(L"theirs");
    if (dir.hostGiveAway(L"theirs")) {
        EXPECT_FALSE(win32::ownedByCurrentUser(dir(L"theirs")));
    }
}

// An antivirus, the search indexer or a sync client opens what the program has just written, and
// the game reads the feed at "/reload": each lets go soon. The program's replacements, removals
// and writes wait for that, up to the bound, past which they fail as they always did, with
// nothing lost. Each case runs twice: the holder lets go at the first wait, or never.
TEST(Win32Files, WaitsForWhatAnotherProgramHoldsForAMoment) {
    constexpr DWORD noDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
    constexpr DWORD allSharing = noDelete | FILE_SHARE_DELETE;
    struct File {
        std::wstring path;
        std::string bytes;
        bool readOnly = false;
    };
    struct Case {
        const char* what;
        std::vector<File> files;
        // What the other program holds, and the sharing it allows.
        std::wstring held;
        DWORD share;
        std::function<void(const TestFolder&, const win32::DiskCalls&)> operation;
        // The tree once done, and the failure and the tree when the holder never lets go.
        std::string done;
        unsigned long code;
        std::string kept;
        // What else happens at the first wait, before the holder lets go.
        std::function<void(const TestFolder&)> meanwhile = {};
    };
    const auto rename = [](const wchar_t* from, const wchar_t* to) {
        return [=](const TestFolder& dir, const win32::DiskCalls& calls) {
            win32::rename(dir(from), dir(to), calls);
        };
    };
    const auto remove = [](const wchar_t* path) {
        return [=](const TestFolder& dir, const win32::DiskCalls& calls) {
            win32::removeTree(dir(path), calls);
        };
    };
    // What one who may write in the tree can do while the removal waits: rename a folder of the
    // tree away and put a link to a folder outside it in its place.
    const auto swapForLink = [](const wchar_t* folder, const wchar_t* outside) {
        return [=](const TestFolder& dir) {
            if (MoveFileExW(dir(folder).c_str(), dir(L"away").c_str(), 0))
                dir.folderLink(dir(outside), folder);
        };
    };
    const Case cases[] = {
        {"the feed replaced while the game reads it",
         {{L"Feed.lua", "old"}, {L"Feed.lua.tmp", "new"}},
         L"Feed.lua",
         noDelete,
         rename(L"Feed.lua.tmp", L"Feed.lua"),
         "Feed.lua = new\n",
         ERROR_ACCESS_DENIED,
         "Feed.lua = old\nFeed.lua.tmp = new\n"},
        {"the feed replaced while the file just written is scanned",
         {{L"Feed.lua", "old"}, {L"Feed.lua.tmp", "new"}},
         L"Feed.lua.tmp",
         noDelete,
         rename(L"Feed.lua.tmp", L"Feed.lua"),
         "Feed.lua = new\n",
         ERROR_SHARING_VIOLATION,
         "Feed.lua = old\nFeed.lua.tmp = new\n"},
        {"a read-only feed replaced while the game reads it",
         {{L"Feed.lua", "old", true}, {L"Feed.lua.tmp", "new"}},
         L"Feed.lua",
         noDelete,
         rename(L"Feed.lua.tmp", L"Feed.lua"),
         "Feed.lua = new\n",
         ERROR_ACCESS_DENIED,
         "Feed.lua = old (read-only)\nFeed.lua.tmp = new\n"},
        {"a file removed while it is read",
         {{L"AddOns/Mondrivak_Feed/Feed.lua", "feed"}},
         L"AddOns/Mondrivak_Feed/Feed.lua",
         noDelete,
         remove(L"AddOns/Mondrivak_Feed"),
         "AddOns/\n",
         ERROR_SHARING_VIOLATION,
         "AddOns/\nAddOns/Mondrivak_Feed/\nAddOns/Mondrivak_Feed/Feed.lua = feed\n"},
        {"a read-only file removed while it is read",
         {{L"AddOns/Mondrivak/Mondrivak.toc", "## Version: 1", true}},
         L"AddOns/Mondrivak/Mondrivak.toc",
         noDelete,
         remove(L"AddOns/Mondrivak"),
         "AddOns/\n",
         ERROR_SHARING_VIOLATION,
         // A file that cannot go keeps its mark.
         "AddOns/\nAddOns/Mondrivak/\nAddOns/Mondrivak/Mondrivak.toc = ## Version: 1 "
         "(read-only)\n"},
        {"a folder removed while it is open",
         {{L"AddOns/.mondrivak-staging/Libs/Lib.lua", "lib"}},
         L"AddOns/.mondrivak-staging",
         noDelete,
         remove(L"AddOns/.mondrivak-staging"),
         "AddOns/\n",
         ERROR_SHARING_VIOLATION,
         // Nothing in it goes while it cannot be.
         "AddOns/\nAddOns/.mondrivak-staging/\nAddOns/.mondrivak-staging/Libs/\n"
         "AddOns/.mondrivak-staging/Libs/Lib.lua = lib\n"},
        {"a folder of the tree swapped for a link to a folder outside while a file in it is read",
         {{L"mondrivak-update-abc123/sub/a", "a"},
          {L"mondrivak-update-abc123/sub/Docs/notes.txt", "notes"},
          {L"Elsewhere/Docs/precious.txt", "precious"}},
         L"mondrivak-update-abc123/sub/a",
         noDelete,
         remove(L"mondrivak-update-abc123"),
         // The folder being emptied is held: it cannot be renamed away.
         "Elsewhere/\nElsewhere/Docs/\nElsewhere/Docs/precious.txt = precious\n",
         ERROR_SHARING_VIOLATION,
         "Elsewhere/\nElsewhere/Docs/\nElsewhere/Docs/precious.txt = precious\n"
         "mondrivak-update-abc123/\nmondrivak-update-abc123/sub/\n"
         "mondrivak-update-abc123/sub/Docs/\nmondrivak-update-abc123/sub/Docs/notes.txt = notes\n"
         "mondrivak-update-abc123/sub/a = a\n",
         swapForLink(L"mondrivak-update-abc123/sub", L"Elsewhere")},
        {"a folder removed while a file in it is read, deletion allowed",
         {{L"AddOns/.mondrivak-old/Mondrivak.toc", "## Version: 1"}},
         L"AddOns/.mondrivak-old/Mondrivak.toc",
         allSharing,
         remove(L"AddOns/.mondrivak-old"),
         "AddOns/\n",
         ERROR_DIR_NOT_EMPTY,
         // The file was removed; it went when the other program let go.
         "AddOns/\nAddOns/.mondrivak-old/\n"},
        {"a file written while it is read",
         {{L"state.json.tmp", "old"}},
         L"state.json.tmp",
         FILE_SHARE_READ,
         [](const TestFolder& dir, const win32::DiskCalls& calls) {
             win32::writeFile(dir(L"state.json.tmp"), "new", calls);
         },
         "state.json.tmp = new\n",
         ERROR_SHARING_VIOLATION,
         "state.json.tmp = old\n"},
        {"a file copied over one that is read",
         {{L"shipped/Mondrivak.toc", "2"}, {L"staging/Mondrivak.toc", "1"}},
         L"staging/Mondrivak.toc",
         FILE_SHARE_READ,
         [](const TestFolder& dir, const win32::DiskCalls& calls) {
             win32::copyFile(dir(L"shipped/Mondrivak.toc"), dir(L"staging/Mondrivak.toc"), calls);
         },
         "shipped/\nshipped/Mondrivak.toc = 2\nstaging/\nstaging/Mondrivak.toc = 2\n",
         ERROR_SHARING_VIOLATION,
         "shipped/\nshipped/Mondrivak.toc = 2\nstaging/\nstaging/Mondrivak.toc = 1\n"},
    };
    for (const Case& c : cases) {
        for (const bool letsGo : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (letsGo ? ", let go" : ", held"));
            const TestFolder dir;
            for (const File& file : c.files) {
                dir.write(file.path, file.bytes);
                if (file.readOnly)
                    markReadOnly(dir(file.path));
            }
            Hold hold(dir(c.held), c.share);
            ASSERT_TRUE(hold.isHeld()) << GetLastError();
            const InjectedWaits waits([&] {
                if (c.meanwhile)
                    c.meanwhile(dir);
                if (letsGo)
                    hold.letGo();
            });
            if (letsGo) {
                EXPECT_NO_THROW(c.operation(dir, waits));
                EXPECT_EQ(waits.waits().size(), 1u);
                EXPECT_EQ(dir.tree(), c.done);
            } else {
                EXPECT_EQ(codeOf([&] { c.operation(dir, waits); }), c.code);
                EXPECT_EQ(waits.waited(), win32::heldFileWaitMs);
                EXPECT_GT(waits.waits().size(), 3u);
                for (const unsigned long step : waits.waits())
                    EXPECT_LE(step, 100u);
                hold.letGo();
                EXPECT_EQ(dir.tree(), c.kept);
            }
            EXPECT_EQ(waits.readOnlyTargets(), 0);
        }
    }
}

// The program's own files go and are replaced whatever a copy tool or sync client marked them.
TEST(Win32Files, TheProgramsOwnReadOnlyFilesGoAndAreReplaced) {
    const TestFolder dir;
    dir.write(L"AddOns/Mondrivak/Mondrivak.toc", "## Version: 1");
    dir.write(L"AddOns/Mondrivak/Libs/Lib.lua", "lib");
    dir.write(L"AddOns/Mondrivak_Feed/Feed.lua", "old");
    dir.write(L"AddOns/Mondrivak_Feed/Feed.lua.tmp", "new");
    // What a write that failed left behind.
    dir.write(L"state.json.tmp", "part");
    for (const wchar_t* file : {L"AddOns/Mondrivak/Mondrivak.toc", L"AddOns/Mondrivak/Libs/Lib.lua",
                                L"AddOns/Mondrivak_Feed/Feed.lua", L"state.json.tmp"})
        markReadOnly(dir(file));
    const InjectedWaits waits;
    win32::removeTree(dir(L"AddOns/Mondrivak"), waits);
    win32::rename(dir(L"AddOns/Mondrivak_Feed/Feed.lua.tmp"),
                  dir(L"AddOns/Mondrivak_Feed/Feed.lua"), waits);
    win32::writeFile(dir(L"state.json.tmp"), "{}", waits);
    win32::rename(dir(L"state.json.tmp"), dir(L"state.json"), waits);
    EXPECT_EQ(dir.tree(), "AddOns/\nAddOns/Mondrivak_Feed/\nAddOns/Mondrivak_Feed/Feed.lua = new\n"
                          "state.json = {}\n");
    // Windows refuses to replace a read-only file, which Wine replaces all the same: the move
    // must not meet one.
    EXPECT_EQ(waits.readOnlyTargets(), 0);
    EXPECT_TRUE(waits.waits().empty());
}

// Refusals that no other program's hold explains fail at once, as they always did.
TEST(Win32Files, LastingRefusalsAreNotWaitedFor) {
    const TestFolder dir;
    dir.write(L"file", "x");
    dir.mkdir(L"folder");
    dir.mkdir(L"other");
    struct Case {
        const char* what;
        std::function<void(const win32::DiskCalls&)> operation;
        unsigned long code;
    };
    const Case cases[] = {
        {"rename over a folder",
         [&](const auto& calls) { win32::rename(dir(L"file"), dir(L"folder"), calls); },
         ERROR_ACCESS_DENIED},
        {"rename a folder over a folder",
         [&](const auto& calls) { win32::rename(dir(L"other"), dir(L"folder"), calls); },
         ERROR_ACCESS_DENIED},
        {"write where a folder is",
         [&](const auto& calls) { win32::writeFile(dir(L"folder"), "x", calls); },
         ERROR_ACCESS_DENIED},
        {"rename a missing file",
         [&](const auto& calls) { win32::rename(dir(L"none"), dir(L"file"), calls); },
         ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        const InjectedWaits waits;
        EXPECT_EQ(codeOf([&] { c.operation(waits); }), c.code) << c.what;
        EXPECT_TRUE(waits.waits().empty()) << c.what;
    }
    EXPECT_EQ(dir.read(L"file"), "x");
}

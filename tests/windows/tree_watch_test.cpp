#include "platform/windows/tree_watch.h"
#include "test_folder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <windows.h>

using namespace mondrivak::platform;
using mondrivak::test::TestFolder;

namespace {

// A read's events, which the test waits on as the program's watcher thread does.
class Waits final : public win32::ReadWaits {
public:
    void waitFor(void* event) override { m_events.push_back(event); }
    void stopWaiting(void* event) override { std::erase(m_events, event); }
    const std::vector<void*>& events() const { return m_events; }

private:
    std::vector<void*> m_events;
};

std::wstring withoutLongPrefix(std::wstring path) {
    return path.starts_with(L"\\\\?\\") ? path.substr(4) : path;
}

std::wstring finalPathOf(HANDLE handle) {
    wchar_t path[MAX_PATH * 2];
    const DWORD length = GetFinalPathNameByHandleW(handle, path, MAX_PATH * 2, 0);
    return length > 0 && length < MAX_PATH * 2 ? withoutLongPrefix(path) : L"?";
}

// Where a folder really is, links followed.
std::wstring realFolder(const std::wstring& path) {
    const HANDLE folder = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(folder, INVALID_HANDLE_VALUE)
        << "no folder at " << std::string(path.begin(), path.end());
    const std::wstring real = finalPathOf(folder);
    CloseHandle(folder);
    return real;
}

// The folder each handle that the watch opened is on.
class RecordingCalls final : public win32::DiskCalls {
public:
    void* createFile(const wchar_t* path, unsigned long access, unsigned long share,
                     unsigned long disposition, unsigned long flags) const override {
        void* const handle = DiskCalls::createFile(path, access, share, disposition, flags);
        const DWORD error = GetLastError();
        EXPECT_EQ(share, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        if (handle != INVALID_HANDLE_VALUE)
            m_folders.insert(finalPathOf(handle));
        SetLastError(error);
        return handle;
    }

    const std::set<std::wstring>& folders() const { return m_folders; }

private:
    mutable std::set<std::wstring> m_folders;
};

std::wstring reported(std::wstring path) {
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
}

void rename(const TestFolder& dir, const std::wstring& from, const std::wstring& to) {
    ASSERT_TRUE(MoveFileW(dir(from).c_str(), dir(to).c_str())) << GetLastError();
}

std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

struct Fixture {
    TestFolder dir;
    Waits waits;
    RecordingCalls calls;
    std::unique_ptr<win32::TreeWatch> watch;

    void start(const std::wstring& path, const std::wstring& top) {
        watch = std::make_unique<win32::TreeWatch>(dir(path), dir(top), waits, calls);
        watch->start();
    }

    // The path as the watch names it.
    std::wstring at(const std::wstring& relative) const { return reported(dir(relative)); }

    // Hands the watch each read that is done until every expected path has been reported, and
    // then whatever else is done already; a read that takes longer than a few seconds ends the
    // wait. Gives what was reported, sorted.
    std::vector<std::wstring> changes(const std::vector<std::wstring>& expected) {
        std::set<std::wstring> seen;
        const auto take = [&] {
            for (std::wstring& path : watch->takeChanges())
                seen.insert(std::move(path));
        };
        const auto all = [&] {
            return std::all_of(expected.begin(), expected.end(),
                               [&](const std::wstring& path) { return seen.contains(path); });
        };
        take();
        for (bool waiting = !all(); !waits.events().empty();) {
            const std::vector<void*> events = waits.events();
            const DWORD done = WaitForMultipleObjects(DWORD(events.size()), events.data(), FALSE,
                                                      waiting ? 5000 : 0);
            if (done >= WAIT_OBJECT_0 + events.size())
                break;
            watch->readDone(events[done - WAIT_OBJECT_0]);
            take();
            waiting = !all();
        }
        return {seen.begin(), seen.end()};
    }

    std::vector<std::wstring> changes(const std::wstring& expected) {
        return changes(std::vector<std::wstring>{expected});
    }
};

bool contains(const std::vector<std::wstring>& paths, const std::wstring& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Whether the watch holds any handle at or below the folder.
bool holdsBelow(const std::set<std::wstring>& folders, const std::wstring& folder) {
    return std::any_of(folders.begin(), folders.end(), [&](const std::wstring& held) {
        return CompareStringOrdinal(held.c_str(), int(std::min(held.size(), folder.size())),
                                    folder.c_str(), int(folder.size()), TRUE) == CSTR_EQUAL;
    });
}

} // namespace

// The installation's folder is watched for the accounts folder, whose name is compared ignoring
// case; nothing else of the installation is reported.
TEST(TreeWatch, ReportsWhatChangesBelowThePathAsReachedFromIt) {
    Fixture f;
    f.dir.write(L"Game/_retail_/WTF/Account/A/SavedVariables/Mondrivak.lua", "a");
    f.dir.write(L"Game/_retail_/WTF/Config.wtf", "x");
    f.dir.write(L"Game/_retail_/WTF/AccountBackup/A/z.lua", "z");
    f.dir.write(L"Game/_retail_/Interface/AddOns/X/x.lua", "x");
    f.start(L"Game/_retail_/wtf/ACCOUNT", L"Game/_retail_");
    EXPECT_TRUE(f.changes(std::vector<std::wstring>{}).empty());

    f.dir.write(L"Game/_retail_/WTF/Config.wtf", "y");
    f.dir.write(L"Game/_retail_/WTF/AccountBackup/A/z.lua", "y");
    f.dir.write(L"Game/_retail_/Interface/AddOns/X/x.lua", "y");
    f.dir.write(L"Game/_retail_/WTF/Account/A/SavedVariables/Mondrivak.lua", "b");
    const std::wstring file = f.at(L"Game/_retail_/wtf/ACCOUNT/A/SavedVariables/Mondrivak.lua");
    EXPECT_EQ(f.changes(file), std::vector<std::wstring>{file});

    // A folder made with a file in it: the file is reported, however soon it was written.
    f.dir.write(L"Game/_retail_/WTF/Account/NEW/SavedVariables/Mondrivak.lua", "c");
    const std::wstring made = f.at(L"Game/_retail_/wtf/ACCOUNT/NEW/SavedVariables/Mondrivak.lua");
    EXPECT_TRUE(contains(f.changes(made), made));

    EXPECT_EQ(f.calls.folders(), std::set<std::wstring>{realFolder(f.dir(L"Game/_retail_"))});
    EXPECT_EQ(f.watch->handleCount(), 1u);
}

// Players reset the game's settings by renaming the accounts folder, or the one above it, away;
// the game then makes it anew, or the player renames one back. The watch keeps to the path with
// the installation's handle alone, and with no check. With `WTF` a link to a folder kept
// elsewhere, which the installation's read does not cross, the accounts folder is watched where
// it leads, and the folder that holds it for its names.
TEST(TreeWatch, FollowsTheAccountsFolderRenamedAwayAndAnotherTakingItsPlace) {
    struct Case {
        const wchar_t* renamed;
        const wchar_t* to;
        // Where the old accounts folder is then.
        const wchar_t* old;
        // A folder with an account in it renamed to the path's folder, rather than the game
        // making the folders anew.
        bool renamedIn;
        // `WTF` a link to Synced/WTF.
        bool wtfLinked;
        // The path's folder missing is reported before the new one is made.
        bool apart;
    };
    for (const Case c :
         {Case{L"WTF/Account", L"WTF/Account.old", L"WTF/Account.old", false, false, false},
          Case{L"WTF", L"WTF.old", L"WTF.old/Account", false, false, false},
          Case{L"WTF", L"WTF.old", L"WTF.old/Account", true, false, false},
          Case{L"WTF/Account", L"WTF/Account.old", L"WTF/Account.old", false, true, false},
          Case{L"WTF/Account", L"WTF/Account.old", L"WTF/Account.old", false, true, true}}) {
        SCOPED_TRACE(narrow(c.renamed) + (c.renamedIn ? " renamed in" : " made anew") +
                     (c.wtfLinked ? ", WTF a link" : "") + (c.apart ? ", apart" : ""));
        Fixture f;
        if (c.wtfLinked) {
            f.dir.write(L"Synced/WTF/Account/A/SavedVariables/Mondrivak.lua", "a");
            f.dir.mkdir(L"Game/_retail_");
            f.dir.folderLink(f.dir(L"Synced/WTF"), L"Game/_retail_/WTF");
        } else {
            f.dir.write(L"Game/_retail_/WTF/Account/A/SavedVariables/Mondrivak.lua", "a");
        }
        f.dir.write(L"Game/Prepared/Account/A/SavedVariables/Mondrivak.lua", "prepared");
        f.start(L"Game/_retail_/WTF/Account", L"Game/_retail_");
        const std::wstring file = f.at(L"Game/_retail_/WTF/Account/A/SavedVariables/Mondrivak.lua");

        rename(f.dir, std::wstring(L"Game/_retail_/") + c.renamed,
               std::wstring(L"Game/_retail_/") + c.to);
        if (c.apart) {
            const std::wstring path = f.at(L"Game/_retail_/WTF/Account");
            EXPECT_TRUE(contains(f.changes(path), path));
            // The installation's folder, and the folder that the path's would be made in.
            EXPECT_EQ(f.watch->handleCount(), 2u);
        }
        if (c.renamedIn)
            rename(f.dir, L"Game/Prepared", L"Game/_retail_/WTF");
        else
            f.dir.write(L"Game/_retail_/WTF/Account/A/SavedVariables/Mondrivak.lua", "b");
        EXPECT_TRUE(contains(f.changes(file), file));

        // The new folder is watched, and the old one no longer is.
        f.dir.write(std::wstring(L"Game/_retail_/") + c.old + L"/A/SavedVariables/Other.lua", "x");
        f.dir.write(L"Game/_retail_/WTF/Account/A/SavedVariables/Mondrivak.lua", "c");
        const auto changes = f.changes(file);
        EXPECT_TRUE(contains(changes, file));
        EXPECT_FALSE(
            contains(changes, f.at(L"Game/_retail_/WTF/Account/A/SavedVariables/Other.lua")));
        std::set<std::wstring> held{realFolder(f.dir(L"Game/_retail_"))};
        if (c.wtfLinked)
            held.insert(
                {realFolder(f.dir(L"Synced/WTF")), realFolder(f.dir(L"Synced/WTF/Account"))});
        EXPECT_EQ(f.calls.folders(), held);
        EXPECT_EQ(f.watch->handleCount(), held.size());
    }
}

// Account folders kept elsewhere and linked into the game are watched where they lead, by a
// handle on the folder led to and one on the folder that holds it; a link back into the watched
// tree is not followed again.
TEST(TreeWatch, FollowsLinksToFoldersWhereTheyLeadNow) {
    Fixture f;
    f.dir.write(L"Game/_retail_/WTF/Account/A/x.lua", "x");
    f.dir.write(L"Synced/B/SavedVariables/Mondrivak.lua", "1");
    f.dir.write(L"Two/SavedVariables/Mondrivak.lua", "2");
    f.dir.folderLink(f.dir(L"Synced/B"), L"Game/_retail_/WTF/Account/B");
    f.dir.folderLink(f.dir(L"Game/_retail_/WTF/Account"), L"Synced/B/up");
    f.dir.folderLink(f.dir(L"Game/_retail_/WTF/Account/A"), L"Game/_retail_/WTF/Account/Z");
    f.start(L"Game/_retail_/WTF/Account", L"Game/_retail_");
    const std::wstring wtf = realFolder(f.dir(L"Game/_retail_/WTF"));
    const std::wstring linked = f.at(L"Game/_retail_/WTF/Account/B/SavedVariables/Mondrivak.lua");
    const std::wstring own = f.at(L"Game/_retail_/WTF/Account/A/x.lua");

    f.dir.write(L"Synced/B/SavedVariables/Mondrivak.lua", "changed");
    EXPECT_EQ(f.changes(linked), std::vector<std::wstring>{linked});
    f.dir.write(L"Game/_retail_/WTF/Account/A/x.lua", "changed");
    EXPECT_EQ(f.changes(own), std::vector<std::wstring>{own});
    EXPECT_EQ(f.calls.folders(), (std::set<std::wstring>{realFolder(f.dir(L"Game/_retail_")),
                                                         realFolder(f.dir(L"Synced/B")),
                                                         realFolder(f.dir(L"Synced"))}));
    EXPECT_EQ(f.watch->handleCount(), 3u);

    // The link goes, and comes back leading elsewhere: the files found there are new.
    f.dir.removeLink(L"Game/_retail_/WTF/Account/B");
    const std::wstring link = f.at(L"Game/_retail_/WTF/Account/B");
    EXPECT_TRUE(contains(f.changes(link), link));
    EXPECT_EQ(f.watch->handleCount(), 1u);
    f.dir.folderLink(f.dir(L"Two"), L"Game/_retail_/WTF/Account/B");
    EXPECT_TRUE(contains(f.changes(linked), linked));
    f.dir.write(L"Synced/B/SavedVariables/Mondrivak.lua", "no longer the game's");
    f.dir.write(L"Two/SavedVariables/Mondrivak.lua", "the game's");
    EXPECT_EQ(f.changes(linked), std::vector<std::wstring>{linked});
    f.dir.write(L"Game/_retail_/WTF/Account/A/x.lua", "again");
    EXPECT_EQ(f.changes(own), std::vector<std::wstring>{own});

    EXPECT_TRUE(f.calls.folders().contains(realFolder(f.dir(L"Two"))));
    EXPECT_TRUE(f.calls.folders().contains(realFolder(f.dir.path())));
    EXPECT_FALSE(holdsBelow(f.calls.folders(), wtf));
    EXPECT_EQ(f.watch->handleCount(), 3u);

    // The folder led to renamed away: let go of at once, and the link's path reported.
    rename(f.dir, L"Two", L"Two.old");
    EXPECT_TRUE(contains(f.changes(link), link));
    EXPECT_EQ(f.watch->handleCount(), 1u);
}

// A check renews what no longer stands for what is at its path: the installation's folder
// missing at the start, a link's target renamed away and made anew, the installation's folder
// gone and back.
TEST(TreeWatch, TakesUpWhatIsAtTheHandlesPathsNowOnACheck) {
    Fixture f;
    f.dir.mkdir(L"Game");
    f.start(L"Game/_retail_/WTF/Account", L"Game/_retail_");
    EXPECT_EQ(f.watch->handleCount(), 0u);
    f.dir.write(L"Game/_retail_/WTF/Account/A/x.lua", "x");
    f.dir.write(L"Synced/B/Mondrivak.lua", "1");
    f.dir.folderLink(f.dir(L"Synced/B"), L"Game/_retail_/WTF/Account/B");
    f.watch->check();
    EXPECT_EQ(f.watch->handleCount(), 3u);
    const std::wstring own = f.at(L"Game/_retail_/WTF/Account/A/x.lua");
    const std::wstring linked = f.at(L"Game/_retail_/WTF/Account/B/Mondrivak.lua");
    const auto found = f.changes({own, linked});
    EXPECT_TRUE(contains(found, own));
    EXPECT_TRUE(contains(found, linked));

    rename(f.dir, L"Synced/B", L"Synced/B.old");
    f.dir.write(L"Synced/B/Mondrivak.lua", "2");
    f.watch->check();
    EXPECT_TRUE(contains(f.changes(linked), linked));
    // Written under another name: a handle left on the old folder would report it as the game's.
    f.dir.write(L"Synced/B.old/Other.lua", "no longer the game's");
    f.dir.write(L"Synced/B/Mondrivak.lua", "3");
    EXPECT_EQ(f.changes(linked), std::vector<std::wstring>{linked});

    rename(f.dir, L"Game/_retail_", L"Game/_retail_.old");
    f.dir.write(L"Game/_retail_/WTF/Account/A/x.lua", "anew");
    f.watch->check();
    EXPECT_TRUE(contains(f.changes(own), own));
    f.dir.write(L"Game/_retail_.old/WTF/Account/A/other.lua", "no longer the game's");
    f.dir.write(L"Game/_retail_/WTF/Account/A/x.lua", "the game's");
    EXPECT_EQ(f.changes(own), std::vector<std::wstring>{own});
    // The new installation's folder has no link.
    EXPECT_EQ(f.watch->handleCount(), 1u);
    EXPECT_FALSE(holdsBelow(f.calls.folders(), realFolder(f.dir(L"Game/_retail_/WTF"))));
}

// More changes than a read's buffer holds: every file below the path counts as changed.
TEST(TreeWatch, ReportsEveryFileWhenMoreChangedThanAReadHolds) {
    Fixture f;
    f.dir.write(L"Game/_retail_/WTF/Account/A/SavedVariables/Mondrivak.lua", "a");
    f.start(L"Game/_retail_/WTF/Account", L"Game/_retail_");
    f.dir.mkdir(L"Game/_retail_/WTF/Account/A/Many");
    for (int i = 0; i < 1500; ++i)
        f.dir.write(L"Game/_retail_/WTF/Account/A/Many/file" + std::to_wstring(i) + L".txt", "x");
    const std::wstring untouched =
        f.at(L"Game/_retail_/WTF/Account/A/SavedVariables/Mondrivak.lua");
    EXPECT_TRUE(contains(f.changes(untouched), untouched));
}

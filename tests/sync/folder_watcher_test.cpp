#include "foundation/error.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "sync/folder_watcher.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

// Lets the operating system's notifications reach the watcher; virtual time stands still.
bool waitForChanges(const FolderWatcher& watcher) {
    const bool changed = waitUntil([&] { return watcher.pendingCount() > 0; });
    // Let a burst of notifications settle into the pending list.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return changed;
}

struct Fixture {
    TempDir dir;
    FakeClock clock;
    std::vector<QStringList> deliveries;
    std::unique_ptr<FolderWatcher> watcher;

    void watch(const QString& relative) {
        watcher = std::make_unique<FolderWatcher>(
            dir(relative), clock, folderWatchDebounceMs,
            [this](const QStringList& paths) { deliveries.push_back(paths); });
    }
};

} // namespace

TEST(FolderWatcher, ReportsAChangedFileAfterTheDebounce) {
    Fixture f;
    f.dir.write("Account/ACC/SavedVariables/Mondrivak.lua", "MondrivakDB = {}");
    f.watch("Account");
    f.dir.write("Account/ACC/SavedVariables/Mondrivak.lua", "MondrivakDB = { outbox = {} }");
    ASSERT_TRUE(waitForChanges(*f.watcher));
    f.clock.advance(folderWatchDebounceMs - 1);
    EXPECT_TRUE(f.deliveries.empty());
    f.clock.advance(1);
    ASSERT_EQ(f.deliveries.size(), 1u);
    EXPECT_TRUE(f.deliveries[0].contains(f.dir("Account/ACC/SavedVariables/Mondrivak.lua")));
    EXPECT_EQ(f.watcher->pendingCount(), 0);
}

TEST(FolderWatcher, EveryChangeRestartsTheDebounce) {
    Fixture f;
    f.dir.write("Account/A/SavedVariables/Mondrivak.lua", "x");
    f.dir.write("Account/B/SavedVariables/Other.lua", "x");
    f.watch("Account");
    f.dir.write("Account/A/SavedVariables/Mondrivak.lua", "y");
    ASSERT_TRUE(waitForChanges(*f.watcher));
    f.clock.advance(2000);
    f.dir.write("Account/B/SavedVariables/Other.lua", "y");
    ASSERT_TRUE(waitUntil([&] { return f.watcher->pendingCount() >= 2; }));
    f.clock.advance(2000);
    EXPECT_TRUE(f.deliveries.empty());
    f.clock.advance(1000);
    ASSERT_EQ(f.deliveries.size(), 1u);
    EXPECT_TRUE(f.deliveries[0].contains(f.dir("Account/A/SavedVariables/Mondrivak.lua")));
    EXPECT_TRUE(f.deliveries[0].contains(f.dir("Account/B/SavedVariables/Other.lua")));
}

TEST(FolderWatcher, FollowsFoldersCreatedLaterAndReplacedFiles) {
    Fixture f;
    f.dir.mkdir("Account");
    f.watch("Account");
    // A new account folder with its saved variables, as the game makes them at first login.
    f.dir.write("Account/NEW/SavedVariables/Mondrivak.lua", "a");
    ASSERT_TRUE(waitForChanges(*f.watcher));
    f.clock.advance(folderWatchDebounceMs);
    ASSERT_EQ(f.deliveries.size(), 1u);
    EXPECT_TRUE(f.deliveries[0].contains(f.dir("Account/NEW/SavedVariables/Mondrivak.lua")))
        << f.deliveries[0].join(u' ').toStdString();

    // The game writes by replacing: the old file becomes .bak and a new one takes its name.
    const QString file = f.dir("Account/NEW/SavedVariables/Mondrivak.lua");
    ASSERT_TRUE(QFile::rename(file, file + ".bak"));
    f.dir.write("Account/NEW/SavedVariables/Mondrivak.lua", "b");
    ASSERT_TRUE(waitForChanges(*f.watcher));
    f.clock.advance(folderWatchDebounceMs);
    ASSERT_EQ(f.deliveries.size(), 2u);
    EXPECT_TRUE(f.deliveries[1].contains(file));

    // And the new file is watched in its turn.
    f.dir.write("Account/NEW/SavedVariables/Mondrivak.lua", "c");
    ASSERT_TRUE(waitForChanges(*f.watcher));
    f.clock.advance(folderWatchDebounceMs);
    ASSERT_EQ(f.deliveries.size(), 3u);
    EXPECT_TRUE(f.deliveries[2].contains(file));
}

TEST(FolderWatcher, StoppingCancelsADeliveryNotYetDue) {
    Fixture f;
    f.dir.write("Account/A/x.lua", "x");
    f.watch("Account");
    f.dir.write("Account/A/x.lua", "y");
    ASSERT_TRUE(waitForChanges(*f.watcher));
    f.watcher.reset();
    f.clock.advance(folderWatchDebounceMs);
    EXPECT_TRUE(f.deliveries.empty());
    EXPECT_EQ(f.clock.pendingTimers(), 0u);
}

TEST(FolderWatcher, WatchesAnAccountWithManyCharacters) {
    Fixture f;
    // An account with characters on five realms, each with its folders and files, as the game
    // keeps them.
    constexpr int realms = 5;
    constexpr int characters = 10;
    f.dir.write("Account/ACC/SavedVariables/Mondrivak.lua", "a");
    for (int r = 0; r < realms; ++r) {
        for (int c = 0; c < characters; ++c) {
            const QString character = QStringLiteral("Account/ACC/R%1/C%2/").arg(r).arg(c);
            f.dir.write(character + "config-cache.wtf", "x");
            f.dir.mkdir(character + "SavedVariables");
        }
    }
    f.watch("Account");
    // Account, ACC, its SavedVariables and Mondrivak.lua; each realm; each character's folder,
    // file and SavedVariables.
    EXPECT_EQ(f.watcher->watchedCount(), 4 + realms + realms * characters * 3);

    f.dir.write("Account/ACC/R4/C9/new.lua", "x");
    ASSERT_TRUE(waitForChanges(*f.watcher));
    f.clock.advance(folderWatchDebounceMs);
    ASSERT_EQ(f.deliveries.size(), 1u);
    QStringList paths = f.deliveries[0];
    paths.sort();
    EXPECT_EQ(paths, (QStringList{f.dir("Account/ACC/R4/C9"), f.dir("Account/ACC/R4/C9/new.lua")}));
}

TEST(FolderWatcher, FollowsLinksToFoldersUnderTheNamesTheyAreReachedBy) {
    Fixture f;
    // Saved variables kept in a synced folder and linked into the game, an account folder that
    // is itself a link, and a link to a single file.
    f.dir.write("Game/Account/A/x.lua", "x");
    f.dir.write("Synced/SavedVariables/Mondrivak.lua", "a");
    f.dir.write("Outside/z.lua", "z");
    f.dir.symlink(f.dir("Synced/SavedVariables"), "Game/Account/A/SavedVariables");
    f.dir.symlink(f.dir("Outside/z.lua"), "Game/Account/A/z.lua");
    f.dir.symlink(f.dir("Game/Account"), "LinkedAccount");

    f.watch("LinkedAccount");
    f.dir.write("Synced/SavedVariables/Mondrivak.lua", "b");
    // What a file link leads to is not the game's: the game replaces its files.
    f.dir.write("Outside/z.lua", "changed");
    // Notifications come in order: once this change is in, one for the file link would be too.
    f.dir.write("Game/Account/A/x.lua", "changed");
    ASSERT_TRUE(waitForChanges(*f.watcher));
    f.clock.advance(folderWatchDebounceMs);
    ASSERT_EQ(f.deliveries.size(), 1u);
    QStringList paths = f.deliveries[0];
    paths.sort();
    EXPECT_EQ(paths, (QStringList{f.dir("LinkedAccount/A/SavedVariables/Mondrivak.lua"),
                                  f.dir("LinkedAccount/A/x.lua")}));
}

TEST(FolderWatcher, WatchesEachFolderOnceWhateverLinksLeadToIt) {
    Fixture f;
    f.dir.write("Account/A/SavedVariables/Mondrivak.lua", "a");
    // A loop back to the top, a link to its own folder, and a second way to an account folder
    // that comes before the folder's own name.
    f.dir.symlink(f.dir("Account"), "Account/A/up");
    f.dir.symlink(f.dir("Account/A/SavedVariables"), "Account/A/SavedVariables/self");
    f.dir.symlink(f.dir("Account/A"), "Account/0");

    f.watch("Account");
    // Account, A, SavedVariables and Mondrivak.lua.
    EXPECT_EQ(f.watcher->watchedCount(), 4);

    // A loop made while watching is not walked either.
    f.dir.symlink(f.dir("Account"), "Account/A/SavedVariables/again");
    ASSERT_TRUE(waitForChanges(*f.watcher));
    EXPECT_EQ(f.watcher->watchedCount(), 4);
    f.clock.advance(folderWatchDebounceMs);

    f.dir.write("Account/A/SavedVariables/Mondrivak.lua", "b");
    ASSERT_TRUE(waitForChanges(*f.watcher));
    f.clock.advance(folderWatchDebounceMs);
    ASSERT_EQ(f.deliveries.size(), 2u);
    EXPECT_EQ(f.deliveries[1], QStringList{f.dir("Account/A/SavedVariables/Mondrivak.lua")});
}

TEST(FolderWatcher, FollowsALinkToWhereItLeadsNow) {
    Fixture f;
    f.dir.write("Account/A/x.lua", "x");
    f.dir.write("One/Mondrivak.lua", "1");
    f.dir.write("Two/Mondrivak.lua", "2");
    const QString link = f.dir("Account/A/SavedVariables");
    f.dir.symlink(f.dir("One"), "Account/A/SavedVariables");
    f.watch("Account");
    const auto nextDelivery = [&f] {
        // The game's own file last: once its change is in, any earlier one would be too.
        f.dir.write("Account/A/x.lua", "changed");
        EXPECT_TRUE(waitForChanges(*f.watcher));
        f.clock.advance(folderWatchDebounceMs);
        EXPECT_FALSE(f.deliveries.empty());
        QStringList paths = f.deliveries.empty() ? QStringList() : f.deliveries.back();
        f.deliveries.clear();
        paths.sort();
        return paths;
    };

    // The link now leads to another folder, whose files are new to the watch.
    ASSERT_TRUE(QFile::remove(link));
    f.dir.symlink(f.dir("Two"), "Account/A/SavedVariables");
    EXPECT_EQ(nextDelivery(),
              (QStringList{f.dir("Account/A"), link + "/Mondrivak.lua", f.dir("Account/A/x.lua")}));
    f.dir.write("One/Mondrivak.lua", "no longer the game's");
    f.dir.write("Two/Mondrivak.lua", "the game's");
    EXPECT_EQ(nextDelivery(), (QStringList{link + "/Mondrivak.lua", f.dir("Account/A/x.lua")}));

    // Gone, it leads nowhere.
    ASSERT_TRUE(QFile::remove(link));
    EXPECT_EQ(nextDelivery(), (QStringList{f.dir("Account/A"), link, f.dir("Account/A/x.lua")}));
    f.dir.write("Two/Mondrivak.lua", "no longer the game's");
    EXPECT_EQ(nextDelivery(), QStringList{f.dir("Account/A/x.lua")});
}

TEST(FolderWatcher, AFolderThatCannotBeWatchedFailsTheWatch) {
    Fixture f;
    f.dir.symlink(f.dir("Nowhere"), "Dangling");
    for (const char* folder : {"Missing", "Dangling"})
        EXPECT_THROW(f.watch(folder), Error) << folder;
}

#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "sync/folder_watcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

QT_BEGIN_NAMESPACE
// Readable paths in the failures.
inline void PrintTo(const QStringList& paths, std::ostream* out) {
    *out << '{' << paths.join(u' ').toStdString() << '}';
}
QT_END_NAMESPACE

namespace {

// Lets the operating system's notifications reach the watcher until each of the expected
// changes is in; virtual time stands still. The watcher's thread may hand on in any order what the
// system told it at once, so a test names what it waits for.
bool waitForChanges(const FolderWatcher& watcher, const QStringList& expected) {
    const auto in = [&] {
        return std::all_of(expected.begin(), expected.end(),
                           [&](const QString& path) { return watcher.pending().contains(path); });
    };
    const bool changed = waitUntil(in);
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

    // Once the watch is set up on its thread.
    void watch(const QString& relative) {
        watcher = std::make_unique<FolderWatcher>(
            dir(relative), clock, folderWatchDebounceMs,
            [this](const QStringList& paths) { deliveries.push_back(paths); });
        ASSERT_TRUE(waitUntil([this] { return watcher->isReady(); }));
    }

    // The paths of the next delivery once the expected changes are in, sorted; empty when none
    // came.
    QStringList nextDelivery(const QStringList& expected) {
        waitForChanges(*watcher, expected);
        clock.advance(folderWatchDebounceMs);
        if (deliveries.empty())
            return {};
        QStringList paths = deliveries.back();
        deliveries.clear();
        paths.sort();
        return paths;
    }
};

} // namespace

TEST(FolderWatcher, ReportsAChangedFileAfterTheDebounce) {
    Fixture f;
    f.dir.write("Account/ACC/SavedVariables/Mondrivak.lua", "MondrivakDB = {}");
    f.watch("Account");
    f.dir.write("Account/ACC/SavedVariables/Mondrivak.lua", "MondrivakDB = { outbox = {} }");
    ASSERT_TRUE(waitForChanges(*f.watcher, {f.dir("Account/ACC/SavedVariables/Mondrivak.lua")}));
    f.clock.advance(folderWatchDebounceMs - 1);
    EXPECT_TRUE(f.deliveries.empty());
    f.clock.advance(1);
    ASSERT_EQ(f.deliveries.size(), 1u);
    EXPECT_TRUE(f.deliveries[0].contains(f.dir("Account/ACC/SavedVariables/Mondrivak.lua")));
    EXPECT_TRUE(f.watcher->pending().isEmpty());
}

TEST(FolderWatcher, EveryChangeRestartsTheDebounce) {
    Fixture f;
    f.dir.write("Account/A/SavedVariables/Mondrivak.lua", "x");
    f.dir.write("Account/B/SavedVariables/Other.lua", "x");
    f.watch("Account");
    f.dir.write("Account/A/SavedVariables/Mondrivak.lua", "y");
    ASSERT_TRUE(waitForChanges(*f.watcher, {f.dir("Account/A/SavedVariables/Mondrivak.lua")}));
    f.clock.advance(2000);
    f.dir.write("Account/B/SavedVariables/Other.lua", "y");
    ASSERT_TRUE(waitForChanges(*f.watcher, {f.dir("Account/B/SavedVariables/Other.lua")}));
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
    const QString file = f.dir("Account/NEW/SavedVariables/Mondrivak.lua");
    f.dir.write("Account/NEW/SavedVariables/Mondrivak.lua", "a");
    ASSERT_TRUE(waitForChanges(*f.watcher, {file}));
    f.clock.advance(folderWatchDebounceMs);
    ASSERT_EQ(f.deliveries.size(), 1u);
    EXPECT_TRUE(f.deliveries[0].contains(file));

    // The game writes by replacing: the old file becomes .bak and a new one takes its name.
    ASSERT_TRUE(QFile::rename(file, file + ".bak"));
    f.dir.write("Account/NEW/SavedVariables/Mondrivak.lua", "b");
    ASSERT_TRUE(waitForChanges(*f.watcher, {file, file + ".bak"}));
    f.clock.advance(folderWatchDebounceMs);
    ASSERT_EQ(f.deliveries.size(), 2u);
    EXPECT_TRUE(f.deliveries[1].contains(file));

    // And the new file is watched in its turn.
    f.dir.write("Account/NEW/SavedVariables/Mondrivak.lua", "c");
    ASSERT_TRUE(waitForChanges(*f.watcher, {file}));
    f.clock.advance(folderWatchDebounceMs);
    ASSERT_EQ(f.deliveries.size(), 3u);
    EXPECT_TRUE(f.deliveries[2].contains(file));
}

TEST(FolderWatcher, StoppingCancelsADeliveryNotYetDue) {
    Fixture f;
    f.dir.write("Account/A/x.lua", "x");
    f.watch("Account");
    f.dir.write("Account/A/x.lua", "y");
    ASSERT_TRUE(waitForChanges(*f.watcher, {f.dir("Account/A/x.lua")}));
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
    ASSERT_TRUE(waitForChanges(*f.watcher,
                               {f.dir("Account/ACC/R4/C9"), f.dir("Account/ACC/R4/C9/new.lua")}));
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
    ASSERT_TRUE(waitForChanges(*f.watcher, {f.dir("LinkedAccount/A/SavedVariables/Mondrivak.lua"),
                                            f.dir("LinkedAccount/A/x.lua")}));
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
    ASSERT_TRUE(waitForChanges(*f.watcher, {f.dir("Account/A/SavedVariables")}));
    EXPECT_EQ(f.watcher->watchedCount(), 4);
    f.clock.advance(folderWatchDebounceMs);

    f.dir.write("Account/A/SavedVariables/Mondrivak.lua", "b");
    ASSERT_TRUE(waitForChanges(*f.watcher, {f.dir("Account/A/SavedVariables/Mondrivak.lua")}));
    f.clock.advance(folderWatchDebounceMs);
    ASSERT_EQ(f.deliveries.size(), 2u);
    EXPECT_EQ(f.deliveries[1], QStringList{f.dir("Account/A/SavedVariables/Mondrivak.lua")});
}

TEST(FolderWatcher, FollowsALinkToWhereItLeadsNow) {
    Fixture f;
    f.dir.write("Account/A/x.lua", "x");
    f.dir.write("Account/A/y.lua", "y");
    f.dir.write("One/Mondrivak.lua", "1");
    f.dir.write("Two/Mondrivak.lua", "2");
    const QString link = f.dir("Account/A/SavedVariables");
    f.dir.symlink(f.dir("One"), "Account/A/SavedVariables");
    f.watch("Account");
    // The system hands on what it noted at once in no set order, so a step ends with two writes of
    // the watcher's own: once the second is in, everything noted with the first is too, and with it
    // every change of the step.
    const auto delivers = [&f](QStringList expected, const QString& mayAlsoCome = {}) {
        const QString first = f.dir("Account/A/x.lua");
        const QString second = f.dir("Account/A/y.lua");
        f.dir.write("Account/A/x.lua", "changed");
        expected.append(first);
        EXPECT_TRUE(waitForChanges(*f.watcher, expected));
        f.dir.write("Account/A/y.lua", "changed");
        expected.append(second);
        expected.sort();
        QStringList delivered = f.nextDelivery(expected);
        delivered.removeOne(mayAlsoCome);
        EXPECT_EQ(delivered, expected);
    };

    // The link now leads to another folder, whose files are new to the watch. The watch may look
    // between the removal and the new link, and rightly report the link gone for that moment.
    ASSERT_TRUE(QFile::remove(link));
    f.dir.symlink(f.dir("Two"), "Account/A/SavedVariables");
    delivers({f.dir("Account/A"), link + "/Mondrivak.lua"}, link);
    f.dir.write("One/Mondrivak.lua", "no longer the game's");
    f.dir.write("Two/Mondrivak.lua", "the game's");
    delivers({link + "/Mondrivak.lua"});

    // Gone, it leads nowhere.
    ASSERT_TRUE(QFile::remove(link));
    delivers({f.dir("Account/A"), link});
    f.dir.write("Two/Mondrivak.lua", "no longer the game's");
    delivers({});
}

// Players reset the game's settings by renaming the accounts folder, or the folder above it, away
// and letting the game make it anew; the watch takes up the new folder at the same path, the files
// found in it reported, and lets go of the old one.
TEST(FolderWatcher, KeepsToThePathWhenTheFolderThereIsReplaced) {
    struct Case {
        const char* renamed;
        const char* to;
        // Where the old accounts folder is then.
        const char* old;
    };
    for (const Case c : {Case{"WTF/Account", "WTF/Account.old", "WTF/Account.old"},
                         Case{"WTF", "WTF.old", "WTF.old/Account"}}) {
        SCOPED_TRACE(c.renamed);
        Fixture f;
        f.dir.write("WTF/Account/A/SavedVariables/Mondrivak.lua", "a");
        f.watch("WTF/Account");
        const QString file = f.dir("WTF/Account/A/SavedVariables/Mondrivak.lua");

        ASSERT_TRUE(QDir().rename(f.dir(c.renamed), f.dir(c.to)));
        f.dir.write("WTF/Account/A/SavedVariables/Mondrivak.lua", "b");
        EXPECT_TRUE(f.nextDelivery({file}).contains(file));

        // The new folder is watched, and the old one no longer is.
        f.dir.write(QString::fromLatin1(c.old) + "/A/SavedVariables/Other.lua", "x");
        f.dir.write("WTF/Account/A/SavedVariables/Mondrivak.lua", "c");
        const QStringList delivered = f.nextDelivery({file});
        EXPECT_TRUE(delivered.contains(file));
        EXPECT_FALSE(delivered.contains(f.dir("WTF/Account/A/SavedVariables/Other.lua")));
    }
}

// A folder removed, or not there yet, is watched once it is there.
TEST(FolderWatcher, WatchesAFolderOnceItIsThere) {
    Fixture f;
    f.dir.write("Game/Account/A/x.lua", "x");
    f.dir.symlink(f.dir("Nowhere"), "Dangling");
    f.watch("Game/Account");
    ASSERT_TRUE(QDir(f.dir("Game/Account")).removeRecursively());
    EXPECT_TRUE(f.nextDelivery({f.dir("Game/Account")}).contains(f.dir("Game/Account")));

    for (const QString folder : {"Game/Account", "Dangling"}) {
        SCOPED_TRACE(folder.toStdString());
        f.watch(folder);
        EXPECT_EQ(f.watcher->watchedCount(), 0);
        if (folder == "Dangling")
            f.dir.mkdir("Nowhere");
        const QString file = f.dir(folder + "/A/SavedVariables/Mondrivak.lua");
        f.dir.write(folder + "/A/SavedVariables/Mondrivak.lua", "a");
        EXPECT_TRUE(f.nextDelivery({file}).contains(file));
        f.dir.write(folder + "/A/SavedVariables/Mondrivak.lua", "b");
        EXPECT_TRUE(f.nextDelivery({file}).contains(file));
    }
}

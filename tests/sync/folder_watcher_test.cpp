#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "sync/folder_watcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

// Lets the operating system's notifications reach the watcher; virtual time stands still.
bool waitForChanges(const FolderWatcher& watcher) {
    QDeadlineTimer deadline(5000);
    while (watcher.pendingCount() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Let a burst of notifications settle into the pending list.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return watcher.pendingCount() > 0;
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
    QDeadlineTimer deadline(5000);
    while (f.watcher->pendingCount() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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

TEST(FolderWatcher, NeverFollowsLinks) {
    Fixture f;
    f.dir.write("Account/A/x.lua", "x");
    f.dir.write("Outside/deep/y.lua", "y");
    f.dir.write("Outside/z.lua", "z");
    f.dir.symlink(f.dir("Outside"), "Account/Linked");
    f.dir.symlink(f.dir("Outside/z.lua"), "Account/A/z.lua");
    f.dir.symlink(f.dir("Account"), "LinkedAccount");

    f.watch("LinkedAccount");
    EXPECT_EQ(f.watcher->watchedCount(), 0);

    f.watch("Account");
    f.dir.write("Outside/deep/y.lua", "changed");
    f.dir.write("Outside/z.lua", "changed");
    f.dir.write("Outside/new.lua", "new");
    // Notifications come in order: once this change is in, any through a link would be too.
    f.dir.write("Account/A/x.lua", "changed");
    ASSERT_TRUE(waitForChanges(*f.watcher));
    f.clock.advance(folderWatchDebounceMs);
    ASSERT_EQ(f.deliveries.size(), 1u);
    EXPECT_EQ(f.deliveries[0], QStringList{f.dir("Account/A/x.lua")});
}

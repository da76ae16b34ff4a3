#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "sync/folder_watcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <utility>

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

// Holds the watcher's thread between two of its reads of the system's notifications until it goes
// out of scope, as a busy machine may: what happens meanwhile comes to it all at once.
class HeldThread {
public:
    explicit HeldThread(FolderWatcher& watcher) {
        watcher.runBetweenReads([state = m_state] {
            state->held = true;
            state->released.wait();
        });
        EXPECT_TRUE(waitUntil([this] { return m_state->held.load(); }));
    }
    HeldThread(const HeldThread&) = delete;
    HeldThread& operator=(const HeldThread&) = delete;
    ~HeldThread() { m_state->release.set_value(); }

private:
    struct State {
        std::atomic<bool> held = false;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A tmpfs mounted on a folder, as a drive of its own, until it goes out of scope.
class Drive {
public:
    explicit Drive(QString at)
        : m_at(std::move(at)) {}
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;
    ~Drive() {
        if (m_mounted)
            unmount();
    }

    // Gives the system's refusal (mounting needs privileges), or nothing once mounted.
    QString mount() {
        QDir().mkpath(m_at);
        if (::mount("tmpfs", QFile::encodeName(m_at).constData(), "tmpfs", 0, "size=1m") != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        m_mounted = true;
        return {};
    }
    void unmount() {
        EXPECT_EQ(::umount(QFile::encodeName(m_at).constData()), 0) << std::strerror(errno);
        m_mounted = false;
    }

private:
    QString m_at;
    bool m_mounted = false;
};

// What inotify lists as watched for this process (every instance's watches, from /proc), by
// device and number as the kernel writes them.
using WatchKey = std::pair<quint64, quint64>;

QSet<WatchKey> systemWatches() {
    QSet<WatchKey> watched;
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fdinfo")).entryInfoList(QDir::Files)) {
        QFile info(fd.filePath());
        if (!info.open(QIODevice::ReadOnly))
            continue;
        // "inotify wd:3 ino:1a0b sdev:800001 mask:..."
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (!line.startsWith("inotify "))
                continue;
            quint64 inode = 0;
            quint64 device = 0;
            for (const QByteArray& field : line.split(' ')) {
                if (field.startsWith("ino:"))
                    inode = field.mid(4).toULongLong(nullptr, 16);
                else if (field.startsWith("sdev:"))
                    device = field.mid(5).toULongLong(nullptr, 16);
            }
            watched.insert({device, inode});
        }
    }
    return watched;
}

WatchKey watchKeyOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return {(quint64(major(st.st_dev)) << 20) | minor(st.st_dev), quint64(st.st_ino)};
}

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
// and letting the game make it anew, or by removing it; some keep their accounts or saved
// variables elsewhere, linked into the game, where the same happens, and where a link may lead
// nowhere for a while (a sync client resetting its folder, a drive mounted after the start). The
// watch takes up the new folder at the same path, the files found in it reported, and lets go of
// the old one. So too when the watcher's thread hears of it all at once, late, as on a busy
// machine: a folder made anew may then have the identity of the one removed.
TEST(FolderWatcher, KeepsToThePathWhenTheFolderThereIsReplaced) {
    struct Case {
        const char* what;
        // A link into the game, and where it leads; none when null.
        const char* link;
        const char* target;
        // The folder replaced, and where it goes; when `to` is null, it is removed and made anew
        // while the watcher's thread is held; none when both are null.
        const char* replaced;
        const char* to;
        // Made anew before the old one goes, and moved in: surely another folder, not one that
        // took the old one's number.
        bool another = false;
        // A file made beside the link while its target is away, and heard of before the target
        // is there again.
        const char* beside = nullptr;
        // The link leads nowhere at the start: of the way to its target only this folder is there,
        // and the game's write makes the rest.
        const char* missingBelow = nullptr;
        // Nothing watched hears of the target made: the check after a round takes it up.
        bool checked = false;
    };
    for (const Case c : {
             Case{"accounts renamed", nullptr, nullptr, "WTF/Account", "WTF/Account.old"},
             Case{"WTF renamed", nullptr, nullptr, "WTF", "WTF.old"},
             Case{"accounts removed", nullptr, nullptr, "WTF/Account", nullptr},
             Case{"an account removed", nullptr, nullptr, "WTF/Account/A", nullptr},
             Case{"an account replaced", nullptr, nullptr, "WTF/Account/A", nullptr, true},
             Case{"linked accounts renamed", "WTF/Account", "Synced/Account", "Synced/Account",
                  "Synced/Account.old"},
             Case{"linked saved variables renamed", "WTF/Account/A/SavedVariables",
                  "Synced/SavedVariables", "Synced/SavedVariables", "Synced/Old"},
             Case{"linked saved variables renamed, a file made beside the link",
                  "WTF/Account/A/SavedVariables", "Synced/SavedVariables", "Synced/SavedVariables",
                  "Synced/Old", false, "WTF/Account/A/bindings-cache.wtf"},
             Case{"a link that leads nowhere at the start", "WTF/Account/A/SavedVariables",
                  "Synced/SavedVariables", nullptr, nullptr, false, nullptr, "Synced"},
             Case{"a link into a drive mounted after the start", "WTF/Account/A/SavedVariables",
                  "Media/Drive/SavedVariables", nullptr, nullptr, false, nullptr, "Media", true},
         }) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // Where a path of the game's really is.
        const auto real = [&c](QString path) {
            if (c.link && path.startsWith(QString::fromLatin1(c.link)))
                path.replace(0, qsizetype(std::strlen(c.link)), QString::fromLatin1(c.target));
            return path;
        };
        const QString savedVariables = real("WTF/Account/A/SavedVariables");
        if (c.missingBelow)
            f.dir.mkdir(c.missingBelow);
        else
            f.dir.write(savedVariables + "/Mondrivak.lua", "a");
        if (c.link) {
            f.dir.mkdir(QFileInfo(QString::fromLatin1(c.link)).path());
            f.dir.symlink(f.dir(c.target), c.link);
        }
        f.watch("WTF/Account");
        const QString file = f.dir("WTF/Account/A/SavedVariables/Mondrivak.lua");

        if (c.to) {
            ASSERT_TRUE(QDir().rename(f.dir(c.replaced), f.dir(c.to)));
            if (c.beside) {
                f.dir.write(c.beside, "x");
                ASSERT_TRUE(waitForChanges(*f.watcher, {f.dir(c.beside)}));
            }
        } else if (c.replaced) {
            {
                const HeldThread held(*f.watcher);
                const QString made = QString::fromLatin1(c.replaced) + ".new";
                if (c.another)
                    f.dir.mkdir(made);
                ASSERT_TRUE(QDir(f.dir(c.replaced)).removeRecursively());
                if (c.another)
                    ASSERT_TRUE(QDir().rename(f.dir(made), f.dir(c.replaced)));
                else
                    f.dir.mkdir(c.replaced);
            }
            // The game writes its file into the new folder once the watcher has heard of it.
            ASSERT_TRUE(waitForChanges(*f.watcher, {f.dir(c.replaced)}));
        }
        f.dir.write(savedVariables + "/Mondrivak.lua", "b");
        if (c.checked)
            f.watcher->check();
        EXPECT_TRUE(f.nextDelivery({file}).contains(file));

        // The new folder is watched, and the old one no longer is.
        if (c.to) {
            QString old = savedVariables;
            old.replace(0, qsizetype(std::strlen(c.replaced)), QString::fromLatin1(c.to));
            f.dir.write(old + "/Other.lua", "x");
        }
        f.dir.write(savedVariables + "/Mondrivak.lua", "c");
        const QStringList delivered = f.nextDelivery({file});
        EXPECT_TRUE(delivered.contains(file));
        EXPECT_FALSE(std::any_of(delivered.begin(), delivered.end(), [](const QString& path) {
            return path.endsWith("Other.lua");
        })) << delivered.join(u' ').toStdString();
    }
}

// Some changes raise no notice at all: a drive mounted over the accounts folder, or the drive that
// holds the game mounted again. The check after each round finds the folder there now.
TEST(FolderWatcher, ACheckTakesUpWhatCameWithoutANotice) {
    struct Case {
        const char* what;
        const char* path;
        const char* drive;
    };
    for (const Case c : {Case{"a drive mounted over the folder", "WTF/Account", "WTF/Account"},
                         Case{"the game's drive mounted again", "Drive/WTF/Account", "Drive"}}) {
        SCOPED_TRACE(c.what);
        Fixture f;
        Drive drive(f.dir(c.drive));
        const QString path = QString::fromLatin1(c.path);
        const QString saved = path + "/A/SavedVariables/Mondrivak.lua";
        // A drive above the path holds the game from the start; one at the path comes over it.
        const bool mountedAgain = path != QString::fromLatin1(c.drive);
        if (mountedAgain) {
            if (const QString refused = drive.mount(); !refused.isEmpty())
                GTEST_SKIP() << "mounting a tmpfs was refused: " << refused.toStdString();
        }
        f.dir.write(saved, "a");
        f.watch(path);

        if (mountedAgain) {
            drive.unmount();
            EXPECT_TRUE(f.nextDelivery({f.dir(path)}).contains(f.dir(path)));
        }
        if (const QString refused = drive.mount(); !refused.isEmpty())
            GTEST_SKIP() << "mounting a tmpfs was refused: " << refused.toStdString();
        f.dir.write(saved, "b");
        f.watcher->check();
        EXPECT_TRUE(f.nextDelivery({f.dir(saved)}).contains(f.dir(saved)));
        f.dir.write(saved, "c");
        EXPECT_TRUE(f.nextDelivery({f.dir(saved)}).contains(f.dir(saved)));
    }
}

// The system's watch reaches up to the installation's folder and no higher, however busy the home
// folder above it; where a link leads, the folder that holds its target is watched as well.
TEST(FolderWatcher, HoldsNothingAboveTheInstallationsFolder) {
    Fixture f;
    f.dir.write("Games/_retail_/WTF/Account/A/SavedVariables/Mondrivak.lua", "a");
    f.dir.write("Elsewhere/B/x.lua", "x");
    f.dir.symlink(f.dir("Elsewhere/B"), "Games/_retail_/WTF/Account/B");
    f.watch("Games/_retail_/WTF/Account");

    QHash<WatchKey, QString> names;
    QStringList expected;
    for (const QString path :
         {"Games/_retail_", "Games/_retail_/WTF", "Games/_retail_/WTF/Account",
          "Games/_retail_/WTF/Account/A", "Games/_retail_/WTF/Account/A/SavedVariables",
          "Games/_retail_/WTF/Account/A/SavedVariables/Mondrivak.lua", "Elsewhere/B",
          "Elsewhere/B/x.lua", "Elsewhere"}) {
        names.insert(watchKeyOf(f.dir(path)), path);
        expected << path;
    }
    for (QString above = f.dir("Games");; above = QFileInfo(above).path()) {
        names.insert(watchKeyOf(above), above);
        if (above == u'/')
            break;
    }
    expected.sort();
    const auto watched = [&] {
        QStringList paths;
        for (const WatchKey& key : systemWatches())
            paths << names.value(key, QStringLiteral("another"));
        paths.sort();
        return paths;
    };
    // A watcher of another test may still be ending.
    waitUntil([&] { return watched() == expected; });
    EXPECT_EQ(watched(), expected);
    EXPECT_EQ(f.watcher->watchedCount(), 6);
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

#include "platform/linux/wine_prefixes.h"
#include "platform/linux/wine_roots.h"
#include "platform/wow_registry.h"
#include "support/environment.h"
#include "support/temp_dir.h"

#include <QDateTime>
#include <QFile>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mondrivak;
using namespace mondrivak::platform;

namespace {

const QString gameDefault = QStringLiteral("/drive_c/Program Files (x86)/World of Warcraft");

// A registry that names one game folder on drive C.
QByteArray registryNaming(const QString& windowsFolder) {
    QString folder = windowsFolder;
    folder.replace(u'\\', QStringLiteral("\\\\"));
    return "WINE REGISTRY Version 2\n"
           "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\World of "
           "Warcraft] 1700000000\n"
           "\"InstallLocation\"=\"" +
           folder.toUtf8() +
           "\"\n"
           "\"UninstallString\"=\"Uninstall.exe --uid=wow_enus\"\n";
}

QByteArray lutrisGame(const QString& prefix) {
    return "game:\n  exe: drive_c/Game/Game.exe\n  prefix: " + prefix.toUtf8() +
           "\nsystem: {}\nwine:\n  version: lutris-7.2\n";
}

// A prefix as Wine leaves it: a drive_c and a registry.
void makePrefix(const test::TempDir& home, const QString& relative) {
    home.mkdir(relative + "/drive_c");
    home.write(relative + "/system.reg", registryNaming("C:\\Games\\WoW"));
}

UserFolders foldersOf(const test::TempDir& home) {
    return {home.path(), home(".local/share"), home(".config"), {}};
}

// What `read` gives, when it ends within 10 s on a thread of its own. A read that is still
// waiting on one of the pipes then counts as hung, and writers that come and go let it finish.
template <typename Fn>
std::optional<QStringList> withoutWaiting(Fn read, const QStringList& pipes) {
    auto reading = std::async(std::launch::async, std::move(read));
    if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return reading.get();
    while (reading.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        for (const QString& pipe : pipes) {
            const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
    }
    return std::nullopt;
}

} // namespace

TEST(WinePrefixes, EveryLauncherInItsOrderEachPrefixOnce) {
    const test::TempDir home;
    const test::TempDir elsewhere;
    makePrefix(elsewhere, "env-prefix");
    makePrefix(home, ".wine");

    // Lutris: the current location (name order), the older one, the Flatpak's.
    home.write(".local/share/lutris/games/b-game-2.yml", lutrisGame(home("Games/b")));
    home.write(".local/share/lutris/games/a-game-1.yml", lutrisGame(home("Games/a")));
    makePrefix(home, "Games/a");
    makePrefix(home, "Games/b");
    // Broken, foreign and dangling configurations are passed over.
    home.write(".local/share/lutris/games/broken.yml", "game: [\n\xff\xfe prefix");
    home.write(".local/share/lutris/games/native.yml", "game:\n  exe: /usr/games/native\n");
    home.write(".local/share/lutris/games/gone.yml", lutrisGame(home("Games/gone")));
    home.mkdir(".local/share/lutris/games/folder.yml");
    home.write(".local/share/lutris/games/notes.txt", lutrisGame(home("Games/txt")));
    makePrefix(home, "Games/txt");
    // The older location names a prefix found already, by another name of the same folder.
    home.write(".config/lutris/games/old.yml", lutrisGame(home("Games/a/")));
    home.write(".config/lutris/games/wine.yml", lutrisGame("~/.wine"));
    home.write(".config/lutris/games/older.yml", lutrisGame(home("Games/old")));
    // A prefix without a registry is still a prefix.
    home.mkdir("Games/old/drive_c");
    home.write(".var/app/net.lutris.Lutris/data/lutris/games/f.yml",
               lutrisGame(home("Games/flat")));
    makePrefix(home, "Games/flat");

    // Bottles: native bottles in name order, then the Flatpak's; a file is no bottle.
    makePrefix(home, ".local/share/bottles/bottles/Zeta");
    makePrefix(home, ".local/share/bottles/bottles/Alpha");
    home.write(".local/share/bottles/bottles/library.yml", "{}\n");
    makePrefix(home, ".var/app/com.usebottles.bottles/data/bottles/bottles/Games");

    // Steam: ~/.steam/steam is the native library under a second name; the Flatpak's last.
    makePrefix(home, ".local/share/Steam/steamapps/compatdata/3090000000/pfx");
    makePrefix(home, ".local/share/Steam/steamapps/compatdata/22380/pfx");
    home.mkdir(".local/share/Steam/steamapps/compatdata/228980"); // no pfx yet
    home.mkdir(".steam");
    home.symlink(home(".local/share/Steam"), ".steam/steam");
    makePrefix(home, ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/"
                     "1/pfx");

    UserFolders folders = foldersOf(home);
    folders.winePrefix = elsewhere("env-prefix/");
    const QStringList expected = {
        elsewhere("env-prefix"),
        home(".wine"),
        home("Games/a"),
        home("Games/b"),
        home("Games/old"),
        home("Games/flat"),
        home(".local/share/bottles/bottles/Alpha"),
        home(".local/share/bottles/bottles/Zeta"),
        home(".var/app/com.usebottles.bottles/data/bottles/bottles/Games"),
        home(".local/share/Steam/steamapps/compatdata/22380/pfx"),
        home(".local/share/Steam/steamapps/compatdata/3090000000/pfx"),
        home(".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/1/pfx"),
    };
    EXPECT_EQ(winePrefixes(folders), expected);
}

TEST(WinePrefixes, AnEmptyHomeGivesTheDefaultPrefixesOnly) {
    const test::TempDir home;
    EXPECT_EQ(winePrefixes(foldersOf(home)), QStringList{home(".wine")});
    UserFolders folders = foldersOf(home);
    folders.winePrefix = home(".wine");
    EXPECT_EQ(winePrefixes(folders), QStringList{home(".wine")});
}

TEST(WinePrefixes, ReadsThePrefixOfLutrisGameSection) {
    struct Case {
        const char* yaml;
        std::optional<QString> prefix;
    };
    const Case cases[] = {
        {"game:\n  exe: x.exe\n  prefix: /home/p/Games/wow\n", "/home/p/Games/wow"},
        {"game:\r\n  prefix: /home/p/Games/wow\r\n", "/home/p/Games/wow"},
        {"# written by Lutris\ngame:\n    prefix: /a b/c # moved\n", "/a b/c"},
        {"game:\n  prefix: '/it''s here'\n", "/it's here"},
        {"game:\n  prefix: \"/gioc\\xE0/\\u00e8\\\"q\\\"\"\n", "/gioc\u00e0/\u00e8\"q\""},
        // Long values go on over more deeply indented lines.
        {"game:\n  prefix: /home/p/A Very Long\n    Folder Name\n  exe: x\n",
         "/home/p/A Very Long Folder Name"},
        {"game:\n  prefix: \"/home/p/split\\\n    ted/here\"\n", "/home/p/splitted/here"},
        {"game:\n  prefix:\n    /home/p/next-line\n", "/home/p/next-line"},
        // Only the game section's own key counts.
        {"wine:\n  prefix: /not/this\ngame:\n  exe: x\n", std::nullopt},
        {"game:\n  env:\n    prefix: /not/this\n", std::nullopt},
        {"game:\n  prefixes: /not/this\n", std::nullopt},
        {"  game:\n  prefix: /not/this\n", std::nullopt},
        {"game:\n  prefix: '/unclosed\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lutrisGamePrefix(c.yaml), c.prefix) << c.yaml;
}

TEST(WineRootsCache, GivesEachPrefixsRootsInPrefixOrder) {
    const test::TempDir dir;
    dir.write("one/system.reg", registryNaming("C:\\Games\\WoW"));
    dir.mkdir("two/drive_c");
    WineRootsCache cache;
    EXPECT_EQ(cache.roots({dir("one"), dir("two"), dir("missing")}),
              (QStringList{dir("one/drive_c/Games/WoW"), dir("one") + gameDefault,
                           dir("two") + gameDefault, dir("missing") + gameDefault}));
}

TEST(WineRootsCache, ReadsARegistryAgainOnlyWhenItsSizeOrTimeChanged) {
    const test::TempDir dir;
    const QString file = dir("p/system.reg");
    dir.write("p/system.reg", registryNaming("C:\\Games\\AAA"));
    const QDateTime written = QFileInfo(file).lastModified();
    WineRootsCache cache;
    EXPECT_EQ(cache.roots({dir("p")}).first(), dir("p/drive_c/Games/AAA"));

    // Same size and time: the earlier reading stands.
    dir.write("p/system.reg", registryNaming("C:\\Games\\BBB"));
    {
        QFile touched(file);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(written, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(cache.roots({dir("p")}).first(), dir("p/drive_c/Games/AAA"));

    // Another time, or another size, and it is read again.
    {
        QFile touched(file);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(written.addSecs(-60), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(cache.roots({dir("p")}).first(), dir("p/drive_c/Games/BBB"));
    dir.write("p/system.reg", registryNaming("C:\\Games\\Longer"));
    EXPECT_EQ(cache.roots({dir("p")}).first(), dir("p/drive_c/Games/Longer"));
}

// A named pipe where a registry or a game configuration should be, as such or behind a link, is
// passed over at once, and every other prefix still gives its roots.
TEST(WineRootsCache, PipesInPlaceOfFilesHoldNothingUp) {
    const test::TempDir home;
    home.fifo(".wine/system.reg");
    home.fifo("pipe");
    home.mkdir("linked");
    home.symlink(home("pipe"), "linked/system.reg");
    makePrefix(home, "Games/wow");
    home.symlink(home("pipe"), ".local/share/lutris/games/a-piped.yml");
    home.write(".local/share/lutris/games/b-wow.yml", lutrisGame(home("Games/wow")));

    UserFolders folders = foldersOf(home);
    folders.winePrefix = home("linked");
    WineRootsCache cache;
    const auto roots = withoutWaiting([&] { return cache.roots(winePrefixes(folders)); },
                                      {home(".wine/system.reg"), home("pipe")});
    ASSERT_TRUE(roots) << "a read waited on a pipe";
    EXPECT_EQ(*roots,
              (QStringList{home("linked") + gameDefault, home(".wine") + gameDefault,
                           home("Games/wow/drive_c/Games/WoW"), home("Games/wow") + gameDefault}));
}

TEST(RegistryWowRoots, FollowsTheUsersEnvironment) {
    const test::TempDir home;
    home.write(".local/share/lutris/games/wow.yml", lutrisGame(home("Games/wow")));
    home.mkdir("Games/wow/drive_c");
    home.write("Games/wow/system.reg", registryNaming("C:\\Battle\\WoW"));
    const test::ScopedEnvironment environment[] = {{"HOME", home.path().toUtf8()},
                                                   {"XDG_DATA_HOME", std::nullopt},
                                                   {"XDG_CONFIG_HOME", std::nullopt},
                                                   {"WINEPREFIX", std::nullopt}};
    EXPECT_EQ(registryWowRoots(),
              (QStringList{home(".wine") + gameDefault, home("Games/wow/drive_c/Battle/WoW"),
                           home("Games/wow") + gameDefault}));
}

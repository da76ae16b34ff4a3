/*
 * Checks how a Wine registry file is read and how its entries become folders on the Unix side.
 * Text enters through WineRegistry::load or WineRegistry::parse, and readText, subkeyNames and
 * hasKey then query the result. wineWowRoots turns such a registry and a prefix into a list of
 * game folders, while wineToUnixPath maps a single Windows path. Tests that use the fixture load
 * it afresh, so they share no state and may run in any order.
 */
#include "platform/linux/wine_registry.h"
#include "platform/linux/wine_roots.h"
#include "support/temp_dir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::platform;

namespace {

WineRegistry fixtureRegistry() {
    return WineRegistry::load(QStringLiteral(MONDRIVAK_SHELL_FIXTURES "/system.reg"));
}

} // namespace

// The whole list is compared, so order, repeats and empty entries all count. A location starting
// with %ProgramFiles% has no drive letter and comes through unchanged, and an empty location keeps
// its place as an empty string.
TEST(WineRegistry, ScansUninstallEntriesThenLegacyKeyThenDefaultFolder) {
    const QString prefix = QStringLiteral("/home/player/.wine");
    const QStringList roots = wineWowRoots(fixtureRegistry(), prefix);
    const QStringList expected = {
        // 32-bit uninstall entries, in the order of the file.
        QStringLiteral("%ProgramFiles%\\WoW Classic\\"),
        QString(),
        QStringLiteral("/home/player/.wine/dosdevices/e:/WoW PTR"),
        QStringLiteral("/home/player/.wine/drive_c/Gioch\u00e0/WoW"),
        // 64-bit uninstall entries.
        QStringLiteral("/home/player/.wine/drive_c/Program Files (x86)/World of Warcraft"),
        // The legacy install path, its trailing separator kept.
        QStringLiteral("/home/player/.wine/drive_c/Program Files (x86)/World of Warcraft/"),
        // The default folder, although it is there already.
        QStringLiteral("/home/player/.wine/drive_c/Program Files (x86)/World of Warcraft"),
    };
    EXPECT_EQ(roots, expected);
}

TEST(WineRegistry, ReadsStringTypesAsWineWritesThem) {
    const WineRegistry registry = fixtureRegistry();
    const QString u32 =
        QStringLiteral("SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
    // A multi-string's strings are joined by line feeds, its closing NULs dropped.
    EXPECT_EQ(registry.readText(u32 + "Classic", "UninstallString"),
              QStringLiteral("Uninstaller.exe\n--uid=wow_classic"));
    EXPECT_EQ(registry.readText(u32 + "HexMultiString", "UninstallString"),
              QStringLiteral("Uninstaller.exe\n--uid=wow_ptr"));
    // Expandable strings stay unexpanded.
    EXPECT_EQ(registry.readText(u32 + "Classic", "InstallLocation"),
              QStringLiteral("%ProgramFiles%\\WoW Classic\\"));
    // Escaped quotes and hex escapes.
    EXPECT_EQ(registry.readText(u32 + "Escapes", "UninstallString"),
              QStringLiteral("\"Uninstaller.exe\" --uid=wow"));
    EXPECT_EQ(registry.readText(u32 + "Escapes", "InstallLocation"),
              QStringLiteral("C:\\Gioch\u00e0\\WoW"));
    // Numbers are no text; missing keys and values give nothing.
    EXPECT_EQ(registry.readText(u32 + "NumberLocation", "InstallLocation"), std::nullopt);
    EXPECT_EQ(registry.readText(u32 + "NoUninstallString", "UninstallString"), std::nullopt);
    EXPECT_EQ(registry.readText(u32 + "Missing", "InstallLocation"), std::nullopt);
    // An optional without a value never equals a QString, so this holds only if the value was
    // found and is empty, unlike the missing ones above.
    EXPECT_EQ(registry.readText(u32 + "EmptyLocation", "InstallLocation"), QString());
}

TEST(WineRegistry, ListsDirectSubkeysOnceInFileOrder) {
    // Four backslashes here are two in the file, which stand for one separator. One is known first
    // through its deeper key Deep, and [a\\b\\one] differs only in case, so it adds no second name
    // and the first spelling stays.
    const WineRegistry registry = WineRegistry::parse("WINE REGISTRY Version 2\n"
                                                      "[A\\\\B\\\\One\\\\Deep]\n"
                                                      "[A\\\\B\\\\Two]\n"
                                                      "[a\\\\b\\\\one]\n"
                                                      "[A\\\\Bee]\n");
    EXPECT_EQ(registry.subkeyNames("A\\B"), (QStringList{"One", "Two"}));
    EXPECT_TRUE(registry.hasKey("A\\B\\One"));
    // Part of a name is no key: A\Be must not match A\Bee.
    EXPECT_FALSE(registry.hasKey("A\\Be"));
}

TEST(WineRegistry, ToleratesDamagedFiles) {
    // One bad line must not spoil the lines after it. In Odd, the bytes 41,00 make the UTF-16
    // letter A and the single 42 left over becomes U+FFFD. In Lone, \xd800 is half a surrogate
    // pair, so it becomes U+FFFD too and the x survives.
    const WineRegistry registry = WineRegistry::parse("WINE REGISTRY Version 2\n"
                                                      "\"Orphan\"=\"no key yet\"\n"
                                                      "[Broken\\\\Key\n"
                                                      "[K]\r\n"
                                                      "\"Unterminated\"=\"abc\n"
                                                      "\"Bad\"=hex(7):zz,00\n"
                                                      "\"Odd\"=hex(1):41,00,42\r\n"
                                                      "\"Lone\"=\"\\xd800x\"\n"
                                                      "@=\"default\"\n");
    EXPECT_EQ(registry.readText("K", "Unterminated"), std::nullopt);
    EXPECT_EQ(registry.readText("K", "Bad"), std::nullopt);
    EXPECT_EQ(registry.readText("K", "Odd"), QStringLiteral("A\uFFFD"));
    EXPECT_EQ(registry.readText("K", "Lone"), QStringLiteral("\uFFFDx"));
    // The empty name asks for the key's default value, written as @ in the file.
    EXPECT_EQ(registry.readText("K", ""), QStringLiteral("default"));
    EXPECT_FALSE(registry.hasKey("Broken"));
}

TEST(WineRegistry, MissingPrefixGivesOnlyTheDefaultFolder) {
    const test::TempDir prefix;
    // No system.reg is written here, so load has to give an empty registry instead of failing.
    EXPECT_EQ(wineWowRoots(WineRegistry::load(prefix("system.reg")), prefix.path()),
              QStringList{prefix.path() + "/drive_c/Program Files (x86)/World of Warcraft"});
}

TEST(WineRegistry, MapsDrivesIntoThePrefix) {
    const QString p = QStringLiteral("/p");
    EXPECT_EQ(wineToUnixPath(p, "C:\\Games\\WoW"), "/p/drive_c/Games/WoW");
    EXPECT_EQ(wineToUnixPath(p, "c:/Games"), "/p/drive_c/Games");
    EXPECT_EQ(wineToUnixPath(p, "C:\\"), "/p/drive_c/");
    // Only C has its own folder, drive_c; other letters go through dosdevices in lower case.
    EXPECT_EQ(wineToUnixPath(p, "Z:\\home\\me\\WoW"), "/p/dosdevices/z:/home/me/WoW");
    // Paths without a drive letter come back untouched, backslashes included.
    EXPECT_EQ(wineToUnixPath(p, "\\\\server\\share"), "\\\\server\\share");
    EXPECT_EQ(wineToUnixPath(p, "relative\\path"), "relative\\path");
}

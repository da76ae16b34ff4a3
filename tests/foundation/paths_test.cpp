/*
 * Holds the path functions to tables of inputs and expected results, using strings alone and
 * nothing on disk. Results have forward slashes, and a normalized path has none at its end, a form
 * that the functions for parents, names and roots also give for paths written with backslashes.
 */
#include "foundation/paths.h"

#include <gtest/gtest.h>

using namespace mondrivak;

TEST(Paths, Normalize) {
    // Only slashes at the end are dropped, so C:/a//b/ keeps its inner pair, and a path of nothing
    // but a slash becomes empty. Blanks and letter case stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Program Files (x86)\\World of Warcraft\\",
         "C:/Program Files (x86)/World of Warcraft"},
        {"C:\\", "C:"},
        {"/", ""},
        {"\\", ""},
        {"\\\\server\\share\\", "//server/share"},
        {"C:/a//b/", "C:/a//b"},
        {"C:/WoW///", "C:/WoW"},
        {"C:/WoW\\_retail_", "C:/WoW/_retail_"},
        {" C:/WoW ", " C:/WoW "},
        {"D:/wOw", "D:/wOw"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalizePath(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(Paths, Join) {
    // One slash goes between two parts, replacing those at the seam. An empty part still counts,
    // so a, nothing and b give a//b, and a drive letter in a later part does not start the path
    // anew.
    const std::pair<QStringList, const char*> cases[] = {
        {{"C:\\Program Files (x86)\\World of Warcraft\\", "_retail_"},
         "C:/Program Files (x86)/World of Warcraft/_retail_"},
        {{"C:/WoW", "/Interface/", "AddOns"}, "C:/WoW/Interface/AddOns"},
        {{"C:/WoW/", "\\Interface\\", "AddOns"}, "C:/WoW/Interface/AddOns"},
        {{"C:/WoW", "_retail_\\WTF"}, "C:/WoW/_retail_/WTF"},
        {{"a", "", "b"}, "a//b"},
        {{"a", ""}, "a/"},
        {{"", "state.json"}, "/state.json"},
        {{"a", "C:/x"}, "a/C:/x"},
        {{"//server/share", "x"}, "//server/share/x"},
        {{}, ""},
    };
    for (const auto& [parts, out] : cases)
        EXPECT_EQ(joinPath(parts), QString::fromUtf8(out)) << parts.join(u'|').toStdString();
}

TEST(Paths, ParentAndBaseName) {
    EXPECT_EQ(parentPath(QStringLiteral("C:/WoW/_retail_")), QStringLiteral("C:/WoW"));
    EXPECT_EQ(parentPath(QStringLiteral("C:/WoW")), QStringLiteral("C:"));
    // A slash at the very start has nothing before it, so the parent is the empty path.
    EXPECT_EQ(parentPath(QStringLiteral("/x")), QString());
    EXPECT_EQ(parentPath(QStringLiteral("C:\\WoW\\_retail_\\")), QStringLiteral("C:/WoW"));
    EXPECT_EQ(baseName(QStringLiteral("C:/WoW/_retail_/")), QStringLiteral("_retail_"));
    EXPECT_EQ(baseName(QStringLiteral("C:")), QStringLiteral("C:"));
    EXPECT_EQ(baseName(QString()), QString());
}

TEST(Paths, FlavorFolderNamesAndRoots) {
    // At least one character has to stand between the two underscores, so ___ counts and __ does
    // not. Line breaks, U+2028 among them, are not accepted there.
    const std::pair<const char*, bool> names[] = {
        {"_retail_", true}, {"___", true},           {"_", false},
        {"__", false},      {"_retail", false},      {"retail_", false},
        {"_a\nb_", false},  {"_a\u2028b_", false},   {"_a b_", true},
        {"_\u00e9_", true}, {"_classic_era_", true},
    };
    for (const auto& [name, expected] : names)
        EXPECT_EQ(isFlavorFolderName(QString::fromUtf8(name)), expected) << name;

    // Only the last folder is taken off, and only once: _retail_/_retail_ keeps the first. A path
    // that goes on below a flavor folder stays whole.
    const std::pair<const char*, const char*> roots[] = {
        {"C:\\Program Files (x86)\\World of Warcraft\\_retail_\\",
         "C:/Program Files (x86)/World of Warcraft"},
        {"D:/WoW", "D:/WoW"},
        {"D:/WoW/_retail_/Interface", "D:/WoW/_retail_/Interface"},
        {"D:/WoW/_retail_/_retail_", "D:/WoW/_retail_"},
        {"D:/WoW/__", "D:/WoW/__"},
        {"D:/WoW/___", "D:/WoW"},
    };
    for (const auto& [in, out] : roots)
        EXPECT_EQ(rootOf(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

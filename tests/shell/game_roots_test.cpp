#include "shell/native_commands.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace mondrivak;

TEST(GameRoots, RecognisesAFlavourFolderWithItsMarkerFile) {
    const test::TempDir dir;
    dir.write("Good/_retail_/.flavor.info", "");
    dir.write("Three/___/.flavor.info", "");
    dir.write("Two/__/.flavor.info", "");
    // Discovery finds no installation in a folder whose name holds a line break.
    dir.write("LineBreak/_a\nb_/.flavor.info", "");
    dir.write("FileNotFolder/_retail_", "");
    dir.mkdir("MarkerIsFolder/_retail_/.flavor.info");
    dir.write("NoMarker/_retail_/Wow.exe", "");
    dir.write("Target/info", "");
    dir.mkdir("Linked/_classic_");
    dir.symlink(dir("Target/info"), "Linked/_classic_/.flavor.info");
    dir.write("Good/readme.txt", "");

    struct Case {
        QString folder;
        bool root;
    };
    const Case cases[] = {
        {dir("Good"), true},
        {dir("Good/"), true},
        {dir("Three"), true},
        {dir("Linked"), true},
        {dir("Two"), false},
        {dir("LineBreak"), false},
        {dir("FileNotFolder"), false},
        {dir("MarkerIsFolder"), false},
        {dir("NoMarker"), false},
        {dir("Good/_retail_"), false},
        {dir("Good/readme.txt"), false},
        {dir("Missing"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(is_wow_root(c.folder), c.root);
    }
}

TEST(GameRoots, GrantsTheFolderAndEverythingBelowIt) {
    const test::TempDir dir;
    dir.write("Game/_retail_/.flavor.info", "");
    FileScope scope;
    EXPECT_FALSE(allow_wow_root(scope, dir("Elsewhere")));
    EXPECT_TRUE(allow_wow_root(scope, dir("Game")));
    EXPECT_TRUE(allow_wow_root(scope, dir("Game"))); // again: nothing changes
    EXPECT_TRUE(scope.admits(dir("Game")));
    EXPECT_TRUE(scope.admits(dir("Game/_retail_/Interface/AddOns/Mondrivak/Mondrivak.toc")));
    EXPECT_FALSE(scope.admits(dir("Gamez")));
    EXPECT_FALSE(scope.admits(dir("Elsewhere")));
}

TEST(TrayTooltip, CutsAtACharacterBoundary) {
    const QString base(126, u'a');
    EXPECT_EQ(cutTooltip("Mondrivak · Collegata"), "Mondrivak · Collegata");
    EXPECT_EQ(cutTooltip(QString(127, u'b')), QString(127, u'b'));
    EXPECT_EQ(cutTooltip(QString(200, u'b')), QString(127, u'b'));
    // A surrogate pair across the limit goes whole.
    EXPECT_EQ(cutTooltip(base + QStringLiteral("\U0001F600") + "zz"), base);
    // So does a letter with its combining accent.
    EXPECT_EQ(cutTooltip(base + QStringLiteral("e\u0301") + "zz"), base);
    EXPECT_EQ(cutTooltip(QString()), QString());
}

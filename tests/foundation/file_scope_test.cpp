/*
 * Checks which paths a FileScope lets through, first on text alone and then through a
 * NativeFileSystem that shares the scope. Grants open a folder and what lies below it, and a
 * denial closes a subtree inside a grant. lexicalPath cleans a path by its text, and admittedPath
 * returns that cleaned form for a path the scope accepts. The last test uses real files to show
 * that a refused operation throws and leaves them in place.
 */
#include "foundation/error.h"
#include "foundation/file_scope.h"
#include "foundation/native_file_system.h"
#include "support/run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

TEST(FileScope, AdmitsWholeComponentsBelowGrantedFolders) {
    FileScope scope;
    EXPECT_TRUE(scope.grant(QStringLiteral("/games/wow")));
    EXPECT_TRUE(scope.grant(QStringLiteral("/games/wow/")));
    EXPECT_TRUE(scope.grant(QStringLiteral("/data")));
    EXPECT_TRUE(scope.deny(QStringLiteral("/data/webview")));
    EXPECT_FALSE(scope.grant(QStringLiteral("relative/folder")));
    // Climbs above the root, so no absolute folder is left to grant.
    EXPECT_FALSE(scope.grant(QStringLiteral("/games/../..")));

    // Matching goes by whole components, so /games/wow does not cover /games/wow2, nor does the
    // denied /data/webview cover /data/webview2. Any ".." here is refused, even in
    // /games/wow/a/../b, which would end inside the grant.
    const std::pair<const char*, bool> cases[] = {
        {"/games/wow", true},
        {"/games/wow/_retail_/.flavor.info", true},
        // A backslash is part of a name here: this one names a file beside the granted folder.
        {"/games/wow\\_retail_", false},
        {"/games/wow/./x", true},
        {"/games//wow/x/", true},
        {"/games/wow2", false},
        {"/games/wow/../x", false},
        {"/games/wow/a/../b", false},
        {"/games", false},
        {"games/wow", false},
        {"", false},
        {"/data/state.json", true},
        {"/data/webview", false},
        {"/data/webview/Cookies", false},
        {"/data/webview2", true},
    };
    for (const auto& [path, admitted] : cases)
        EXPECT_EQ(scope.admits(QString::fromUtf8(path)), admitted) << path;
}

TEST(FileScope, LexicalFormIsTheTextThatIsOpened) {
    // A nullptr stands for no result. Unlike admits, this step folds "..", so /games/wow/x/../y
    // becomes /games/wow/y, but /.. has nothing left to remove. The leading double slash of
    // //server/share survives.
    const std::pair<const char*, const char*> cases[] = {
        {"/games/wow/_retail_/WTF", "/games/wow/_retail_/WTF"},
        {"/games//wow/./_retail_/", "/games/wow/_retail_"},
        {"/games/wow/x/../y", "/games/wow/y"},
        {"/games/wow/..", "/games"},
        {"/..", nullptr},
        {"/", "/"},
        {"//", nullptr},
        {"//server/share/", "//server/share"},
        {"//server/share/a/./b", "//server/share/a/b"},
        {"games/wow", nullptr},
        {"/games/wow\\x", nullptr},
    };
    for (const auto& [path, lexical] : cases) {
        const auto result = FileScope::lexicalPath(QString::fromUtf8(path));
        EXPECT_EQ(result, lexical ? std::optional(QString::fromUtf8(lexical)) : std::nullopt)
            << path;
    }

    FileScope scope;
    scope.grant(QStringLiteral("/games/wow"));
    EXPECT_EQ(scope.admittedPath(QStringLiteral("/games//wow/./_retail_/")),
              QStringLiteral("/games/wow/_retail_"));
}

TEST(FileScope, RefusedPathsTouchNothingAndCarryNoCode) {
    TempDir dir;
    auto scope = std::make_shared<FileScope>();
    scope->grant(dir("inside"));
    NativeFileSystem fs(scope);
    dir.write(QStringLiteral("inside/a.txt"), "a");
    dir.write(QStringLiteral("outside/b.txt"), "b");

    try {
        run(fs.remove(dir("outside")));
        FAIL();
    } catch (const Error& e) {
        EXPECT_FALSE(e.text().contains(QStringLiteral("os error")));
        // Without a code in the text, the refusal reaches the user in its own words instead of a
        // system error message.
        EXPECT_EQ(describeError(e), e.text());
    }
    // One end of each operation is inside the grant, so both source and target must be checked.
    EXPECT_THROW(run(fs.rename(dir("inside/a.txt"), dir("outside/a.txt"))), Error);
    EXPECT_THROW(run(fs.copyFile(dir("outside/b.txt"), dir("inside/b.txt"))), Error);
    EXPECT_THROW(run(fs.readText(dir("inside/../outside/b.txt"))), Error);
    // This file really exists beside the folder, so the read below cannot fail merely because
    // nothing is there.
    dir.write(QStringLiteral("inside\\b.txt"), "beside");
    EXPECT_THROW(run(fs.readText(dir("inside") + QStringLiteral("\\b.txt"))), Error);
    EXPECT_THROW(run(fs.writeText(dir("inside") + QStringLiteral("\\c.txt"), QStringLiteral("c"))),
                 Error);
    EXPECT_FALSE(dir.exists(QStringLiteral("inside\\c.txt")));
    EXPECT_TRUE(dir.exists(QStringLiteral("outside/b.txt")));
    EXPECT_TRUE(dir.exists(QStringLiteral("inside/a.txt")));
    EXPECT_FALSE(dir.exists(QStringLiteral("inside/b.txt")));
}

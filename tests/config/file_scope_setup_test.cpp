#include "config/file_scope_setup.h"
#include "foundation/error.h"
#include "foundation/native_file_system.h"
#include "support/run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

BaseFolders foldersIn(const TempDir& dir) {
    return {dir("config"), dir("data"), dir("local"), dir("cache"), dir("program")};
}

} // namespace

TEST(FileScopeSetup, StartsWithTheProgramsOwnFolders) {
    TempDir dir;
    const auto scope = makeFileScope(foldersIn(dir));
    const std::pair<QString, bool> cases[] = {
        {dir("data/state.json"), true},
        {dir("data/state.json.tmp"), true},
        {dir("data"), true},
        {dir("program/addon/Mondrivak/Mondrivak.toc"), true},
        {dir("config/x"), true},
        {dir("cache/x"), true},
        {dir("local"), true},
        {dir("local/logs/today.log"), true},
        {dir("local/QtWebEngine"), false},
        {dir("local/QtWebEngine/Default/Cookies"), false},
        {dir("local/QtWebEngine2"), true},
        {dir("data2/state.json"), false},
        {dir("games/wow/_retail_/.flavor.info"), false},
        {dir("data/../games"), false},
        {dir(""), false},
        {QStringLiteral("data/state.json"), false},
    };
    for (const auto& [path, admitted] : cases)
        EXPECT_EQ(scope->admits(path), admitted) << path.toStdString();
}

TEST(FileScopeSetup, GrantedGameRootsBecomeReachable) {
    TempDir dir;
    const auto scope = makeFileScope(foldersIn(dir));
    const QString root = dir("games/World of Warcraft");
    EXPECT_FALSE(scope->admits(root + QStringLiteral("/_retail_/.flavor.info")));

    EXPECT_TRUE(grant_folder_scope(*scope, root));
    EXPECT_TRUE(grant_folder_scope(*scope, root));
    for (const char* inside :
         {"", "/_retail_/.flavor.info", "/_retail_/Interface/AddOns/.mondrivak-staging",
          "/_retail_/Interface/AddOns/.mondrivak-old/x.lua"})
        EXPECT_TRUE(scope->admits(root + QString::fromUtf8(inside))) << inside;
    EXPECT_FALSE(scope->admits(dir("games/World of Warcraft2")));
    EXPECT_FALSE(scope->admits(dir("games")));

    for (const QString& refused :
         {QStringLiteral("games/other"), QStringLiteral("./games"), dir("games/x/../other"),
          dir("games/other/.."), QStringLiteral(""), QStringLiteral("..")}) {
        EXPECT_FALSE(grant_folder_scope(*scope, refused)) << refused.toStdString();
    }
    EXPECT_FALSE(scope->admits(dir("games/other/x")));
}

TEST(FileScopeSetup, CopyFromTheResourceFolderNeedsAGrantedTarget) {
    TempDir dir;
    const BaseFolders folders = foldersIn(dir);
    dir.write(QStringLiteral("program/addon/Mondrivak/Mondrivak.toc"), "## Version: 0.2.1\n");
    dir.mkdir(QStringLiteral("games/wow/_retail_"));
    const auto scope = makeFileScope(folders);
    NativeFileSystem fs(scope);

    const QString source = dir("program/addon/Mondrivak/Mondrivak.toc");
    const QString target = dir("games/wow/_retail_/Interface/AddOns/Mondrivak/Mondrivak.toc");
    EXPECT_THROW(run(fs.copyFile(source, target)), Error);
    EXPECT_FALSE(dir.exists(QStringLiteral("games/wow/_retail_/Interface")));

    ASSERT_TRUE(grant_folder_scope(*scope, dir("games/wow")));
    run(fs.mkdir(dir("games/wow/_retail_/Interface/AddOns/Mondrivak")));
    run(fs.copyFile(source, target));
    EXPECT_EQ(
        dir.read(QStringLiteral("games/wow/_retail_/Interface/AddOns/Mondrivak/Mondrivak.toc")),
        "## Version: 0.2.1\n");
}

TEST(FileScopeSetup, StandardFoldersAreNamedAfterTheIdentifier) {
    const BaseFolders folders = standardBaseFolders(QStringLiteral("com.mondrivak.companion"));
    for (const QString& folder : {folders.config, folders.data, folders.localData, folders.cache})
        EXPECT_TRUE(folder.endsWith(QStringLiteral("/com.mondrivak.companion")))
            << folder.toStdString();
    EXPECT_FALSE(folders.resource.isEmpty());
    EXPECT_EQ(webViewDataFolder(folders), folders.localData + QStringLiteral("/QtWebEngine"));
}

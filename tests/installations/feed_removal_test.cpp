/*
 * Runs removeFeedAddons once over seven installations in different addon states, one of which is
 * made to fail, then compares the folders, the returned entries and the file calls. The lists of
 * states, trees and expected contents run in parallel: index i means the folder game<i> in each of
 * them, so a new case has to be added to all at the same position.
 */
#include "foundation/error.h"
#include "foundation/native_file_system.h"
#include "installations/addon_tree.h"
#include "installations/feed_removal.h"
#include "support/faulty_file_system.h"
#include "support/run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

// The shape of the sync round's result that the removal works on.
struct Entry {
    Installation installation;
    bool enabled = true;
    AddonState addon;
    std::optional<QString> feedError;
};

// The status is not the removal's concern and has to come back as it went in.
struct Result {
    QString status;
    QList<Entry> installations;
};

TEST(RemoveFeedAddons, RemovesEveryFeedButUnmanagedOnesAndGoesOnAfterAFailure) {
    TempDir dir;
    auto scope = std::make_shared<FileScope>();
    scope->grant(dir.path());
    NativeFileSystem native(scope);
    FaultyFileSystem faulty(native);

    // The state decides, not what lies on disk: only the unmanaged installation keeps its feed by
    // rule. Absent appears twice, once with a feed folder left behind and once with no AddOns
    // folder.
    const QList<AddonState> states{
        AddonState::installed(QStringLiteral("0.2.1"), false),
        AddonState::unmanaged(),
        AddonState::devLink(),
        AddonState::absent(),
        AddonState::removed(),
        AddonState::error(QStringLiteral("disco pieno")),
        AddonState::absent(),
    };
    Result result{QStringLiteral("unlinked"), {}};
    QList<AddonTree> trees;
    for (qsizetype i = 0; i < states.size(); ++i) {
        const QString game = QStringLiteral("game%1").arg(i);
        result.installations.append({{dir(game + QStringLiteral("/_retail_")),
                                      QStringLiteral("wow"), QStringLiteral("Retail"), true},
                                     true,
                                     states[i],
                                     std::nullopt});
        trees.append(AddonTree(dir, game + QStringLiteral("/_retail_/Interface/AddOns")));
    }
    trees[0].lay({"Mondrivak=0.2.1", "Mondrivak_Feed{Feed.lua,Mondrivak_Feed.toc}"});
    trees[1].lay({"Mondrivak=0.1.0", "Mondrivak_Feed{Feed.lua}"});
    trees[2].lay({"Mondrivak@", "Mondrivak_Feed@"});
    trees[3].lay({"Mondrivak_Feed{Feed.lua}"});
    trees[4].lay({"Mondrivak_Feed{Feed.lua}"});
    trees[5].lay({"Mondrivak_Feed{Feed.lua}"});
    // trees[6] has no AddOns folder at all.
    const QString lockedFeed =
        dir(QStringLiteral("game4/_retail_/Interface/AddOns/Mondrivak_Feed"));
    // Only game4 fails, so game5 and game6 show whether the loop goes on.
    faulty.failOn(FaultyFileSystem::Op::Remove, lockedFeed, 32);

    const Result after = run(removeFeedAddons(faulty, result));

    EXPECT_EQ(after.status, u"unlinked");
    const QList<QStringList> trees_after{
        {"Mondrivak=0.2.1"},
        {"Mondrivak=0.1.0", "Mondrivak_Feed{Feed.lua}"},
        {"Mondrivak@"},
        {},
        {"Mondrivak_Feed{Feed.lua}"},
        {},
        {},
    };
    for (qsizetype i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(trees[i].read(), trees_after[i]);
        // Removing a linked feed must take the link away without reaching into the folder it
        // points to.
        EXPECT_TRUE(trees[i].linkTargetsIntact());
        // The addon state stays as it was even where the removal fails; the failure is told
        // through feedError alone.
        EXPECT_EQ(after.installations[i].addon, states[i]);
        if (i == 4)
            EXPECT_EQ(after.installations[i].feedError, *osErrorText(32));
        else
            EXPECT_EQ(after.installations[i].feedError, std::nullopt);
    }
    // Counted from the end of .../game0/_retail_/Interface/AddOns/Mondrivak_Feed, the fifth part
    // is game0. The list lacks game1, which is never touched, and includes game6, where removing a
    // missing folder is tried and gives no error.
    QStringList removals;
    for (const QString& call : faulty.calls())
        removals << call.section(u'/', -5, -5);
    EXPECT_EQ(removals, (QStringList{"game0", "game2", "game3", "game4", "game5", "game6"}));
}

} // namespace

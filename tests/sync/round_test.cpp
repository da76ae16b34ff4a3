/*
 * Runs whole sync rounds against a local development portal and a temporary game tree. Each test
 * queues actions or scripts portal answers, runs a round through the fixture, then compares the
 * returned status, outcomes and problems with the requests the portal received and the feed files
 * on disk. Together they fix which failures end a round, which stay with one slice or one
 * installation, and when an existing feed is kept or removed.
 */
#include "foundation/error.h"
#include "foundation/json.h"
#include "game_tree.h"
#include "portal/network_transport.h"
#include "support/faulty_file_system.h"
#include "support/run.h"
#include "sync/round.h"
#include "sync/texts.h"

#include <QFile>
#include <dev_portal_fixture.h>
#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

const QString signupsPath = QStringLiteral("/api/addon/v1/signups");
const QString feedPath = QStringLiteral("/api/addon/v1/feed");

class SyncRound : public ::testing::Test {
protected:
    // Tests that index result.installations rely on these two folders, with "_retail_" at 0 and
    // "_classic_era_" at 1. The token has to be issued before client() is called, since client()
    // passes on its current value.
    void SetUp() override {
        tree.addInstallation("_retail_", "wow");
        tree.addInstallation("_classic_era_", "wow_classic_era");
        token = portal.issueToken();
    }

    PortalClientPtr client() { return makePortalClient(portal.baseUrl(), transport, token); }

    // A null client stands for an unlinked program. Passing a file system replaces the tree's own,
    // which lets a test record calls or inject failures. The clock moves on by one at each
    // reading, so requests that read it separately can be told apart.
    RoundResult roundWith(PortalClientPtr withPortal, FileSystemPort* fs = nullptr) {
        RoundInput input{
            fs ? *fs : tree.fs(), std::move(withPortal),         QStringList{tree.root()}, Record(),
            tree.bundle(),        [this] { return clientNow++; }};
        return run(runSyncRound(std::move(input)));
    }

    RoundResult linkedRound() { return roundWith(client()); }

    std::vector<Value> signupBodies() const {
        std::vector<Value> bodies;
        for (const ReceivedRequest& request : portal.requestsTo(signupsPath))
            bodies.push_back(parseJson(request.body));
        return bodies;
    }

    GameTree tree;
    DevPortal portal;
    HttpTransportPtr transport = makeNetworkTransport();
    QString token;
    qint64 clientNow = 1'700'000'000;
};

// Order and repeated ids are kept, which the pairing test depends on.
QStringList outcomeIds(const RoundResult& result) {
    QStringList ids;
    for (const auto& outcome : result.outcomes)
        ids << outcome.action.id;
    return ids;
}

} // namespace

TEST_F(SyncRound, UnlinkedInstallsTheAddonAndRemovesTheFeed) {
    // A feed and queued actions are put in place first, so that the feed's removal and the absence
    // of posts below prove something.
    tree.dir().write("World of Warcraft/_retail_/Interface/AddOns/Mondrivak_Feed/Feed.lua", "x");
    tree.queueActions("_retail_", "ACC", 1, 3);
    // No failure is set on this wrapper; it serves to record the file calls.
    FaultyFileSystem watched(tree.fs());
    const RoundResult result = roundWith(nullptr, &watched);

    EXPECT_EQ(result.status, SyncStatus::Unlinked);
    ASSERT_EQ(result.installations.size(), 2u);
    EXPECT_EQ(result.installations[0].installation.flavor, "wow");
    EXPECT_TRUE(result.installations[0].enabled);
    EXPECT_EQ(result.installations[0].addon.kind, AddonState::Kind::Installed);
    EXPECT_TRUE(result.installations[0].addon.updated);
    EXPECT_FALSE(tree.hasFeed("_retail_"));
    EXPECT_TRUE(
        tree.dir().exists("World of Warcraft/_retail_/Interface/AddOns/Mondrivak/Mondrivak.toc"));
    EXPECT_TRUE(result.outcomes.empty());
    EXPECT_FALSE(result.feed);
    EXPECT_TRUE(portal.requests().empty());
    // Not only is nothing posted: without a link the saved variables are not even touched.
    EXPECT_FALSE(watched.calls().join(u'\n').contains(QStringLiteral("SavedVariables")));
}

TEST_F(SyncRound, WithoutInstallationsStillFetchesTheFeed) {
    // With no game roots there is no outbox to read, hence no signup post, but the feed is still
    // fetched and returned.
    RoundInput input{tree.fs(), client(),      QStringList{},
                     Record(),  tree.bundle(), [] { return qint64(1); }};
    const RoundResult result = run(runSyncRound(std::move(input)));
    EXPECT_EQ(result.status, SyncStatus::Ok);
    EXPECT_TRUE(result.installations.empty());
    ASSERT_TRUE(result.feed);
    EXPECT_EQ((*result.feed)[u"schema"], Value(1));
    EXPECT_TRUE(portal.requestsTo(signupsPath).empty());
}

TEST_F(SyncRound, PostsInSlicesOfFiftyEachWithItsOwnTime) {
    tree.queueActions("_retail_", "ACC", 1, 70);
    // The ids continue at 71, giving 120 actions over two installations. The second slice holds 51
    // to 100 and so mixes both: slices are cut from the joined queue, not per installation.
    tree.queueActions("_classic_era_", "ACC", 71, 50);
    const RoundResult result = linkedRound();

    EXPECT_EQ(result.status, SyncStatus::Ok);
    const auto bodies = signupBodies();
    ASSERT_EQ(bodies.size(), 3u);
    const std::vector<std::size_t> sizes = {50, 50, 20};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bodies[i][u"actions"].toList().size(), sizes[i]);
        // Each post carries a fresh clock reading: 1700000000, 1700000001 and 1700000002. One
        // reading shared by the whole round would fail here.
        EXPECT_EQ(bodies[i][u"clientNow"], Value(double(1'700'000'000 + i)));
    }
    EXPECT_EQ(bodies[1][u"actions"].toList()[0][u"id"], Value(actionId(51)));
    ASSERT_EQ(result.outcomes.size(), 120u);
    EXPECT_EQ(result.outcomes.front().action.id, actionId(1));
    EXPECT_EQ(result.outcomes.back().action.id, actionId(120));
    ASSERT_TRUE(result.feed);
    for (const auto& entry : result.installations) {
        EXPECT_FALSE(entry.feedError);
        // The last part of the installation path is the flavour folder, which feedFile expects.
        EXPECT_TRUE(QFile::exists(tree.feedFile(entry.installation.path.section(u'/', -1))));
    }
}

TEST_F(SyncRound, RefusedSlicesAreProblemsAndTheRoundGoesOn) {
    tree.queueActions("_retail_", "ACC", 1, 120);
    // The 120 queued actions make slices of 50, 50 and 20. Refusing one leaves 70 outcomes
    // starting at action 51; refusing two leaves 20 starting at action 101. Actions in a refused
    // slice get no outcome, just one problem per slice.
    for (const int refused : {1, 2}) {
        SCOPED_TRACE(refused);
        portal.clearScripts();
        // Requests are counted per pass, so those of the previous pass must go first.
        portal.clearRequests();
        ScriptedAnswer refuse(signupsPath);
        refuse.status = 400;
        refuse.body = QByteArray(R"({"error":"bad"})");
        refuse.times = refused;
        portal.script(refuse);
        const RoundResult result = linkedRound();

        EXPECT_EQ(result.status, SyncStatus::Ok);
        EXPECT_EQ(portal.requestsTo(signupsPath).size(), 3u);
        EXPECT_EQ(result.problems, QStringList(refused, syncTexts::refusedSlice));
        ASSERT_EQ(result.outcomes.size(), refused == 1 ? 70u : 20u);
        EXPECT_EQ(result.outcomes.front().action.id, actionId(refused * 50 + 1));
        EXPECT_TRUE(result.feed);
    }
}

TEST_F(SyncRound, PortalRefusalsEndTheRound) {
    struct Case {
        const char* name;
        QString path;
        int status;
        SyncStatus expected;
        bool feedRemoved;
        std::size_t outcomes;
    };
    // A failure on the first slice stops the round before the second slice and the feed, with no
    // outcomes. A failure on the feed comes after both slices, so all 60 outcomes are kept. Of
    // these answers 401 alone removes the feed. A 400 on the feed ends the round as Network,
    // unlike a 400 on a slice, which is passed over.
    const Case cases[] = {
        {"401 on the first slice", signupsPath, 401, SyncStatus::Revoked, true, 0},
        {"429 on the first slice", signupsPath, 429, SyncStatus::RateLimited, false, 0},
        {"403 on the first slice", signupsPath, 403, SyncStatus::Forbidden, false, 0},
        {"500 on the first slice", signupsPath, 500, SyncStatus::Network, false, 0},
        {"401 on the feed after the posts", feedPath, 401, SyncStatus::Revoked, true, 60},
        {"400 on the feed", feedPath, 400, SyncStatus::Network, false, 60},
        {"503 on the feed", feedPath, 503, SyncStatus::Network, false, 60},
    };
    tree.queueActions("_retail_", "ACC", 1, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal.clearScripts();
        portal.clearRequests();
        // Written again for every case, because the 401 cases delete the folder.
        tree.dir().write("World of Warcraft/_retail_/Interface/AddOns/Mondrivak_Feed/Feed.lua",
                         "old");
        portal.answerWith(c.path, c.status);
        const RoundResult result = linkedRound();
        EXPECT_EQ(result.status, c.expected);
        EXPECT_EQ(result.outcomes.size(), c.outcomes);
        EXPECT_FALSE(result.feed);
        EXPECT_TRUE(result.problems.isEmpty());
        EXPECT_EQ(tree.hasFeed("_retail_"), !c.feedRemoved);
        // Being present is not enough: the old contents must also be unchanged.
        if (!c.feedRemoved) {
            EXPECT_EQ(tree.dir().read(
                          "World of Warcraft/_retail_/Interface/AddOns/Mondrivak_Feed/Feed.lua"),
                      "old");
        }
        if (c.path == signupsPath) {
            EXPECT_EQ(portal.requestsTo(signupsPath).size(), 1u);
            EXPECT_TRUE(portal.requestsTo(feedPath).empty());
        }
    }
}

TEST_F(SyncRound, OnlySchemaOneIsAccepted) {
    // A normal round first puts a valid feed on disk, whose bytes are the baseline for the refused
    // answers.
    const RoundResult first = linkedRound();
    ASSERT_EQ(first.status, SyncStatus::Ok);
    const QByteArray written =
        tree.dir().read("World of Warcraft/_retail_/Interface/AddOns/Mondrivak_Feed/Feed.lua");
    // The second body has the string "1" instead of the number 1, so the type of the schema counts
    // as well as its value.
    for (const char* body : {R"({"schema":2,"events":[]})", R"({"schema":"1","events":[]})"}) {
        SCOPED_TRACE(body);
        portal.clearScripts();
        portal.answerWith(feedPath, 200, QByteArray(body));
        const RoundResult result = linkedRound();
        EXPECT_EQ(result.status, SyncStatus::Outdated);
        EXPECT_FALSE(result.feed);
        EXPECT_EQ(
            tree.dir().read("World of Warcraft/_retail_/Interface/AddOns/Mondrivak_Feed/Feed.lua"),
            written);
    }
}

TEST_F(SyncRound, ResultsArePairedById) {
    tree.queueActions("_retail_", "ACC", 1, 2);
    // The answer names an unknown id once, action 2 twice and action 1 not at all. The unknown id
    // is dropped, each result for action 2 makes its own outcome, and action 1 gets none.
    portal.answerWith(
        signupsPath, 200,
        QStringLiteral(R"({"results":[{"id":"stranger1","ok":true},{"id":"%1","ok":true},)"
                       R"({"id":"%1","ok":false,"error":"chiuso"}]})")
            .arg(actionId(2))
            .toUtf8());
    const RoundResult result = linkedRound();
    EXPECT_EQ(result.status, SyncStatus::Ok);
    EXPECT_EQ(outcomeIds(result), (QStringList{actionId(2), actionId(2)}));
    EXPECT_TRUE(result.outcomes[0].result.ok);
    EXPECT_EQ(result.outcomes[1].result.error, QStringLiteral("chiuso"));

    // Odd elements are read as they come and cost no outcome nor the round.
    portal.clearScripts();
    // The null element and the numeric id match no action and are skipped. A non-boolean "yes"
    // still pairs with action 1 but counts as not ok.
    portal.answerWith(
        signupsPath, 200,
        QStringLiteral(R"({"results":[null,{"id":1,"ok":true},{"id":"%1","ok":"yes"},)"
                       R"({"id":"%2","ok":true}]})")
            .arg(actionId(1), actionId(2))
            .toUtf8());
    const RoundResult odd = linkedRound();
    EXPECT_EQ(odd.status, SyncStatus::Ok);
    ASSERT_EQ(outcomeIds(odd), (QStringList{actionId(1), actionId(2)}));
    EXPECT_FALSE(odd.outcomes[0].result.ok);
    EXPECT_TRUE(odd.outcomes[1].result.ok);
    EXPECT_TRUE(odd.feed);

    // An answer without results cannot be paired: the portal is not answering properly.
    portal.clearScripts();
    portal.answerWith(signupsPath, 200, QByteArray(R"({"accepted":2})"));
    EXPECT_EQ(linkedRound().status, SyncStatus::Network);
}

TEST_F(SyncRound, AFailedFeedWriteStaysWithItsInstallation) {
    FaultyFileSystem faulty(tree.fs());
    // The failure is set on the temporary name, since the feed is written to Feed.lua.tmp first; a
    // failure on Feed.lua itself would not hit that write. Code 32 comes back as the "file in uso"
    // text.
    faulty.failOn(FaultyFileSystem::Op::WriteText, tree.feedFile("_retail_", "Feed.lua.tmp"), 32);
    const RoundResult result = roundWith(client(), &faulty);
    EXPECT_EQ(result.status, SyncStatus::Ok);
    ASSERT_EQ(result.installations.size(), 2u);
    EXPECT_EQ(
        result.installations[0].feedError,
        QStringLiteral("file in uso da un altro programma (WoW, un antivirus o Esplora file)"));
    // The second installation still gets its feed, so one failed write does not stop the others or
    // change the round's status.
    EXPECT_FALSE(result.installations[1].feedError);
    EXPECT_TRUE(QFile::exists(tree.feedFile("_classic_era_")));
}

TEST_F(SyncRound, AFeedNumberBeyondADoubleIsLeftToTheWriter) {
    // 1e999 is valid JSON but too large for a double, so it is read as infinity. The answer is
    // still accepted and returned as the feed; the error appears when each installation's Lua file
    // is written.
    portal.answerWith(feedPath, 200, QByteArray(R"({"schema":1,"events":[],"big":1e999})"));
    const RoundResult result = linkedRound();
    EXPECT_EQ(result.status, SyncStatus::Ok);
    ASSERT_TRUE(result.feed);
    ASSERT_EQ(result.installations.size(), 2u);
    for (const auto& entry : result.installations)
        EXPECT_EQ(entry.feedError, QStringLiteral("Numero non rappresentabile in Lua: Infinity"));
}

TEST_F(SyncRound, AnEmptyFeedAnswerFailsTheRound) {
    // A 204 has no body to parse as a feed. It leaves the round as an exception, not as a status,
    // so callers of a round must be ready for both.
    portal.answerWith(feedPath, 204);
    EXPECT_THROW(linkedRound(), Error);
}

TEST_F(SyncRound, FeedGoesWhereTheAddonIsInstalledOrLinked) {
    // A developer's own copy linked in: left alone, yet it gets the feed.
    tree.dir().write("dev/Mondrivak/Mondrivak.toc", "## Version: 9.9.9\n");
    // The parent folder must exist before the link can be made in it.
    tree.dir().mkdir("World of Warcraft/_retail_/Interface/AddOns");
    tree.dir().symlink(tree.dir()("dev/Mondrivak"),
                       "World of Warcraft/_retail_/Interface/AddOns/Mondrivak");
    // An installation whose AddOns folder cannot be read: an addon error, and no feed there.
    FaultyFileSystem faulty(tree.fs());
    faulty.failOn(FaultyFileSystem::Op::ListDir,
                  tree.installation("_classic_era_") + "/Interface/AddOns", 5);
    // A flavour that is off by default with an addon of the player's own: unmanaged, and its
    // feed folder is left as it is.
    tree.addInstallation("_classic_", "wow_classic");
    tree.dir().write("World of Warcraft/_classic_/Interface/AddOns/Mondrivak/Mondrivak.toc",
                     "## Version: 0.0.1\n");
    tree.dir().write("World of Warcraft/_classic_/Interface/AddOns/Mondrivak_Feed/Feed.lua", "old");
    // The installations come back as retail, classic era and classic, which the indexes below rely
    // on. An addon error in one of them leaves the round's status at Ok.
    const RoundResult result = roundWith(client(), &faulty);
    EXPECT_EQ(result.status, SyncStatus::Ok);
    ASSERT_EQ(result.installations.size(), 3u);
    EXPECT_EQ(result.installations[2].addon.kind, AddonState::Kind::Unmanaged);
    EXPECT_FALSE(result.installations[2].feedError);
    EXPECT_EQ(
        tree.dir().read("World of Warcraft/_classic_/Interface/AddOns/Mondrivak_Feed/Feed.lua"),
        "old");
    EXPECT_EQ(result.installations[0].addon.kind, AddonState::Kind::DevLink);
    EXPECT_TRUE(QFile::exists(tree.feedFile("_retail_")));
    // Installing through the link would have overwritten the developer's files; the version 9.9.9
    // shows that they were left alone.
    EXPECT_EQ(tree.dir().read("dev/Mondrivak/Mondrivak.toc"), "## Version: 9.9.9\n");
    EXPECT_EQ(result.installations[1].addon.kind, AddonState::Kind::Error);
    // The feed is not attempted where the addon failed, so there is no feed error beside the addon
    // error and no feed folder either.
    EXPECT_FALSE(result.installations[1].feedError);
    EXPECT_FALSE(tree.hasFeed("_classic_era_"));
}

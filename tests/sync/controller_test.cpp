/*
 * Drives a whole Controller over a real temporary game tree and a test portal reached through the
 * network transport, with a fake clock, a keychain in memory and storage whose saves can be held.
 * A test usually starts the controller, scripts the portal's answers, moves the clock, causes a
 * round and calls settle() before it looks at the state, the saved file or the portal's requests.
 * Rounds and links go on in the event loop, so the tests wait for them with run(), settle() or
 * waitUntil(). Retries and the pauses while linking follow the fake clock, which moves only when a
 * test advances it.
 */
#include "foundation/abort.h"
#include "foundation/error.h"
#include "foundation/json.h"
#include "game_tree.h"
#include "portal/network_transport.h"
#include "support/fake_clock.h"
#include "support/memory_keychain.h"
#include "support/run.h"
#include "support/wait.h"
#include "sync/controller.h"
#include "sync/texts.h"

#include <QDir>
#include <QFile>
#include <dev_portal_fixture.h>
#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

const QString feedPath = QStringLiteral("/api/addon/v1/feed");

// The real state.json storage, with saves that can be held at the door to see how they queue.
class GatedStorage final : public StoragePort {
public:
    explicit GatedStorage(std::unique_ptr<StoragePort> inner)
        : m_inner(std::move(inner)) {}
    QCoro::Task<std::optional<QString>> load() override { return m_inner->load(); }
    // The text is recorded and the save counted before the gate, so a test can see a held save
    // whose text has not reached the file.
    QCoro::Task<> save(QString text) override {
        ++inFlight;
        // Keeps the highest count seen, so an overlap shows even after the saves have ended.
        maxInFlight = qMax(maxInFlight, inFlight);
        saved << text;
        if (held) {
            // The copy in gates and the one awaited here share their completion: when a test
            // completes gates[i], this save goes on.
            Completion<> gate;
            gates.push_back(gate);
            co_await gate;
        }
        co_await m_inner->save(std::move(text));
        --inFlight;
    }
    bool held = false;
    int inFlight = 0;
    int maxInFlight = 0;
    QStringList saved;
    std::vector<Completion<>> gates;

private:
    std::unique_ptr<StoragePort> m_inner;
};

// The folder that a path names when letter case does not matter, as on the player's system.
QString findIgnoringCase(const QString& path) {
    // Starts empty, so the first part is looked up in "/" and each match adds "/name". The path is
    // therefore taken as absolute.
    QString found;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        const QStringList names =
            QDir(found + u'/').entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const auto match = std::find_if(names.begin(), names.end(), [&part](const QString& name) {
            return name.toLower() == part.toLower();
        });
        // One part without a match means that the folder does not exist; callers see an empty
        // string.
        if (match == names.end())
            return {};
        found += u'/' + *match;
    }
    return found;
}

// A folder holding a flavour folder with its marker, as the shell's root check accepts.
bool isGameRoot(const QString& root) {
    const QString real = findIgnoringCase(root);
    if (real.isEmpty())
        return false;
    const QDir dir(real);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // At least three characters means something stands between the underscores: "_retail_"
        // passes, while "_" and "__" do not, though both start and end with one.
        if (name.size() >= 3 && name.startsWith(u'_') && name.endsWith(u'_') &&
            QFile::exists(dir.filePath(name + "/.flavor.info")))
            return true;
    }
    return false;
}

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.addInstallation("_retail_", "wow");
        storage = std::make_unique<GatedStorage>(makeFileStorage(tree.fs(), statePath()));
        controller = std::make_unique<Controller>(ControllerDeps{
            tree.fs(),
            [this](std::optional<QString> token) {
                return makePortalClient(portal.baseUrl(), transport, token);
            },
            keychain,
            *storage,
            [this](QStringList manual) -> QCoro::Task<QStringList> {
                // Counted before the hold and the failure, so a lookup that waits or throws counts
                // too.
                ++resolveCalls;
                // Stops a round in the middle of its work until the test completes rootsGate,
                // which gives time to change the link while it runs.
                if (holdRoots) {
                    const Completion<> gate = rootsGate;
                    co_await gate;
                }
                if (rootsFailure)
                    throw Error(*rootsFailure);
                QStringList roots;
                // The tree's own root is found whatever the settings say. Manual roots must pass
                // isGameRoot, and this is how addRoot comes to refuse a folder.
                roots << tree.root();
                for (const QString& root : manual) {
                    if (isGameRoot(root))
                        roots << root;
                }
                co_return roots;
            },
            tree.bundle(),
            clock,
            [this](QString url) -> QCoro::Task<> {
                openedUrls << url;
                co_return;
            },
            [this](qint64 ms, AbortSignalPtr signal) {
                // The wait hangs on the fake clock: it ends when a test advances the time or when
                // the signal aborts it.
                return abortableSleep(clock, ms, std::move(signal));
            },
            QStringLiteral("Linux · 05/03/2026"),
        });
        controller->subscribe([this] { ++changes; });
    }

    QString statePath() const { return tree.dir()(QStringLiteral("data/state.json")); }
    // Refers into the current snapshot, which a change may replace. Call it again for each check
    // instead of keeping the reference, and copy what must be compared later.
    const AppState& state() const { return *controller->getState(); }
    // Until no round runs, its closing save included.
    void settle() {
        // A failed ASSERT leaves only this helper: after a timeout the failure is recorded, but
        // the calling test goes on.
        ASSERT_TRUE(waitUntil([this] { return !controller->isRoundRunning(); }));
    }

    void startLinked() {
        // The token has to be in the keychain before start(), so that the first round already runs
        // linked.
        keychain.token = portal.issueToken();
        run(controller->start());
        settle();
    }

    QStringList activityKeys() const {
        QStringList keys;
        for (const auto& entry : state().activity)
            keys << entry.key;
        return keys;
    }

    GameTree tree;
    DevPortal portal;
    HttpTransportPtr transport = makeNetworkTransport();
    FakeClock clock{1'772'701'200'000};
    MemoryKeychain keychain;
    std::unique_ptr<GatedStorage> storage;
    std::optional<QString> rootsFailure;
    bool holdRoots = false;
    Completion<> rootsGate;
    int resolveCalls = 0;
    QStringList openedUrls;
    int changes = 0;
    // Declared last and so destroyed first, while the storage, keychain, clock and portal that it
    // refers to still exist.
    std::unique_ptr<Controller> controller;
};

} // namespace

TEST_F(ControllerTest, StartsWithNoFileAndNoToken) {
    const auto before = controller->getState();
    EXPECT_FALSE(before->linked);
    EXPECT_EQ(before->status, SyncStatus::Starting);
    EXPECT_FALSE(before->syncing);
    EXPECT_TRUE(before->installations.empty());
    EXPECT_EQ(before->settings, Settings{});
    // Compares the snapshots themselves: as long as nothing changes, getState() gives the same
    // one.
    EXPECT_EQ(controller->getState(), before);
    EXPECT_TRUE(controller->watchedFolders().isEmpty());

    run(controller->start());
    EXPECT_TRUE(state().syncing); // the first round is under way when start() ends
    settle();
    EXPECT_FALSE(state().linked);
    EXPECT_EQ(state().status, SyncStatus::Unlinked);
    EXPECT_FALSE(state().lastProblem);
    EXPECT_EQ(controller->watchedFolders(),
              QStringList{tree.installation("_retail_") + "/WTF/Account"});
    EXPECT_TRUE(tree.dir().exists("data/state.json"));
    // Without a token the round does its local work and asks the portal for nothing.
    EXPECT_TRUE(portal.requests().empty());
}

TEST_F(ControllerTest, TriggersBeforeStartAreIgnored) {
    controller->trigger();
    controller->syncNow();
    EXPECT_EQ(resolveCalls, 0);
    EXPECT_FALSE(state().syncing);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(ControllerTest, NetworkRoundsRetryWithBackoff) {
    portal.answerWith(feedPath, 503);
    startLinked();
    // The wait doubles with each failure in a row. startLinked() has already made the first
    // failure, so the pass with i = 0 checks the 30 s wait and then lets it run out.
    const qint64 waits[] = {30000, 60000, 120000};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(state().status, SyncStatus::Network);
        EXPECT_EQ(controller->failures(), i + 1);
        ASSERT_TRUE(state().retryAt);
        EXPECT_EQ(*state().retryAt, clock.now() + waits[i]);
        ASSERT_TRUE(state().lastProblem);
        EXPECT_EQ(state().lastProblem->text, syncTexts::problemNetwork);
        EXPECT_EQ(state().lastProblem->at, clock.now());
        // Leaves the third wait of 120 s pending, for the recovery after the loop.
        if (i == 2)
            break;
        // One millisecond before the time nothing may start; the last millisecond starts the
        // round.
        clock.advance(waits[i] - 1);
        EXPECT_FALSE(state().syncing);
        clock.advance(1);
        EXPECT_TRUE(state().syncing);
        settle();
    }
    const qint64 lastNetwork = clock.now();
    portal.clearScripts();
    clock.advance(120000);
    settle();
    EXPECT_EQ(state().status, SyncStatus::Ok);
    EXPECT_EQ(controller->failures(), 0);
    EXPECT_FALSE(state().retryAt);
    EXPECT_EQ(state().lastSyncAt, clock.now());
    EXPECT_EQ(state().battleTag, QStringLiteral("Viandante#2817"));
    // A good round clears the failures and the retry but keeps the last problem, with the time at
    // which it happened.
    EXPECT_EQ(state().lastProblem->at, lastNetwork);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(ControllerTest, RateLimitedAfterNetworkClearsTheRetry) {
    portal.answerWith(feedPath, 503);
    startLinked();
    ASSERT_EQ(clock.pendingTimers(), 1u);
    portal.clearScripts();
    portal.answerWith(feedPath, 429);
    // 25 s is short of the 30 s retry, so this round comes from syncNow() and not from the timer.
    // Its 429 must also cancel that timer, or a retry would still be pending at the end.
    clock.advance(25000);
    controller->syncNow();
    settle();
    EXPECT_EQ(state().status, SyncStatus::RateLimited);
    EXPECT_FALSE(state().retryAt);
    EXPECT_EQ(controller->failures(), 0);
    EXPECT_EQ(state().lastProblem->text, syncTexts::problemRateLimited);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(ControllerTest, RevokedEvenWhenTheCredentialCannotBeRemoved) {
    startLinked();
    ASSERT_TRUE(state().battleTag);
    portal.answerWith(feedPath, 401);
    keychain.failRemove = true;
    clock.advance(60000);
    controller->syncNow();
    settle();
    EXPECT_FALSE(state().linked);
    EXPECT_FALSE(state().battleTag);
    EXPECT_EQ(state().status, SyncStatus::Revoked);
    // The keychain's own message follows the prefix of a failed round, and the same text makes up
    // the key of the problem line.
    const QString failure = syncTexts::roundFailedPrefix + "Portachiavi bloccato";
    ASSERT_TRUE(state().lastProblem);
    EXPECT_EQ(state().lastProblem->text, failure);
    EXPECT_TRUE(activityKeys().contains("revoked:" + QString::number(clock.now())));
    // Both lines are logged: the revocation, and above it the credential that could not be
    // removed.
    EXPECT_EQ(activityKeys().first(), "problem:" + failure);
    EXPECT_FALSE(tree.hasFeed("_retail_"));

    // The token is gone from memory: the next round runs unlinked.
    portal.clearScripts();
    clock.advance(60000);
    controller->syncNow();
    settle();
    EXPECT_EQ(state().status, SyncStatus::Unlinked);
    // The two requests are the one from startLinked() and the refused one. The unlinked round adds
    // none.
    EXPECT_TRUE(portal.requestsTo(feedPath).size() == 2u);
}

TEST_F(ControllerTest, RevokedRemovesTheCredential) {
    startLinked();
    portal.answerWith(feedPath, 401);
    clock.advance(60000);
    controller->syncNow();
    settle();
    EXPECT_FALSE(keychain.token);
    EXPECT_EQ(state().status, SyncStatus::Revoked);
    // With the credential removed there is no failure to report on top, so the problem shown is
    // the revocation itself and its line comes first.
    EXPECT_EQ(state().lastProblem->text, syncTexts::problemRevoked);
    EXPECT_EQ(activityKeys().first(), "revoked:" + QString::number(clock.now()));
}

TEST_F(ControllerTest, UnlinkIgnoresAFailedRevocation) {
    const QString revokePath = QStringLiteral("/api/addon/v1/tokens/current");
    startLinked();
    // The portal refuses the revocation, yet unlink() ends without an error, asks only once and
    // still clears the credential.
    portal.answerWith(revokePath, 500);
    clock.advance(60000);
    run(controller->unlink());
    EXPECT_EQ(portal.requestsTo(revokePath).size(), 1u);
    EXPECT_FALSE(keychain.token);
    EXPECT_FALSE(state().linked);
    EXPECT_EQ(state().status, SyncStatus::Unlinked);
    EXPECT_EQ(activityKeys().first(), "unlinked:" + QString::number(clock.now()));
    // Unlinking asks for a round of its own; let it end before the fixture is taken down.
    settle();
}

TEST_F(ControllerTest, AFailedCredentialRemovalFailsUnlinkYetTheTokenIsGone) {
    startLinked();
    keychain.failRemove = true;
    clock.advance(60000);
    const auto activityBefore = state().activity;
    // The failure reaches the caller. The credential stays in the keychain and no "unlinked" line
    // is logged, but the token in memory is dropped all the same, as the next round shows by
    // sending no feed request.
    EXPECT_THROW(run(controller->unlink()), Error);
    EXPECT_TRUE(keychain.token);
    EXPECT_EQ(state().activity, activityBefore);
    const std::size_t feeds = portal.requestsTo(feedPath).size();
    clock.advance(60000);
    controller->syncNow();
    settle();
    EXPECT_EQ(state().status, SyncStatus::Unlinked);
    EXPECT_EQ(portal.requestsTo(feedPath).size(), feeds);
}

TEST_F(ControllerTest, AnApprovedLinkWhoseTokenCannotBeStoredStillServesThisRun) {
    run(controller->start());
    settle();
    portal.setDeviceTiming(600, 5, false);
    keychain.failSet = true;
    // Not awaited with run(), because the link can end only after the test has made the portal's
    // decision below.
    Started linking(controller->link());
    ASSERT_TRUE(waitUntil([&] { return state().userCode.has_value(); }));
    ASSERT_TRUE(portal.decideDevice(*state().userCode, true));
    // The link pauses on the fake clock between its questions to the portal, so it learns of the
    // decision only once the 5 s set above have passed.
    clock.advance(5000);
    ASSERT_TRUE(waitUntil([&] { return linking.finished(); }));
    EXPECT_EQ(state().linkMessage, syncTexts::linkFailed);
    EXPECT_FALSE(state().linked);
    EXPECT_FALSE(state().userCode);
    EXPECT_FALSE(keychain.token);

    // The state says not linked and the keychain is empty, but the approved token is held in
    // memory, so this round fetches the feed and ends well.
    clock.advance(60000);
    controller->syncNow();
    settle();
    EXPECT_EQ(state().status, SyncStatus::Ok);
    EXPECT_EQ(portal.requestsTo(feedPath).size(), 1u);
}

TEST_F(ControllerTest, WhatTheFeedNames) {
    const QString tag = QStringLiteral("Eroe#1234");
    struct Case {
        const char* feed;
        QString battleTag;
        std::vector<std::pair<QString, QString>> titles;
    };
    const Case cases[] = {
        // A later event with the same id wins.
        {R"({"schema":1,"user":{"battleTag":"Eroe#1234"},)"
         R"("events":[{"id":7,"title":"Raid"},{"id":"8","title":"Gita"},{"id":"7","title":"Raid 2"}]})",
         tag,
         {{"7", "Raid 2"}, {"8", "Gita"}}},
        // No BattleTag keeps the one known; the titles follow the latest feed.
        {R"({"schema":1,"user":{"battleTag":null},"events":[{"id":9,"title":"Nuovo"}]})",
         tag,
         {{"9", "Nuovo"}}},
        {R"({"schema":1,"user":{},"events":[]})", tag, {}},
        {R"({"schema":1})", tag, {}},
    };
    keychain.token = portal.issueToken();
    run(controller->start());
    settle();
    // The cases share one controller and their order matters: the BattleTag comes from the first
    // feed and must last through the three that name none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feed);
        portal.clearScripts();
        portal.answerWith(feedPath, 200, QByteArray(c.feed));
        clock.advance(60000);
        controller->syncNow();
        settle();
        EXPECT_EQ(state().status, SyncStatus::Ok);
        EXPECT_EQ(state().battleTag, c.battleTag);
        // Read from the saved file, so the check covers the save at the end of the round as well.
        const Record titles =
            parsePersistedState(QString::fromUtf8(tree.dir().read("data/state.json"))).eventTitles;
        Record expected;
        // Ids are compared as text: the number 7 and the string "7" in the first feed are one
        // event, so "Raid 2" replaces "Raid" and two titles remain.
        for (const auto& [id, title] : c.titles)
            expected.set(id, title);
        EXPECT_EQ(titles, expected);
    }
}

TEST_F(ControllerTest, UnlinkDuringARound) {
    startLinked();
    ScriptedAnswer slow(feedPath);
    // Holds back the feed's answer, so that unlink() runs while the round is still waiting for it.
    slow.delayHeadersMs = 400;
    portal.script(slow);
    clock.advance(60000);
    controller->syncNow();
    ASSERT_TRUE(state().syncing);
    Started unlinking(controller->unlink());
    ASSERT_TRUE(waitUntil([&] { return unlinking.finished(); }));
    EXPECT_FALSE(unlinking.error());
    EXPECT_EQ(state().status, SyncStatus::Unlinked);
    EXPECT_FALSE(keychain.token);
    // The round that was running ends, then the one unlink asked for runs without a token.
    ASSERT_TRUE(
        waitUntil([&] { return !state().syncing && portal.requestsTo(feedPath).size() == 2u; }));
    settle();
    EXPECT_EQ(state().status, SyncStatus::Unlinked);
    EXPECT_FALSE(state().linked);
    // Unlinking revokes the token while a request that uses it is under way. The outcome must not
    // be logged as if the portal had revoked the link.
    for (const QString& key : activityKeys())
        EXPECT_FALSE(key.startsWith("revoked:")) << key.toStdString();
    EXPECT_TRUE(activityKeys().first().startsWith("unlinked:"));
    EXPECT_FALSE(tree.hasFeed("_retail_"));
}

TEST_F(ControllerTest, LinkApprovedDuringARound) {
    run(controller->start());
    settle();
    ASSERT_EQ(state().status, SyncStatus::Unlinked);
    portal.setDeviceTiming(600, 5, false);

    Started linking(controller->link());
    ASSERT_TRUE(waitUntil([&] { return state().userCode.has_value(); }));
    ASSERT_EQ(openedUrls.size(), 1);

    // A round without the token is running when the approval arrives.
    holdRoots = true;
    clock.advance(1000);
    controller->syncNow();
    ASSERT_TRUE(state().syncing);
    ASSERT_TRUE(portal.decideDevice(*state().userCode, true));
    clock.advance(5000);
    ASSERT_TRUE(waitUntil([&] { return linking.finished(); }));
    EXPECT_TRUE(state().linked);
    EXPECT_EQ(state().status, SyncStatus::Ok);
    EXPECT_FALSE(state().userCode);
    EXPECT_TRUE(keychain.token);

    // Listens only from here on, after the link has set its status, so that an "unlinked" from the
    // old round would be caught.
    QList<SyncStatus> seen;
    controller->subscribe([&] { seen << state().status; });
    // Cleared before the gate opens, so that the round which follows does not stop there as well.
    holdRoots = false;
    rootsGate.complete();
    // The old round has no token and sends no request, so the single one comes from the round that
    // follows the link.
    ASSERT_TRUE(waitUntil([&] { return portal.requestsTo(feedPath).size() == 1u; }));
    settle();
    // The round that began without the token never reported "unlinked" over the new link.
    EXPECT_FALSE(seen.contains(SyncStatus::Unlinked));
    EXPECT_EQ(state().status, SyncStatus::Ok);
    EXPECT_TRUE(tree.hasFeed("_retail_"));
}

TEST_F(ControllerTest, LinkDeniedAndCancelled) {
    run(controller->start());
    settle();
    portal.setDeviceTiming(600, 5, false);

    Started denied(controller->link());
    ASSERT_TRUE(waitUntil([&] { return state().userCode.has_value(); }));
    Started again(controller->link()); // one link at a time
    // The second call ends at once, without waiting for the first and without disturbing its code.
    EXPECT_TRUE(again.finished());
    ASSERT_TRUE(portal.decideDevice(*state().userCode, false));
    clock.advance(5000);
    ASSERT_TRUE(waitUntil([&] { return denied.finished(); }));
    EXPECT_EQ(state().linkMessage, syncTexts::linkDenied);
    EXPECT_FALSE(state().userCode);
    EXPECT_FALSE(state().linked);

    Started cancelled(controller->link());
    EXPECT_FALSE(state().linkMessage); // cleared as the next attempt starts
    ASSERT_TRUE(waitUntil([&] { return state().userCode.has_value(); }));
    controller->cancelLink();
    ASSERT_TRUE(waitUntil([&] { return cancelled.finished(); }));
    // Cancelling is the player's own choice, so unlike a denial or a failure it leaves no message.
    EXPECT_FALSE(state().linkMessage);
    EXPECT_FALSE(state().userCode);

    portal.answerWith(QStringLiteral("/api/addon/v1/device"), 500);
    // run() will do here: the portal fails the very first request, so there is no decision to wait
    // for.
    run(controller->link());
    EXPECT_EQ(state().linkMessage, syncTexts::linkFailed);
}

TEST_F(ControllerTest, TheSameFailureIsLoggedOnce) {
    rootsFailure = QStringLiteral("boom");
    run(controller->start());
    settle();
    const QString key = "problem:" + syncTexts::roundFailedPrefix + "boom";
    EXPECT_EQ(activityKeys(), QStringList{key});
    // The failure comes before the round has any outcome, so the status stays what it was before
    // the first round.
    EXPECT_EQ(state().status, SyncStatus::Starting);
    clock.advance(30000);
    controller->syncNow();
    settle();
    // The key holds the failure's text, so the repeat is recognised and adds no line, while the
    // time of the last problem moves on.
    EXPECT_EQ(activityKeys(), QStringList{key});
    EXPECT_EQ(state().lastProblem->at, clock.now());

    // After a round without it, the failure comes back on top.
    rootsFailure.reset();
    clock.advance(30000);
    controller->syncNow();
    settle();
    rootsFailure = QStringLiteral("boom");
    clock.advance(30000);
    controller->syncNow();
    settle();
    EXPECT_EQ(activityKeys().first(), key);
    EXPECT_EQ(state().activity.front().at, clock.now());
}

TEST_F(ControllerTest, OverlappingSavesQueueAndKeepTheLaterState) {
    run(controller->start());
    settle();
    storage->held = true;
    storage->saved.clear();
    Started first(controller->setFlag(QStringLiteral("trayHintShown")));
    // The folder is given in upper case and looked up in lower case further down: overrides do not
    // depend on letter case.
    Started second(controller->setAddonEnabled(tree.installation("_retail_").toUpper(), false));
    // Both changes ask for a save, but only the first has reached the storage; the second waits in
    // the controller's queue.
    EXPECT_EQ(storage->inFlight, 1);
    ASSERT_EQ(storage->gates.size(), 1u);
    storage->gates[0].complete();
    // The second gate appears only once the first save is over.
    ASSERT_TRUE(waitUntil([&] { return storage->gates.size() == 2u; }));
    storage->gates[1].complete();
    ASSERT_TRUE(waitUntil([&] { return first.finished() && second.finished(); }));
    EXPECT_FALSE(first.error());
    EXPECT_FALSE(second.error());
    EXPECT_EQ(storage->maxInFlight, 1);
    // Saves from here on, such as a round's closing one, must not stop at a gate that nobody
    // opens.
    storage->held = false;
    settle();
    const PersistedState onDisk =
        parsePersistedState(QString::fromUtf8(tree.dir().read("data/state.json")));
    // The save that ran last holds both changes, so the earlier one is not lost.
    EXPECT_TRUE(onDisk.settings.trayHintShown);
    EXPECT_EQ(onDisk.settings.overrideFor(tree.installation("_retail_").toLower()), false);
    EXPECT_EQ(state().installations[0].addon.kind, AddonState::Kind::Removed);
}

TEST_F(ControllerTest, SettingsOperations) {
    run(controller->start());
    settle();
    tree.dir().write("Other WoW/_retail_/.flavor.info", "x\nwow\n");
    const int before = resolveCalls;
    // This flavour folder has no .flavor.info, so isGameRoot refuses its parent: addRoot gives
    // false, keeps the settings as they are and starts no round.
    tree.dir().mkdir("Elsewhere/_retail_");
    EXPECT_FALSE(run(controller->addRoot(tree.dir()("Elsewhere"))));
    EXPECT_TRUE(state().settings.manualRoots.isEmpty());
    EXPECT_FALSE(state().syncing);
    // A flavour folder stands for its root.
    EXPECT_TRUE(run(controller->addRoot(tree.dir()("Other WoW/_retail_"))));
    EXPECT_EQ(state().settings.manualRoots, QStringList{tree.dir()("Other WoW")});
    settle();
    const int afterAdd = resolveCalls;
    EXPECT_GT(afterAdd, before);
    // Already there in another case: nothing changes and no round starts.
    EXPECT_TRUE(run(controller->addRoot(tree.dir()("Other WoW").toUpper())));
    // The one extra lookup is addRoot checking the folder; a round would have added another.
    EXPECT_EQ(resolveCalls, afterAdd + 1);
    EXPECT_FALSE(state().syncing);
    // Removing compares exactly, and saves and syncs all the same.
    clock.advance(30000);
    // The round may already be over when the call returns, so watch for it starting.
    bool roundStarted = false;
    const auto unsubscribe = controller->subscribe([&] { roundStarted |= state().syncing; });
    run(controller->removeRoot(tree.dir()("Other WoW").toUpper()));
    settle();
    unsubscribe();
    EXPECT_TRUE(roundStarted);
    // The upper-case path matches no stored root exactly, so the root is still there although the
    // call saved and started a round.
    EXPECT_EQ(state().settings.manualRoots.size(), 1);
    // A flag already set is not saved again.
    run(controller->setFlag(QStringLiteral("trayHintShown")));
    const int saves = storage->saved.size();
    run(controller->setFlag(QStringLiteral("trayHintShown")));
    EXPECT_EQ(storage->saved.size(), saves);
}

TEST_F(ControllerTest, TheNotificationAreaIsPublishedOnChangeAndNeverSaved) {
    run(controller->start());
    settle();
    const int saves = storage->saved.size();
    EXPECT_TRUE(state().notificationArea);
    const int before = changes;
    // The area counts as present from the start, so this call changes nothing and listeners are
    // not told. The same holds for the second false below.
    controller->setNotificationArea(true);
    EXPECT_EQ(changes, before);
    controller->setNotificationArea(false);
    EXPECT_EQ(changes, before + 1);
    EXPECT_FALSE(state().notificationArea);
    controller->setNotificationArea(false);
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(storage->saved.size(), saves);
}

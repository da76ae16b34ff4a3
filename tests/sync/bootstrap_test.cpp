#include "foundation/error.h"
#include "game_tree.h"
#include "portal/network_transport.h"
#include "support/fake_clock.h"
#include "support/memory_keychain.h"
#include "support/run.h"
#include "support/wait.h"
#include "sync/bootstrap.h"
#include "sync/folder_watcher.h"

#include <dev_portal_fixture.h>
#include <gtest/gtest.h>
#include <map>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

// The start-with-the-system policy as the bootstrap sees it: what it was told, and whether it
// answers that it ran for the first time.
struct FakeAutostart {
    QList<bool> told;
    bool firstTime = true;
};

class FakeUpdates final : public UpdateHooks {
public:
    void onTick() override { ++ticks; }
    void check(bool manual) override { checks << manual; }
    int ticks = 0;
    QList<bool> checks;
};

class BootstrapTest : public ::testing::Test {
protected:
    BootstrapPorts ports() {
        return BootstrapPorts{
            tree.fs(),
            keychain,
            clock,
            [this](bool appliedBefore) -> QCoro::Task<bool> {
                autostart.told << appliedBefore;
                co_return autostart.firstTime;
            },
            [this]() -> QCoro::Task<QString> { co_return tree.dir()("data"); },
            [this](QString relative) -> QCoro::Task<QString> {
                EXPECT_EQ(relative, "addon/Mondrivak");
                co_return tree.bundle().dir;
            },
            []() -> QCoro::Task<QString> { co_return QStringLiteral("0.2.1"); },
            [this](std::optional<QString> token) {
                return makePortalClient(portal.baseUrl(), transport, token);
            },
            [this](QStringList) -> QCoro::Task<QStringList> {
                QStringList found = roots;
                co_return found;
            },
            [](QString) -> QCoro::Task<> { co_return; },
            [this](QString event, std::function<void()> handler) -> QCoro::Task<> {
                order << "listen " + event;
                handlers[event] = std::move(handler);
                co_return;
            },
            [this](QString text) -> QCoro::Task<> {
                tooltips << text;
                notified << "tooltip";
                if (failTooltip)
                    throw Error(QStringLiteral("tray gone"));
                co_return;
            },
            // The window's listener, subscribed as the shell does when it makes the updates.
            [this](Controller& controller) {
                controller.subscribe([this] { notified << "window"; });
                return updates;
            },
            [this](QString folder, qint64 debounceMs, std::function<void(QStringList)> handler) {
                EXPECT_EQ(debounceMs, 3000);
                watches[folder] = std::move(handler);
                return FolderWatch{[this, folder] { stopped << folder; },
                                   [this, folder] { checked << folder; }};
            },
        };
    }

    void boot() {
        bootstrap = std::make_unique<Bootstrap>(ports());
        run(bootstrap->run());
        settle();
    }
    // Waits for the round and for the refresh of the watchers that its end started; only
    // watches, so that a refresh that never starts shows in the watchers.
    void settle() {
        ASSERT_TRUE(waitUntil([this] { return !bootstrap->controller()->isRoundRunning(); }));
        ASSERT_TRUE(waitUntil([this] { return !bootstrap->isRefreshingWatchers(); }));
    }
    void nextRound(const std::function<void()>& cause) {
        clock.advance(30000);
        EXPECT_TRUE(startsARound(cause));
        settle();
    }
    // Whether the cause starts a round. A round whose file work finishes at once may be over
    // (all but its last save) before the cause returns, so watch the snapshots instead of
    // looking at the last one.
    bool startsARound(const std::function<void()>& cause) {
        bool started = false;
        const auto unsubscribe = bootstrap->controller()->subscribe(
            [&] { started |= bootstrap->controller()->getState()->syncing; });
        cause();
        unsubscribe();
        return started;
    }
    const AppState& state() { return *bootstrap->controller()->getState(); }

    GameTree tree;
    DevPortal portal;
    HttpTransportPtr transport = makeNetworkTransport();
    FakeClock clock;
    MemoryKeychain keychain;
    FakeAutostart autostart;
    std::shared_ptr<FakeUpdates> updates = std::make_shared<FakeUpdates>();
    QStringList roots;
    QStringList order;
    std::map<QString, std::function<void()>> handlers;
    QStringList tooltips;
    // The listeners of the controller's snapshots in the order in which they heard of a change.
    QStringList notified;
    bool failTooltip = false;
    std::map<QString, std::function<void(QStringList)>> watches;
    QStringList stopped;
    QStringList checked;
    std::unique_ptr<Bootstrap> bootstrap;
};

} // namespace

TEST_F(BootstrapTest, FirstStart) {
    boot();
    EXPECT_EQ(order, (QStringList{"listen sync:tick", "listen sync:manual"}));
    EXPECT_EQ(autostart.told, QList<bool>{false});
    EXPECT_TRUE(state().settings.autostartApplied);
    EXPECT_TRUE(parsePersistedState(QString::fromUtf8(tree.dir().read("data/state.json")))
                    .settings.autostartApplied);
    EXPECT_EQ(updates->checks, QList<bool>{false});
    EXPECT_EQ(state().status, SyncStatus::Unlinked);
    // The tooltip went out once per change of its text.
    EXPECT_EQ(tooltips, (QStringList{"Mondrivak · Avvio…", "Mondrivak · Sincronizzazione…",
                                     "Mondrivak · Non collegata al portale"}));
    // The tooltip (and the watchers) hear of a change before the window does.
    EXPECT_EQ(notified.mid(0, 2), (QStringList{"tooltip", "window"}));

    handlers["sync:tick"]();
    EXPECT_EQ(updates->ticks, 1);
    settle();
    clock.advance(5000);
    handlers["sync:manual"]();
    EXPECT_TRUE(bootstrap->controller()->isRoundRunning());
    settle();
}

TEST_F(BootstrapTest, LaterStartsRespectThePlayersChoice) {
    tree.dir().write("data/state.json", R"({"settings":{"autostartApplied":true}})");
    autostart.firstTime = false;
    boot();
    EXPECT_EQ(autostart.told, QList<bool>{true});
    EXPECT_TRUE(state().settings.autostartApplied);
}

TEST_F(BootstrapTest, AnUnreadableStateFailsTheStart) {
    tree.dir().mkdir("data/state.json");
    bootstrap = std::make_unique<Bootstrap>(ports());
    EXPECT_THROW(run(bootstrap->run()), Error);
    EXPECT_EQ(order.size(), 2); // the handlers stay registered
}

TEST_F(BootstrapTest, WatchersFollowTheInstallations) {
    tree.addInstallation("_retail_", "wow");
    tree.addInstallation("_classic_era_", "wow_classic_era");
    roots = {tree.root()};
    tree.dir().mkdir("World of Warcraft/_retail_/WTF/Account");
    boot();
    const QString retail = tree.installation("_retail_") + "/WTF/Account";
    const QString classic = tree.installation("_classic_era_") + "/WTF/Account";
    EXPECT_EQ(bootstrap->watchedFolders(), QStringList{retail});
    EXPECT_TRUE(checked.isEmpty());

    // The accounts folder appears: the refresh after the next round watches it, and checks the
    // watch it keeps, which may have been lost without a notice.
    tree.dir().mkdir("World of Warcraft/_classic_era_/WTF/Account");
    nextRound([this] { bootstrap->controller()->syncNow(); });
    QStringList watched = bootstrap->watchedFolders();
    watched.sort();
    EXPECT_EQ(watched, (QStringList{classic, retail}));
    EXPECT_EQ(checked, QStringList{retail});

    // Only the addon's saved variables start a round.
    clock.advance(30000);
    EXPECT_FALSE(startsARound([&] {
        watches[retail]({retail + "/ACC/SavedVariables/Mondrivak.lua.bak", retail + "/ACC/x.lua"});
    }));
    EXPECT_TRUE(
        startsARound([&] { watches[retail]({retail + "/ACC/SavedVariables/Mondrivak.lua"}); }));
    settle();

    // An installation that is gone loses its watcher.
    checked.clear();
    tree.dir().write("World of Warcraft/_classic_era_/.flavor.info", "");
    nextRound([this] { bootstrap->controller()->syncNow(); });
    EXPECT_EQ(bootstrap->watchedFolders(), QStringList{retail});
    EXPECT_EQ(stopped, QStringList{classic});
    EXPECT_EQ(checked, QStringList{retail});
}

TEST_F(BootstrapTest, AnAccountsFolderLinkedIntoTheGameIsWatchedWhereItLeads) {
    // The player keeps the accounts folder in a synced folder and links it into the game.
    tree.addInstallation("_retail_", "wow");
    roots = {tree.root()};
    tree.dir().mkdir("Synced/Account/ACC/SavedVariables");
    tree.dir().symlink(tree.dir()("Synced/Account"), "World of Warcraft/_retail_/WTF/Account");
    // The program's own watch, kept in sight to know when it is set up.
    std::vector<std::shared_ptr<FolderWatcher>> watchers;
    BootstrapPorts withTheProgramsWatch = ports();
    withTheProgramsWatch.watchFolder = [&](QString folder, qint64 debounceMs,
                                           std::function<void(QStringList)> handler) {
        watchers.push_back(std::make_shared<FolderWatcher>(folder, clock, debounceMs, handler));
        return FolderWatch{[] {}, [] {}};
    };
    bootstrap = std::make_unique<Bootstrap>(std::move(withTheProgramsWatch));
    run(bootstrap->run());
    settle();
    ASSERT_EQ(watchers.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return watchers[0]->isReady(); }));

    clock.advance(30000);
    const std::size_t timers = clock.pendingTimers();
    tree.dir().write("Synced/Account/ACC/SavedVariables/Mondrivak.lua", "MondrivakDB = {}");
    // The watcher's debounce begins once the change has reached it.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() > timers; }));
    EXPECT_TRUE(startsARound([this] { clock.advance(3000); }));
    settle();
}

TEST_F(BootstrapTest, SavedVariablesPattern) {
    for (const char* path : {"C:/WoW/_retail_/WTF/Account/A/SavedVariables/Mondrivak.lua",
                             "C:\\WoW\\_retail_\\WTF\\Account\\A\\savedvariables\\MONDRIVAK.LUA",
                             "/x/SavedVariables\\Mondrivak.lua"})
        EXPECT_TRUE(isSavedVariablesPath(path)) << path;
    for (const char* path : {"/x/SavedVariables/Mondrivak.lua.bak", "/x/SavedVariables/Other.lua",
                             "/x/MySavedVariables/Mondrivak.lua", "SavedVariables/Mondrivak.lua",
                             "/x/SavedVariables/XMondrivak.lua"})
        EXPECT_FALSE(isSavedVariablesPath(path)) << path;
}

TEST_F(BootstrapTest, ATooltipThatFailsIsNotSentAgainUntilItChanges) {
    failTooltip = true;
    boot();
    const int sent = tooltips.size();
    clock.advance(5000);
    bootstrap->controller()->syncNow(); // "Sincronizzazione…" then back to the same text
    settle();
    EXPECT_EQ(tooltips.size(), sent + 2);
    run(bootstrap->controller()->setFlag(QStringLiteral("trayHintShown")));
    EXPECT_EQ(tooltips.size(), sent + 2);
}

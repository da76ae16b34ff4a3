#include "foundation/native_file_system.h"
#include "installations/discovery.h"
#include "shell/native_commands.h"
#include "shell/native_services.h"
#include "support/fake_clock.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>

using namespace mondrivak;

namespace {

// Calls into a network mount that stopped answering: each returns only once the test has ended.
class Hang {
public:
    Hang() = default;
    Hang(const Hang&) = delete;
    Hang& operator=(const Hang&) = delete;
    ~Hang() { m_gate->release(1000); }

    // Waits there, counting each call that began to.
    std::function<void()> call() const {
        return [gate = m_gate, calls = m_calls] {
            ++*calls;
            gate->acquire();
        };
    }
    int calls() const { return *m_calls; }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic<int>> m_calls = std::make_shared<std::atomic<int>>(0);
};

struct Roots {
    Roots() {
        for (const char* root : {"A", "B", "C", "Hung"})
            dir.write(QString::fromLatin1(root) + "/_retail_/.flavor.info", "#Flavor\nwow\n");
        dir.mkdir("NoGame");
    }

    test::TempDir dir;
    test::FakeClock clock;
    std::shared_ptr<FileScope> scope = std::make_shared<FileScope>();
};

} // namespace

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

// Both read a root's flavour folders alike; what discovery asks beyond that (a folder that is no
// link, a marker that names a flavour) can leave a game root without an installation, never the
// other way round.
TEST(GameRoots, DiscoveryFindsInstallationsInGameRootsAlone) {
    const test::TempDir dir;
    dir.write("Good/_retail_/.flavor.info", "1\nwow\n");
    dir.write("Three/___/.flavor.info", "1\nwow\n");
    dir.write("Target/info", "1\nwow\n");
    dir.mkdir("LinkedMarker/_classic_");
    dir.symlink(dir("Target/info"), "LinkedMarker/_classic_/.flavor.info");
    dir.write("Two/__/.flavor.info", "1\nwow\n");
    dir.write("LineBreak/_a\nb_/.flavor.info", "1\nwow\n");
    dir.write("FileNotFolder/_retail_", "1\nwow\n");
    dir.mkdir("MarkerIsFolder/_retail_/.flavor.info");
    dir.write("NoMarker/_retail_/Wow.exe", "");
    dir.write("Elsewhere/_ptr_/.flavor.info", "1\nwow_ptr\n");
    dir.mkdir("LinkedFolder");
    dir.symlink(dir("Elsewhere/_ptr_"), "LinkedFolder/_ptr_");
    dir.write("NoFlavour/_retail_/.flavor.info", "11.1.5\n");

    struct Case {
        const char* folder;
        bool root;
        bool installation;
    };
    const Case cases[] = {
        {"Good", true, true},
        {"Three", true, true},
        {"LinkedMarker", true, true},
        {"Two", false, false},
        {"LineBreak", false, false},
        {"FileNotFolder", false, false},
        {"MarkerIsFolder", false, false},
        {"NoMarker", false, false},
        {"Missing", false, false},
        {"LinkedFolder", true, false},
        {"NoFlavour", true, false},
    };
    auto scope = std::make_shared<FileScope>();
    scope->grant(dir.path());
    NativeFileSystem fs(scope);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = dir(c.folder);
        EXPECT_EQ(is_wow_root(folder), c.root);
        EXPECT_EQ(!test::run(discoverInstallations(fs, {folder})).isEmpty(), c.installation);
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

TEST(ResolveRoots, TakesRegistryThenPlayerRootsOnceEachAndKeepsTheGameRoots) {
    Roots r;
    const QString A = r.dir("A"), B = r.dir("B"), C = r.dir("C");
    const QStringList registry{A, B + "/", r.dir("NoGame"), B, r.dir("Missing"), A};
    // A root keeps its first place and its last spelling.
    EXPECT_EQ(rootCandidates(registry, {A + "/_retail_", C}),
              (QStringList{A, B, r.dir("NoGame"), r.dir("Missing"), C}));

    RootResolver resolver(
        r.clock, r.scope, [registry] { return registry; }, is_wow_root);
    EXPECT_EQ(test::run(resolver.resolve({A + "/_retail_", C})), (QStringList{A, B, C}));
    // Each accepted root is granted with everything below it; nothing else is.
    EXPECT_TRUE(r.scope->admits(B + "/_retail_/WTF"));
    EXPECT_FALSE(r.scope->admits(r.dir("NoGame")));
}

// A folder on a mount that stops answering is left out of the round once its time is up, and
// the other roots are served. Its test holds one thread, of a pool of the look-ups' own, however
// often later rounds ask again: the file operations' pool stays free.
TEST(ResolveRoots, AFolderThatNeverAnswersIsLeftOutAndHoldsOneThreadOfItsOwn) {
    Roots r;
    const Hang hang;
    auto answered = std::make_shared<std::atomic<int>>(0);
    auto isRoot = [hung = r.dir("Hung"), wait = hang.call(), answered](const QString& folder) {
        if (folder == hung)
            wait();
        ++*answered;
        return is_wow_root(folder);
    };
    const QStringList registry{r.dir("A"), r.dir("Hung")};
    RootResolver resolver(
        r.clock, r.scope, [registry] { return registry; }, isRoot);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        test::Started<QStringList> resolving(resolver.resolve({r.dir("B")}));
        // The other answers are in, the hung folder's test has begun, and only its wait is left.
        ASSERT_TRUE(test::waitUntil([&] {
            return *answered == 2 * round && hang.calls() == 1 && r.clock.pendingTimers() == 1;
        }));
        EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
        EXPECT_FALSE(resolving.finished());
        r.clock.advance(rootAnswerMs);
        ASSERT_TRUE(test::waitUntil([&] { return resolving.finished(); }));
        EXPECT_EQ(*resolving.result(), (QStringList{r.dir("A"), r.dir("B")}));
    }
    EXPECT_EQ(hang.calls(), 1);
    EXPECT_FALSE(r.scope->admits(r.dir("Hung")));
}

// A registry scan that stops answering (a Wine prefix on such a mount) gives way to the last scan
// that answered, or to the player's roots alone before any did, and is not started again while
// it hangs.
TEST(ResolveRoots, ARegistryScanThatNeverAnswersGivesWayToItsLastAnswer) {
    Roots r;
    const Hang hang;
    auto scans = std::make_shared<std::atomic<int>>(0);
    auto scan = [a = r.dir("A"), scans, wait = hang.call()] {
        if (++*scans > 1)
            wait();
        return QStringList{a};
    };
    RootResolver resolver(r.clock, r.scope, scan, is_wow_root);
    const QStringList both{r.dir("A"), r.dir("B")};
    EXPECT_EQ(test::run(resolver.resolve({r.dir("B")})), both);
    for (int round = 2; round <= 3; ++round) {
        SCOPED_TRACE(round);
        test::Started<QStringList> resolving(resolver.resolve({r.dir("B")}));
        ASSERT_TRUE(test::waitUntil([&] { return hang.calls() == 1; }));
        r.clock.advance(rootAnswerMs);
        ASSERT_TRUE(test::waitUntil([&] { return resolving.finished(); }));
        EXPECT_EQ(*resolving.result(), both);
    }
    EXPECT_EQ(*scans, 2);

    RootResolver hungFromTheStart(
        r.clock, r.scope,
        [wait = hang.call()] {
            wait();
            return QStringList();
        },
        is_wow_root);
    test::Started<QStringList> resolving(hungFromTheStart.resolve({r.dir("B")}));
    ASSERT_TRUE(test::waitUntil([&] { return hang.calls() == 2; }));
    r.clock.advance(rootAnswerMs);
    ASSERT_TRUE(test::waitUntil([&] { return resolving.finished(); }));
    EXPECT_EQ(*resolving.result(), QStringList{r.dir("B")});
}

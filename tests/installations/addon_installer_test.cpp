/*
 * Tests how reconcileAddon brings the addon folders of a game installation into line, working on
 * real folders in a temporary directory. Its file calls pass through a probe, then a layer that
 * records them and can make them fail, then the native file system. Trees are written as short
 * entries such as Mondrivak=0.1.0, laid out before a call and read back after it. One table runs
 * start trees under three enablements, another fails a single step and then calls again, and
 * single tests check the order of calls and the shipped addon. Reading a version from a table of
 * contents is tested on strings alone.
 */
#include "foundation/error.h"
#include "foundation/native_file_system.h"
#include "installations/addon_installer.h"
#include "installations/addon_tree.h"
#include "installations/probe_file_system.h"
#include "installations/texts.h"
#include "support/faulty_file_system.h"
#include "support/run.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <ostream>

namespace mondrivak {

// GoogleTest finds this function through the namespace of its argument, so it has to stand in
// mondrivak and not in the unnamed namespace below. Without it a failed comparison would show the
// state's raw bytes.
void PrintTo(const AddonState& state, std::ostream* os) {
    *os << addonStateKindText(state.kind).toStdString();
    // Only an installed state shows a version and an optional warning, for example: installed
    // 0.2.1 kept warning "...".
    if (state.kind == AddonState::Kind::Installed)
        *os << " " << state.version.toStdString() << (state.updated ? " updated" : " kept")
            << (state.warning ? " warning \"" + state.warning->toStdString() + "\"" : "");
    if (state.kind == AddonState::Kind::Error)
        *os << " \"" << state.message.toStdString() << "\"";
}

} // namespace mondrivak

using namespace mondrivak;
using namespace mondrivak::test;
using Op = FaultyFileSystem::Op;

namespace {

// The trees below spell this version out as =0.2.1, so the two have to change together.
const QString version = QStringLiteral("0.2.1");
// The flag tells whether this call put the copy in place: fresh is a copy just installed, kept one
// that was already current.
const AddonState fresh = AddonState::installed(version, true);
const AddonState kept = AddonState::installed(version, false);
// The faults below mostly use the same code, 32, so an expected message is compared with the text
// the system itself gives for it.
const QString busy = *osErrorText(32);

// ---- readTocVersion ----

struct TocCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and has
    // to be unique within its table.
    const char* name;
    QString text;
    // Empty where no version is to be found.
    std::optional<QString> version;
};

// Names the case in test listings and failures instead of dumping the struct's bytes.
void PrintTo(const TocCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadTocVersion : public ::testing::TestWithParam<TocCase> {};

TEST_P(ReadTocVersion, TakesTheFirstVersionLine) {
    EXPECT_EQ(readTocVersion(GetParam().text), GetParam().version);
}

// The line has to begin with exactly ## Version: in this letter case. Blanks after the colon are
// skipped even across line breaks, so the value may stand on a later line, and a second version
// line can itself become the value. The value then ends at the next break, where a carriage
// return, U+2028 and U+2029 count too, and loses the blanks at its end.
INSTANTIATE_TEST_SUITE_P(
    Tocs, ReadTocVersion,
    ::testing::Values(
        TocCase{"Plain", QStringLiteral("## Interface: 110105\n## Version: 0.2.1\n"), version},
        TocCase{"NoBlankAfterTheColon", QStringLiteral("## Version:0.2.1"), version},
        TocCase{"BlanksAndCarriageReturnAtTheEnd", QStringLiteral("## Version: 0.2.1 \t\r\n"),
                version},
        TocCase{"FirstLineCounts", QStringLiteral("## Version: 0.2.1\n## Version: 9\n"), version},
        TocCase{"ValueOnALaterLine", QStringLiteral("## Version:\n0.2.1\n"), version},
        TocCase{"ValueAfterBlankLines", QStringLiteral("## Version: \r\n\r\n \u3000 0.2.1 \n"),
                version},
        TocCase{"NextLineIsAnotherVersionLine", QStringLiteral("## Version:\n## Version: 0.2.1"),
                QStringLiteral("## Version: 0.2.1")},
        TocCase{"BlanksInsideStay", QStringLiteral("## Version: 0.2.1 beta \n"),
                QStringLiteral("0.2.1 beta")},
        TocCase{"LineStartsAfterAnyBreak",
                QStringLiteral("## Title: a\r## Version: 1\u2029x\u2028## Version: 2"),
                QStringLiteral("1")},
        TocCase{"NoBlankAfterTheSigns", QStringLiteral("##Version: 1\n"), std::nullopt},
        TocCase{"LowerCase", QStringLiteral("## version: 1\n"), std::nullopt},
        TocCase{"IndentedLine", QStringLiteral(" ## Version: 1\n"), std::nullopt},
        TocCase{"InsideALine", QStringLiteral("x ## Version: 1\n"), std::nullopt},
        TocCase{"OnlyBlanksFollow", QStringLiteral("## Version: \n\t\n"), std::nullopt},
        TocCase{"NoVersionLine", QStringLiteral("## Interface: 110105\n"), std::nullopt},
        TocCase{"Empty", QString(), std::nullopt}),
    [](const auto& info) { return info.param.name; });

// ---- reconcileAddon over real folders ----

class Installer : public ::testing::Test {
protected:
    // The file systems are stacked here, each handed the one below it: native takes the scope,
    // faulty takes native and probe takes faulty.
    Installer()
        : scope(std::make_shared<FileScope>())
        , native(scope)
        , faulty(native)
        , probe(faulty) {
        // The scope has to include the temporary directory before the file systems work in it. The
        // test with the real shipped addon grants that folder as well.
        scope->grant(dir.path());
        AddonTree::layCopy(dir, QStringLiteral("shipped/Mondrivak"), version);
        bundle = {dir(QStringLiteral("shipped/Mondrivak")), version};
        useGame(QStringLiteral("game"));
    }

    // Sets the folder name and the installation together. tree() works from the first and
    // reconcile from the second, so changing only one would check a folder that the call never
    // touched. For the name on, both lead to on/_retail_/Interface/AddOns.
    void useGame(const QString& game) {
        m_game = game;
        installation = {dir(game + QStringLiteral("/_retail_")), QStringLiteral("wow"),
                        QStringLiteral("Retail"), true};
    }

    // Made anew at each call from the current game, so a tree never refers to a game used earlier.
    AddonTree tree() const {
        return AddonTree(dir, m_game + QStringLiteral("/_retail_/Interface/AddOns"));
    }

    AddonState reconcile(Enablement enablement) {
        // Runs the coroutine to its end and goes in through the probe, the top of the stack, so
        // that calls are counted, recorded and open to faults.
        return run(reconcileAddon(probe, installation, enablement, bundle));
    }

    // "A/…" is in the AddOns folder, "B/…" in the shipped addon.
    QString at(const QString& place) const {
        // A/Mondrivak becomes the AddOns folder with /Mondrivak after it. A alone is the folder
        // itself, since mid(2) would have nothing left to add.
        const QString base = place.startsWith(u'B') ? bundle.dir : addonsDir(installation);
        return place.size() > 2 ? base + u'/' + place.mid(2) : base;
    }

    ::testing::AssertionResult treeIs(const QStringList& expected) const {
        // Gives a result with a text instead of a plain bool, so that a failure shows the tree
        // found beside the expected one.
        const QStringList actual = tree().read();
        if (treeMatches(actual, expected))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "tree is {" << actual.join(u' ').toStdString() << "}, expected {"
               << expected.join(u' ').toStdString() << "}";
    }

    // What a call gives once the folders have settled.
    static AddonState settled(Enablement enablement, const QStringList& entries) {
        // Works out the second call's answer from the tree that the first one left, as that answer
        // often differs: fresh turns into kept, and removed into absent.
        bool addon = false;
        bool link = false;
        for (const QString& entry : entries) {
            // The name ends at the first sign of the entry notation, so Mondrivak=0.2.1 gives
            // Mondrivak. Mondrivak_Feed{Feed.lua} gives Mondrivak_Feed, which does not count as
            // the addon.
            const QString name =
                entry.left(entry.indexOf(QRegularExpression(QStringLiteral("[=@!{*]"))));
            // Letter case is ignored, as an addon folder named mondrivak is taken for the same
            // one.
            if (name.toLower() == u"mondrivak") {
                addon = true;
                link = entry.endsWith(u'@');
            }
        }
        // A link decides the answer whatever the enablement. It may appear only after the first
        // call, when a linked .mondrivak-old has been put back as Mondrivak.
        if (link)
            return AddonState::devLink();
        switch (enablement) {
        case Enablement::On:
            return kept;
        case Enablement::OffDefault:
            // The first call can say absent and still put a folder back. With .mondrivak-old=0.2.1
            // alone, it leaves Mondrivak=0.2.1 behind, which the second call finds as unmanaged.
            return addon ? AddonState::unmanaged() : AddonState::absent();
        case Enablement::OffUser:
            return AddonState::absent();
        }
        // Not reached for the three enablements above; it gives the function a value on every
        // path.
        return {};
    }

    // Members are built in the order declared here, so the scope and the file systems have to keep
    // their places: each one is passed to the constructor of the next.
    TempDir dir;
    std::shared_ptr<FileScope> scope;
    NativeFileSystem native;
    FaultyFileSystem faulty;
    ProbeFileSystem probe;
    Installation installation;
    AddonBundle bundle;

private:
    QString m_game;
};

// ---- start states × enablement ----

struct Outcome {
    // What the call returns, to be compared along with the tree it leaves.
    AddonState state;
    QStringList after;
};

struct StateCase {
    const char* name;
    // Laid afresh for each of the three enablements, so the outcomes do not build on one another.
    QStringList before;
    Outcome on;
    Outcome offDefault;
    Outcome offUser;
};

void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

// Installer is already a GoogleTest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class StartStates : public Installer, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StartStates, ReachTheirStateAndStayThere) {
    const StateCase& c = GetParam();
    for (const auto& [enablement, outcome] :
         {std::pair{Enablement::On, c.on}, std::pair{Enablement::OffDefault, c.offDefault},
          std::pair{Enablement::OffUser, c.offUser}}) {
        SCOPED_TRACE("enablement " + enablementText(enablement).toStdString());
        // Every enablement gets a game folder of its own, so what one run leaves behind cannot
        // change the next.
        useGame(enablementText(enablement));
        tree().lay(c.before);

        EXPECT_EQ(reconcile(enablement), outcome.state);
        EXPECT_TRUE(treeIs(outcome.after));
        // Taking away or renaming a link must not reach into the folder it points to, which
        // reading the AddOns folder alone would not show.
        EXPECT_TRUE(tree().linkTargetsIntact());

        // A settled tree has to stay as it is: the second call may answer differently but must not
        // change the folders.
        EXPECT_EQ(reconcile(enablement), settled(enablement, outcome.after)) << "second call";
        EXPECT_TRUE(treeIs(outcome.after)) << "second call";
        EXPECT_TRUE(tree().linkTargetsIntact()) << "second call";
    }
    // Taken over all six calls together, no two file operations may overlap. The steps depend on
    // their order, for instance a finished copy before the swap.
    EXPECT_EQ(probe.mostAtOnce(), 1);
}

const QStringList none;
// The answer when the addon is there but off by default. The copy is left alone at whatever
// version, though leftover staging and old folders are still cleared away.
const AddonState unmanaged = AddonState::unmanaged();
// Speaks of the addon folder only. A feed folder with no addon beside it gives absent under
// OffUser even though the call deletes it.
const AddonState absent = AddonState::absent();
// Given when OffUser finds an addon and takes it away, including one that was first put back from
// .mondrivak-old.
const AddonState removed = AddonState::removed();
// A linked addon folder stops the call before it changes anything, so even staging, old and feed
// folders stay as they were.
const AddonState devLink = AddonState::devLink();

// An .mondrivak-old without an addon beside it is the last copy left by a broken swap, so it is
// put back first; at version 0.2.1 it then counts as kept. Versions are tested for being equal,
// not for being older, so 0.3.0 is replaced by 0.2.1 too. A folder that exists in another letter
// case keeps its name through an update. The feed folder goes only under OffUser.
INSTANTIATE_TEST_SUITE_P(
    Folders, StartStates,
    ::testing::Values(
        StateCase{"NothingYet", {}, {fresh, {"Mondrivak=0.2.1"}}, {absent, {}}, {absent, {}}},
        StateCase{"CurrentCopy",
                  {"Mondrivak=0.2.1", "Other{Other.toc}"},
                  {kept, {"Mondrivak=0.2.1", "Other{Other.toc}"}},
                  {unmanaged, {"Mondrivak=0.2.1", "Other{Other.toc}"}},
                  {removed, {"Other{Other.toc}"}}},
        StateCase{"OlderCopy",
                  {"Mondrivak=0.1.0"},
                  {fresh, {"Mondrivak=0.2.1"}},
                  {unmanaged, {"Mondrivak=0.1.0"}},
                  {removed, {}}},
        StateCase{"NewerCopy",
                  {"Mondrivak=0.3.0"},
                  {fresh, {"Mondrivak=0.2.1"}},
                  {unmanaged, {"Mondrivak=0.3.0"}},
                  {removed, {}}},
        StateCase{"CopyWithoutVersionLine",
                  {"Mondrivak=-"},
                  {fresh, {"Mondrivak=0.2.1"}},
                  {unmanaged, {"Mondrivak=-"}},
                  {removed, {}}},
        StateCase{"PartialCopy",
                  {"Mondrivak{Mondrivak.lua}"},
                  {fresh, {"Mondrivak=0.2.1"}},
                  {unmanaged, {"Mondrivak{Mondrivak.lua}"}},
                  {removed, {}}},
        StateCase{"CurrentCopyInAnotherCase",
                  {"mondrivak=0.2.1"},
                  {kept, {"mondrivak=0.2.1"}},
                  {unmanaged, {"mondrivak=0.2.1"}},
                  {removed, {}}},
        StateCase{"OlderCopyInAnotherCase",
                  {"mondrivak=0.1.0"},
                  {fresh, {"mondrivak=0.2.1"}},
                  {unmanaged, {"mondrivak=0.1.0"}},
                  {removed, {}}},
        StateCase{"FileNamedLikeTheAddon",
                  {"Mondrivak!"},
                  {fresh, {"Mondrivak=0.2.1"}},
                  {unmanaged, {"Mondrivak!"}},
                  {removed, {}}},
        StateCase{"CurrentCopyAndStaging",
                  {"Mondrivak=0.2.1", ".mondrivak-staging{stale.lua}"},
                  {kept, {"Mondrivak=0.2.1"}},
                  {unmanaged, {"Mondrivak=0.2.1"}},
                  {removed, {}}},
        StateCase{"OlderCopyAndOld",
                  {"Mondrivak=0.1.0", ".mondrivak-old=0.0.9"},
                  {fresh, {"Mondrivak=0.2.1"}},
                  {unmanaged, {"Mondrivak=0.1.0"}},
                  {removed, {}}},
        StateCase{"CopyStagingAndOld",
                  {"Mondrivak=0.1.0", ".mondrivak-old=0.0.9", ".mondrivak-staging{stale.lua}"},
                  {fresh, {"Mondrivak=0.2.1"}},
                  {unmanaged, {"Mondrivak=0.1.0"}},
                  {removed, {}}},
        StateCase{"OldOnlyAtTheCurrentVersion",
                  {".mondrivak-old=0.2.1"},
                  {kept, {"Mondrivak=0.2.1"}},
                  {absent, {"Mondrivak=0.2.1"}},
                  {removed, {}}},
        StateCase{"OldAndStaging",
                  {".mondrivak-old=0.1.0", ".mondrivak-staging=0.2.1"},
                  {fresh, {"Mondrivak=0.2.1"}},
                  {absent, {"Mondrivak=0.1.0"}},
                  {removed, {}}},
        StateCase{"StagingOnly",
                  {".mondrivak-staging{stale.lua}"},
                  {fresh, {"Mondrivak=0.2.1"}},
                  {absent, {}},
                  {absent, {}}},
        StateCase{"CopyAndFeed",
                  {"Mondrivak=0.2.1", "Mondrivak_Feed{Feed.lua,Mondrivak_Feed.toc}"},
                  {kept, {"Mondrivak=0.2.1", "Mondrivak_Feed{Feed.lua,Mondrivak_Feed.toc}"}},
                  {unmanaged, {"Mondrivak=0.2.1", "Mondrivak_Feed{Feed.lua,Mondrivak_Feed.toc}"}},
                  {removed, {}}},
        StateCase{"FeedOnly",
                  {"Mondrivak_Feed{Feed.lua}"},
                  {fresh, {"Mondrivak=0.2.1", "Mondrivak_Feed{Feed.lua}"}},
                  {absent, {"Mondrivak_Feed{Feed.lua}"}},
                  {absent, {}}},
        StateCase{"LinkedAddonFolder",
                  {"Mondrivak@", ".mondrivak-staging{stale.lua}", ".mondrivak-old=0.1.0",
                   "Mondrivak_Feed{Feed.lua}"},
                  {devLink,
                   {"Mondrivak@", ".mondrivak-staging{stale.lua}", ".mondrivak-old=0.1.0",
                    "Mondrivak_Feed{Feed.lua}"}},
                  {devLink,
                   {"Mondrivak@", ".mondrivak-staging{stale.lua}", ".mondrivak-old=0.1.0",
                    "Mondrivak_Feed{Feed.lua}"}},
                  {devLink,
                   {"Mondrivak@", ".mondrivak-staging{stale.lua}", ".mondrivak-old=0.1.0",
                    "Mondrivak_Feed{Feed.lua}"}}},
        StateCase{"LinkedAddonFolderInAnotherCase",
                  {"mondrivak@", "Mondrivak_Feed@"},
                  {devLink, {"mondrivak@", "Mondrivak_Feed@"}},
                  {devLink, {"mondrivak@", "Mondrivak_Feed@"}},
                  {devLink, {"mondrivak@", "Mondrivak_Feed@"}}},
        StateCase{"LinkedTemporaryAndFeedFolders",
                  {"Mondrivak=0.1.0", ".mondrivak-staging@", ".mondrivak-old@", "Mondrivak_Feed@"},
                  {fresh, {"Mondrivak=0.2.1", "Mondrivak_Feed@"}},
                  {unmanaged, {"Mondrivak=0.1.0", "Mondrivak_Feed@"}},
                  {removed, {}}},
        StateCase{"LinkedOldFolderAlone",
                  {".mondrivak-old@"},
                  {fresh, {"Mondrivak=0.2.1"}},
                  {absent, {"Mondrivak@"}},
                  {removed, {}}}),
    [](const auto& info) { return info.param.name; });

// ---- a failure at each step, and the next call ----

struct FaultCase {
    const char* name;
    QStringList before;
    Enablement enablement;
    Op op;
    // Written in the notation of at(): A for the AddOns folder, B for the shipped addon.
    const char* place;
    // How often the fault strikes. It matters where one call uses a path twice: .mondrivak-old is
    // removed once before an update and once after the swap, so failing the second removal takes a
    // count of 2.
    int times;
    // The answer and the tree while the fault is in force.
    Outcome failed;
    // The answer and the tree after one more call without faults, starting from what the failed
    // call left.
    Outcome next;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class Faults : public Installer, public ::testing::WithParamInterface<FaultCase> {};

// The broken tree is not laid again in between, so the second call has to mend exactly what the
// first one left behind.
TEST_P(Faults, LeaveARepairableTreeThatTheNextCallHeals) {
    const FaultCase& c = GetParam();
    tree().lay(c.before);
    // Code 32 is the one busy was made from, so a failure that is passed on carries that text.
    faulty.failOn(c.op, at(QString::fromUtf8(c.place)), 32, c.times);

    EXPECT_EQ(reconcile(c.enablement), c.failed.state);
    EXPECT_TRUE(treeIs(c.failed.after));

    // A fault that has not struck as often as it was set to would otherwise reach the next call.
    faulty.clearFaults();
    EXPECT_EQ(reconcile(c.enablement), c.next.state) << "next call";
    EXPECT_TRUE(treeIs(c.next.after)) << "next call";
}

// The expected answer where the failing step ends the call, as opposed to an installed state that
// carries the same text as a warning.
const AddonState failedBusy = AddonState::error(busy);
const QStringList older{"Mondrivak=0.1.0"};
const QStringList current{"Mondrivak=0.2.1"};
const QStringList olderWithFeed{"Mondrivak=0.1.0", "Mondrivak_Feed{Feed.lua}"};
// The files of a fresh copy and stale.lua from the old staging folder. They are listed one by one
// because this is more than a plain copy at 0.2.1.
const QString withStale("Mondrivak{Locales/itIT.lua,Mondrivak.lua,Mondrivak.toc,stale.lua}");

// A failed clean-up or put-back under On becomes a warning and the install goes on; a failed
// listing, version check, copy or rename of the swap ends the call with an error. If
// .mondrivak-old cannot be removed before an update, the later rename onto it fails, which
// explains the text for 145 instead of busy. After a failed second rename no addon folder is left,
// only .mondrivak-old and staging; the next call puts the old copy back and then updates it.
INSTANTIATE_TEST_SUITE_P(
    Steps, Faults,
    ::testing::Values(
        FaultCase{"Listing",
                  older,
                  Enablement::On,
                  Op::ListDir,
                  "A",
                  1,
                  {failedBusy, older},
                  {fresh, current}},
        FaultCase{"PutBack",
                  {".mondrivak-old=0.1.0"},
                  Enablement::On,
                  Op::Rename,
                  "A/.mondrivak-old",
                  1,
                  {AddonState::installed(version, true, busy), current},
                  {kept, current}},
        // A fresh copy goes in over what the staging folder still holds, which is inert.
        FaultCase{"PutBackBesideStaging",
                  {".mondrivak-old=0.1.0", ".mondrivak-staging{stale.lua}"},
                  Enablement::On,
                  Op::Rename,
                  "A/.mondrivak-old",
                  1,
                  {AddonState::installed(version, true, busy), {withStale}},
                  {kept, {withStale}}},
        FaultCase{"StagingRemovalBeforeAnUpdate",
                  {"Mondrivak=0.1.0", ".mondrivak-staging{stale.lua}"},
                  Enablement::On,
                  Op::Remove,
                  "A/.mondrivak-staging",
                  1,
                  {AddonState::installed(version, true, busy), {withStale}},
                  {kept, {withStale}}},
        FaultCase{"StagingRemovalBesideTheCurrentCopy",
                  {"Mondrivak=0.2.1", ".mondrivak-staging{stale.lua}"},
                  Enablement::On,
                  Op::Remove,
                  "A/.mondrivak-staging",
                  1,
                  {AddonState::installed(version, false, busy),
                   {"Mondrivak=0.2.1", ".mondrivak-staging{stale.lua}"}},
                  {kept, current}},
        FaultCase{"OldRemovalBeforeAnUpdate",
                  {"Mondrivak=0.1.0", ".mondrivak-old=0.0.9"},
                  Enablement::On,
                  Op::Remove,
                  "A/.mondrivak-old",
                  1,
                  {AddonState::error(*osErrorText(145)),
                   {"Mondrivak=0.1.0", ".mondrivak-old=0.0.9", ".mondrivak-staging=0.2.1"}},
                  {fresh, current}},
        FaultCase{"Copy",
                  older,
                  Enablement::On,
                  Op::CopyFile,
                  "B/Mondrivak.toc",
                  1,
                  {failedBusy, {"Mondrivak=0.1.0", ".mondrivak-staging*"}},
                  {fresh, current}},
        FaultCase{"FirstRename",
                  older,
                  Enablement::On,
                  Op::Rename,
                  "A/Mondrivak",
                  1,
                  {failedBusy, {"Mondrivak=0.1.0", ".mondrivak-staging=0.2.1"}},
                  {fresh, current}},
        FaultCase{"SecondRename",
                  older,
                  Enablement::On,
                  Op::Rename,
                  "A/.mondrivak-staging",
                  1,
                  {failedBusy, {".mondrivak-old=0.1.0", ".mondrivak-staging=0.2.1"}},
                  {fresh, current}},
        FaultCase{"OldRemovalAfterTheSwap",
                  older,
                  Enablement::On,
                  Op::Remove,
                  "A/.mondrivak-old",
                  2,
                  {AddonState::installed(version, true, busy),
                   {"Mondrivak=0.2.1", ".mondrivak-old=0.1.0"}},
                  {kept, current}},
        FaultCase{"VersionTest",
                  older,
                  Enablement::On,
                  Op::Exists,
                  "A/Mondrivak/Mondrivak.toc",
                  1,
                  {failedBusy, older},
                  {fresh, current}},
        FaultCase{"UnreadableTableOfContents",
                  current,
                  Enablement::On,
                  Op::ReadText,
                  "A/Mondrivak/Mondrivak.toc",
                  1,
                  {failedBusy, current},
                  {kept, current}},
        FaultCase{"OffUserPresenceTest",
                  olderWithFeed,
                  Enablement::OffUser,
                  Op::Exists,
                  "A/Mondrivak",
                  1,
                  {failedBusy, olderWithFeed},
                  {removed, {}}},
        FaultCase{"OffUserAddonRemoval",
                  olderWithFeed,
                  Enablement::OffUser,
                  Op::Remove,
                  "A/Mondrivak",
                  1,
                  {failedBusy, olderWithFeed},
                  {removed, {}}},
        FaultCase{"OffUserFeedRemoval",
                  olderWithFeed,
                  Enablement::OffUser,
                  Op::Remove,
                  "A/Mondrivak_Feed",
                  1,
                  {failedBusy, {"Mondrivak_Feed{Feed.lua}"}},
                  {absent, {}}},
        FaultCase{"OffUserPutBack",
                  {".mondrivak-old=0.1.0"},
                  Enablement::OffUser,
                  Op::Rename,
                  "A/.mondrivak-old",
                  1,
                  {absent, {".mondrivak-old=0.1.0"}},
                  {removed, {}}},
        FaultCase{"OffDefaultPutBack",
                  {".mondrivak-old=0.1.0"},
                  Enablement::OffDefault,
                  Op::Rename,
                  "A/.mondrivak-old",
                  1,
                  {absent, {".mondrivak-old=0.1.0"}},
                  {absent, older}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Installer, AnOldFolderThatStaysLockedIsAWarningInEveryCall) {
    tree().lay(older);
    // Without a count the fault goes on striking, so it covers both calls up to clearFaults.
    faulty.failOn(Op::Remove, at(QStringLiteral("A/.mondrivak-old")), 32);
    EXPECT_EQ(reconcile(Enablement::On), AddonState::installed(version, true, busy));
    // The copy is already current, so no swap is needed that the locked folder could block, and
    // only the warning stays.
    EXPECT_EQ(reconcile(Enablement::On), AddonState::installed(version, false, busy));
    EXPECT_TRUE(treeIs({"Mondrivak=0.2.1", ".mondrivak-old=0.1.0"}));
    faulty.clearFaults();
    EXPECT_EQ(reconcile(Enablement::On), kept);
    EXPECT_TRUE(treeIs(current));
}

// The two faults carry different codes, so the text of the warning shows which of them was kept.
TEST_F(Installer, TheCleanUpAfterTheSwapReplacesAnEarlierWarning) {
    tree().lay({".mondrivak-old=0.1.0"});
    faulty.failOn(Op::Rename, at(QStringLiteral("A/.mondrivak-old")), 32, 1);
    // Strikes only once, yet the folder is still there at the end. So this call tries to remove it
    // a single time, after the swap; once the put-back has failed it is not cleared beforehand,
    // while it is still the only copy.
    faulty.failOn(Op::Remove, at(QStringLiteral("A/.mondrivak-old")), 5, 1);
    EXPECT_EQ(reconcile(Enablement::On), AddonState::installed(version, true, *osErrorText(5)));
    EXPECT_TRUE(treeIs({"Mondrivak=0.2.1", ".mondrivak-old=0.1.0"}));
    // Both faults are used up by now, so nothing has to be cleared. The addon is in place again,
    // so the old folder is removed and not put back.
    EXPECT_EQ(reconcile(Enablement::On), kept);
    EXPECT_TRUE(treeIs(current));
}

TEST_F(Installer, AFailureWithoutTextGivesNoWarningAndAnEmptyMessage) {
    // Fails listing or removing one path with an error that has no text.
    struct Silent final : FileSystemPort {
        explicit Silent(FileSystemPort& inner)
            : inner(inner) {}
        // Throws for one exact path only. Just listDir and remove ask here; the other operations
        // go straight on to the inner file system.
        void enter(const QString& p) const {
            if (p == refused)
                throw Error(QString());
        }
        // Parameters are taken by value because a coroutine can outlive the arguments it was
        // called with.
        QCoro::Task<bool> exists(QString p) override { co_return co_await inner.exists(p); }
        QCoro::Task<QString> readText(QString p) override { co_return co_await inner.readText(p); }
        QCoro::Task<> writeText(QString p, FileText t) override { co_await inner.writeText(p, t); }
        QCoro::Task<QList<DirEntry>> listDir(QString p) override {
            // Thrown inside the coroutine, so the error reaches the caller when the task is
            // awaited, like one from a real operation.
            enter(p);
            co_return co_await inner.listDir(p);
        }
        QCoro::Task<> mkdir(QString p) override { co_await inner.mkdir(p); }
        QCoro::Task<> remove(QString p) override {
            enter(p);
            co_await inner.remove(p);
        }
        QCoro::Task<> rename(QString f, QString t) override { co_await inner.rename(f, t); }
        QCoro::Task<> copyFile(QString f, QString t) override { co_await inner.copyFile(f, t); }
        FileSystemPort& inner;
        QString refused;
    } silent(native);
    struct Case {
        const char* place;
        QStringList before;
        AddonState state;
    };
    // A removal that fails without a text leaves the outcome as if it had worked, while a failed
    // listing is still an error, only with an empty message.
    for (const Case& c :
         {Case{"A/.mondrivak-staging", current, kept}, Case{"A/.mondrivak-staging", older, fresh},
          Case{"A", current, AddonState::error(QString())}}) {
        SCOPED_TRACE(c.place);
        // Takes away what the case before left, as all three share one AddOns folder.
        QDir(addonsDir(installation)).removeRecursively();
        tree().lay(c.before);
        silent.refused = at(QString::fromUtf8(c.place));
        // Calls reconcileAddon directly, since reconcile() always goes through the probe and would
        // pass this file system by.
        const AddonState state = run(reconcileAddon(silent, installation, Enablement::On, bundle));
        EXPECT_EQ(state, c.state);
        // An optional holding an empty text would still count as a warning, so its absence is
        // checked by itself.
        EXPECT_FALSE(state.warning.has_value());
    }
}

// ---- the order of the steps ----

QStringList withoutCopying(const QStringList& calls, const QString& staging,
                           const QString& shipped) {
    // Holds the calls that stay in the list and hides the AddonState of the same name inside this
    // function.
    QStringList kept;
    for (const QString& call : calls) {
        // Drops the steps whose number and order depend on the files of the shipped addon. The
        // exists call on its table of contents is not matched and stays, as it is the check before
        // the copy.
        if (call.startsWith(QStringLiteral("mkdir ") + staging) ||
            call.startsWith(QStringLiteral("copyFile ") + shipped) ||
            call.startsWith(QStringLiteral("listDir ") + shipped))
            continue;
        kept << call;
    }
    return kept;
}

TEST_F(Installer, ACurrentCopyCostsOneListingTwoEmptyRemovalsAndOneRead) {
    tree().lay(current);
    EXPECT_EQ(reconcile(Enablement::On), kept);
    // Both removals are made although neither folder exists here, so their cost is part of every
    // call on a current copy.
    EXPECT_EQ(faulty.calls(), (QStringList{
                                  "listDir " + at("A"),
                                  "remove " + at("A/.mondrivak-staging"),
                                  "remove " + at("A/.mondrivak-old"),
                                  "exists " + at("A/Mondrivak/Mondrivak.toc"),
                                  "readText " + at("A/Mondrivak/Mondrivak.toc"),
                              }));
}

// The new copy is completed in the staging folder before the installed one is touched. The first
// rename moves the old copy aside to free the name and the second moves the new one in, so a whole
// copy exists at every moment, as Mondrivak or as .mondrivak-old.
TEST_F(Installer, AnUpdateBuildsAsideThenSwapsWithTwoRenames) {
    tree().lay(older);
    EXPECT_EQ(reconcile(Enablement::On), fresh);
    const QStringList calls = faulty.calls();
    EXPECT_EQ(withoutCopying(calls, at("A/.mondrivak-staging"), bundle.dir),
              (QStringList{
                  "listDir " + at("A"),
                  "remove " + at("A/.mondrivak-staging"),
                  "remove " + at("A/.mondrivak-old"),
                  "exists " + at("A/Mondrivak/Mondrivak.toc"),
                  "readText " + at("A/Mondrivak/Mondrivak.toc"),
                  "exists " + at("B/Mondrivak.toc"),
                  "exists " + at("A/Mondrivak"),
                  "rename " + at("A/Mondrivak") + " " + at("A/.mondrivak-old"),
                  "rename " + at("A/.mondrivak-staging") + " " + at("A/Mondrivak"),
                  "remove " + at("A/.mondrivak-old"),
              }));
    // The whole copy happens between the shipped addon's check and the swap.
    const qsizetype copyStarts = calls.indexOf("exists " + at("B/Mondrivak.toc")) + 1;
    // indexOf compares whole entries, so the earlier check of Mondrivak/Mondrivak.toc is not
    // mistaken for this one.
    const qsizetype swapStarts = calls.indexOf("exists " + at("A/Mondrivak"));
    EXPECT_EQ(calls[copyStarts], "mkdir " + at("A/.mondrivak-staging"));
    // Ten is the number of calls in the list above. Taking away the stretch between the check and
    // the swap has to leave just these, which shows that no copying step lies outside it.
    EXPECT_EQ(calls.size() - (swapStarts - copyStarts), 10);
}

TEST_F(Installer, OffUserPutsBackThenRemovesAddonAndFeed) {
    tree().lay({".mondrivak-old=0.1.0", "Mondrivak_Feed{Feed.lua}"});
    EXPECT_EQ(reconcile(Enablement::OffUser), removed);
    // The put-back comes first, so the check of A/Mondrivak finds an addon and the answer is
    // removed. Without it the call would only clear the old folder and report absent.
    EXPECT_EQ(faulty.calls(), (QStringList{
                                  "listDir " + at("A"),
                                  "rename " + at("A/.mondrivak-old") + " " + at("A/Mondrivak"),
                                  "remove " + at("A/.mondrivak-staging"),
                                  "remove " + at("A/.mondrivak-old"),
                                  "exists " + at("A/Mondrivak"),
                                  "remove " + at("A/Mondrivak"),
                                  "remove " + at("A/Mondrivak_Feed"),
                              }));
    EXPECT_TRUE(treeIs({}));
}

// ---- the shipped addon ----

TEST_F(Installer, AMissingOrEmptyShippedAddonLeavesTheInstalledCopyAlone) {
    const struct {
        const char* name;
        // Hides the fixture's dir within the struct only; the initializers below still use the
        // fixture's.
        QString dir;
    } bundles[] = {
        {"missing", dir(QStringLiteral("nowhere/Mondrivak"))},
        {"empty", dir(QStringLiteral("empty/Mondrivak"))},
        {"without table of contents", dir(QStringLiteral("partial/Mondrivak"))},
    };
    dir.mkdir(QStringLiteral("empty/Mondrivak"));
    // This folder has a file but no table of contents, so being non-empty is not enough for a
    // shipped addon to count.
    dir.write(QStringLiteral("partial/Mondrivak/Mondrivak.lua"), "-- lua\n");
    tree().lay(older);
    for (const auto& shipped : bundles) {
        SCOPED_TRACE(shipped.name);
        // Only the folder changes. The version stays at 0.2.1, so the older copy still asks for an
        // update and the shipped addon is looked at.
        bundle.dir = shipped.dir;
        EXPECT_EQ(reconcile(Enablement::On),
                  AddonState::error(installationTexts::shippedAddonMissingText));
        // The older tree was laid once before the loop, so it has to come through all three failed
        // calls unchanged.
        EXPECT_TRUE(treeIs(older));
    }
    // A copy that is already current does not need the shipped addon.
    tree().lay(current);
    // The bundle still points to the folder without a table of contents, yet the call succeeds
    // because the version check comes before the look at the shipped addon.
    EXPECT_EQ(reconcile(Enablement::On), kept);
}

TEST_F(Installer, TheShippedAddonCarriesTheProgramsVersionAndInstallsWhole) {
    const QString shipped = QStringLiteral(MONDRIVAK_SHIPPED_ADDON_DIR);
    QFile toc(shipped + QStringLiteral("/Mondrivak.toc"));
    ASSERT_TRUE(toc.open(QIODevice::ReadOnly));
    const QString tocText = QString::fromUtf8(toc.readAll());
    // If the two versions differed, an installed copy would never count as current and each call
    // would copy the addon again.
    EXPECT_EQ(readTocVersion(tocText), QStringLiteral(MONDRIVAK_VERSION));
    // The newline in front makes sure that the entry starts a line and is not part of another one.
    EXPECT_TRUE(tocText.contains(QStringLiteral("\n## SavedVariables: MondrivakDB")));

    scope->grant(shipped);
    bundle = {shipped, QStringLiteral(MONDRIVAK_VERSION)};
    EXPECT_EQ(reconcile(Enablement::On), AddonState::installed(bundle.version, true));
    // The second call reads the version back from the copy just installed and finds it current.
    EXPECT_EQ(reconcile(Enablement::On), AddonState::installed(bundle.version, false));

    const QString installed = at(QStringLiteral("A/Mondrivak"));
    // Hidden files are included, since a walk without them would not notice if the copy left them
    // out.
    QDirIterator files(shipped, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int count = 0;
    while (files.hasNext()) {
        // The path relative to the shipped folder names the counterpart in the installed one, so
        // files in subfolders are compared as well.
        const QString file = QDir(shipped).relativeFilePath(files.next());
        QFile a(shipped + u'/' + file);
        QFile b(installed + u'/' + file);
        // A file missing from the installed copy fails to open and ends the test here, naming the
        // file.
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly))
            << file.toStdString();
        EXPECT_EQ(a.readAll(), b.readAll()) << file.toStdString();
        ++count;
    }
    // Without this an empty shipped folder would pass, as the loop would compare nothing.
    EXPECT_GE(count, 2);
}

// The words are written out for every kind because the text is what other code gets to see, as
// PrintTo above does; dev-link is the one with a hyphen.
TEST(AddonStateKind, Texts) {
    EXPECT_EQ(addonStateKindText(AddonState::Kind::DevLink), u"dev-link");
    EXPECT_EQ(addonStateKindText(AddonState::Kind::Unmanaged), u"unmanaged");
    EXPECT_EQ(addonStateKindText(AddonState::Kind::Absent), u"absent");
    EXPECT_EQ(addonStateKindText(AddonState::Kind::Removed), u"removed");
    EXPECT_EQ(addonStateKindText(AddonState::Kind::Installed), u"installed");
    EXPECT_EQ(addonStateKindText(AddonState::Kind::Error), u"error");
}

} // namespace

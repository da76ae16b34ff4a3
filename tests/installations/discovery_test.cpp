/*
 * Checks how game installations are found below a list of root folders and whether they count as
 * switched on. A folder's marker text yields a flavour id, the id and the path make an
 * Installation, and the player's overrides then decide its Enablement. The first two groups of
 * tests call plain functions on literal values. The Discovery tests lay real folders in a
 * temporary directory and run discoverInstallations through probe, faulty and native in turn, so
 * listings can be reversed, overlapping calls counted and errors injected without touching the
 * folders. They also set the process-wide default locale, because the order of results depends on
 * it.
 */
#include "foundation/native_file_system.h"
#include "installations/discovery.h"
#include "installations/enablement.h"
#include "installations/flavors.h"
#include "installations/probe_file_system.h"
#include "support/faulty_file_system.h"
#include "support/run.h"
#include "support/temp_dir.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

// ---- readFlavorId ----

struct FlavorIdCase {
    // Becomes the suffix of the test's name, so it has to be unique among the cases and made of
    // letters, digits and underscores.
    const char* name;
    QString text;
    std::optional<QString> id;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FlavorIdCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FlavorIdCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadFlavorId : public ::testing::TestWithParam<FlavorIdCase> {};

TEST_P(ReadFlavorId, GivesTheSecondNonBlankLine) {
    EXPECT_EQ(readFlavorId(GetParam().text), GetParam().id);
}

const QString wow = QStringLiteral("wow");

// Blank lines are dropped before counting: in BlankLinesAndBlanksAround the first two lines
// vanish, 11.1.5 counts as the first and wow, without its tab and blank, as the second. A line
// ends at "\n" alone, and a "\r" before it goes as a trailing blank. That is why "11.1.5\rwow\r"
// is one line with no id, while "wow\rx" keeps its inner "\r".
INSTANTIATE_TEST_SUITE_P(
    Markers, ReadFlavorId,
    ::testing::Values(
        FlavorIdCase{"Clean", QStringLiteral("11.1.5.60822\nwow\n"), wow},
        FlavorIdCase{"WindowsLineEnds", QStringLiteral("11.1.5\r\nwow\r\n"), wow},
        FlavorIdCase{"BlankLinesAndBlanksAround",
                     QStringLiteral("\r\n \t\r\n  11.1.5 \r\n\r\n\twow \r\n\r\n"), wow},
        FlavorIdCase{"ByteOrderMarkAndUnicodeBlanks",
                     QStringLiteral("\uFEFF11.1.5\n\u3000\u00A0wow\u2003\u202F\n"), wow},
        FlavorIdCase{"LinesAfterTheSecondAreNotRead", QStringLiteral("a\nwow\nc\n\nd"), wow},
        FlavorIdCase{"FirstLineSkippedWhateverItSays", QStringLiteral("wow_classic\nwow"), wow},
        FlavorIdCase{"OneLine", QStringLiteral("11.1.5\n"), std::nullopt},
        FlavorIdCase{"OneLineAmongBlanks", QStringLiteral("\n \n11.1.5\n\t\n"), std::nullopt},
        FlavorIdCase{"Empty", QString(), std::nullopt},
        FlavorIdCase{"CarriageReturnAloneDoesNotSplit", QStringLiteral("11.1.5\rwow\r"),
                     std::nullopt},
        FlavorIdCase{"CarriageReturnInsideTheLineStays", QStringLiteral("1\nwow\rx\n"),
                     QStringLiteral("wow\rx")}),
    [](const auto& info) { return info.param.name; });

// ---- enablementOf ----

TEST(EnablementOf, ThePlayersChoiceOverTheFlavoursDefault) {
    // One installation is on by default and the other off, so an expected value shows whether the
    // default or the override decided it.
    const Installation on{QStringLiteral("C:/Games/WoW/_retail_"), wow, QStringLiteral("Retail"),
                          true};
    const Installation off{QStringLiteral("D:/WoW/_classic_"), QStringLiteral("wow_classic"),
                           QStringLiteral("Classic (MoP)"), false};
    // Builds a record with one entry, keyed by installation path. The cases use the path in lower
    // case, so D:/WoW/_classic_ is found under "d:/wow/_classic_".
    const auto overrides = [](const char* key, Value choice) {
        Record record;
        record.set(QString::fromUtf8(key), std::move(choice));
        return record;
    };
    // The installation is held by reference, so on and off have to outlive the array. The last two
    // rows cover overrides that don't count: a key for another path, and a value that is not a
    // boolean. Both leave the flavour's default standing, so "yes" gives OffDefault and not On.
    struct Case {
        const Installation& installation;
        Record overrides;
        Enablement expected;
    } cases[] = {
        {on, {}, Enablement::On},
        {off, {}, Enablement::OffDefault},
        {off, overrides("d:/wow/_classic_", true), Enablement::On},
        {on, overrides("c:/games/wow/_retail_", false), Enablement::OffUser},
        {off, overrides("d:/wow/_classic_", false), Enablement::OffUser},
        {on, overrides("c:/games/wow/_classic_", false), Enablement::On},
        {off, overrides("d:/wow/_classic_", "yes"), Enablement::OffDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installation.path.toStdString());
        EXPECT_EQ(enablementOf(c.installation, c.overrides), c.expected);
    }
    // The two off states have separate texts, so that a default can still be told from a player's
    // choice once it is written out.
    EXPECT_EQ(enablementText(Enablement::On), u"on");
    EXPECT_EQ(enablementText(Enablement::OffDefault), u"off-default");
    EXPECT_EQ(enablementText(Enablement::OffUser), u"off-user");
}

// ---- discoverInstallations ----

class Discovery : public ::testing::Test {
protected:
    // The members are built in the order of their declaration, from the scope up to the probe. The
    // probe keeps a reference to faulty, so faulty has to be declared before it and is destroyed
    // after it.
    Discovery()
        : scope(std::make_shared<FileScope>())
        , native(scope)
        , faulty(native)
        , probe(faulty) {
        // The scope is shared with native, so a grant made after native was built still reaches
        // it.
        scope->grant(dir.path());
        // Sorting follows the user's language; pin it so the order is the same on any machine.
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    }
    // The default locale belongs to the whole process; putting C back keeps Italian sorting out of
    // tests that run later.
    ~Discovery() override { QLocale::setDefault(QLocale::c()); }

    // Takes a folder relative to the temporary directory. The marker is given as bytes, so a test
    // can write line ends and a byte order mark exactly as it wants them.
    void flavor(const QString& folder, const QByteArray& marker) {
        dir.write(folder + QStringLiteral("/.flavor.info"), marker);
    }

    // Drives the coroutine to its end and goes through the probe, so reversed listings, injected
    // failures and scope denials all apply.
    QList<Installation> discover(const QStringList& roots) {
        return run(discoverInstallations(probe, roots));
    }

    static QStringList pathsOf(const QList<Installation>& installations) {
        QStringList paths;
        for (const Installation& installation : installations)
            paths << installation.path;
        return paths;
    }

    TempDir dir;
    std::shared_ptr<FileScope> scope;
    NativeFileSystem native;
    FaultyFileSystem faulty;
    ProbeFileSystem probe;
};

// The markers are laid in an order that is neither the expected one nor alphabetical: sorted by
// path, _anniversary_ would come first, yet it is expected last.
TEST_F(Discovery, KnownFlavoursComeInTheTablesOrderWhateverTheListing) {
    flavor(QStringLiteral("game/_classic_era_"), "1.15.7\nwow_classic_era\n");
    flavor(QStringLiteral("game/_anniversary_"), "2.5.4\nwow_anniversary\n");
    flavor(QStringLiteral("game/_retail_"), "11.1.5\nwow\n");
    flavor(QStringLiteral("game/_classic_"), "5.5.0\nwow_classic\n");
    const QString root = dir(QStringLiteral("game"));
    // The id comes from the marker, while the label and the default come from the table of known
    // flavours: two of these start on and two start off.
    const QList<Installation> expected{
        {root + QStringLiteral("/_retail_"), wow, QStringLiteral("Retail"), true},
        {root + QStringLiteral("/_classic_era_"), QStringLiteral("wow_classic_era"),
         QStringLiteral("Classic Era"), true},
        {root + QStringLiteral("/_classic_"), QStringLiteral("wow_classic"),
         QStringLiteral("Classic (MoP)"), false},
        {root + QStringLiteral("/_anniversary_"), QStringLiteral("wow_anniversary"),
         QStringLiteral("Anniversary"), false},
    };
    for (const bool reverse : {false, true}) {
        probe.reverseListings(reverse);
        EXPECT_EQ(discover({root}), expected);
    }
    // The probe keeps the highest count over both runs. A call begun before the previous one had
    // ended would have raised it to 2.
    EXPECT_EQ(probe.mostAtOnce(), 1);
}

// Root b is passed before root a, yet a/_ptr_ is expected before b/_ptr_: among unknown flavours
// the id decides first and the path second, not the order of the roots. The known b/_retail_ still
// precedes them all.
TEST_F(Discovery, UnknownFlavoursFollowGroupedByIdThenPath) {
    flavor(QStringLiteral("b/_ptr_"), "1\nwow_ptr\n");
    flavor(QStringLiteral("a/_ptr_"), "1\nwow_ptr\n");
    flavor(QStringLiteral("a/_beta_"), "1\nwow_beta\n");
    flavor(QStringLiteral("a/_Retail_"), "1\nWOW\n"); // differs from a table id only in case
    flavor(QStringLiteral("b/_retail_"), "1\nwow\n");
    const QList<Installation> found =
        discover({dir(QStringLiteral("b")), dir(QStringLiteral("a"))});
    EXPECT_EQ(pathsOf(found),
              (QStringList{dir(QStringLiteral("b/_retail_")), dir(QStringLiteral("a/_Retail_")),
                           dir(QStringLiteral("a/_beta_")), dir(QStringLiteral("a/_ptr_")),
                           dir(QStringLiteral("b/_ptr_"))}));
    // An id that matches no table entry serves as its own label and starts off. "WOW" ending up
    // here shows that ids are matched with case.
    EXPECT_EQ(found[1].label, u"WOW");
    EXPECT_FALSE(found[1].defaultEnabled);
    const Installation& beta = found[2];
    EXPECT_EQ(beta.flavor, u"wow_beta");
    EXPECT_EQ(beta.label, u"wow_beta");
    EXPECT_FALSE(beta.defaultEnabled);
}

// The three installations share a flavour, so the path alone orders them. Comparing code points
// would put Zeta first, since "Z" comes before "a"; Italian sorts Ä with A, so alpha precedes
// Ärlig because l comes before r.
TEST_F(Discovery, PathsSortInTheUsersLanguage) {
    for (const char* root : {"Zeta", "alpha", "Ärlig"})
        flavor(QString::fromUtf8(root) + QStringLiteral("/_retail_"), "1\nwow\n");
    const QStringList roots{dir(QStringLiteral("Zeta")), dir(QStringLiteral("alpha")),
                            dir(QStringLiteral("Ärlig"))};
    EXPECT_EQ(pathsOf(discover(roots)), (QStringList{dir(QStringLiteral("alpha/_retail_")),
                                                     dir(QStringLiteral("Ärlig/_retail_")),
                                                     dir(QStringLiteral("Zeta/_retail_"))}));
    // Swedish puts Ä after Z.
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    // The same folders and roots now give another order, so the locale has to be read on each run
    // and not kept from the first.
    EXPECT_EQ(pathsOf(discover(roots)), (QStringList{dir(QStringLiteral("alpha/_retail_")),
                                                     dir(QStringLiteral("Zeta/_retail_")),
                                                     dir(QStringLiteral("Ärlig/_retail_"))}));
}

// Only two of these entries qualify. A folder needs an underscore at both ends with something
// between them, must be a real directory, and must hold a readable marker file with a second
// non-blank line.
TEST_F(Discovery, OnlyFlavourFoldersWithANamedFlavourAreInstallations) {
    flavor(QStringLiteral("game/_retail_"), "1\nwow\n");
    dir.mkdir(QStringLiteral("game/_nomarker_"));
    // The blank lines don't count, which leaves 11.1.5 as the first line and no second one to give
    // an id.
    flavor(QStringLiteral("game/_oneline_"), "\n11.1.5\n\n");
    flavor(QStringLiteral("game/_empty_"), "");
    // The marker's name is taken by a folder here, so there is no text to read; the entry is
    // passed over and the search goes on.
    dir.mkdir(QStringLiteral("game/_markerfolder_/.flavor.info"));
    // A plain file with a fitting name and a marker's content, left out because it is not a
    // folder.
    dir.write(QStringLiteral("game/_file_"), "1\nwow\n");
    flavor(QStringLiteral("game/__"), "1\nwow\n");
    flavor(QStringLiteral("game/retail"), "1\nwow\n");
    flavor(QStringLiteral("game/_retail"), "1\nwow\n");
    flavor(QStringLiteral("outside/_ptr_"), "1\nwow_ptr\n");
    // The target would be a valid installation if it were listed itself, so its absence from the
    // result is due to the link.
    dir.symlink(dir(QStringLiteral("outside/_ptr_")), QStringLiteral("game/_linked_"));
    // The first three bytes are the UTF-8 byte order mark. The line they stand on must still count
    // as blank: otherwise 1.15.7 would be the second line and be taken for the id.
    flavor(QStringLiteral("game/_bom_"), "\xEF\xBB\xBF\r\n 1.15.7 \r\n\r\n wow_classic_era\t\r\n");
    const QList<Installation> found = discover({dir(QStringLiteral("game"))});
    EXPECT_EQ(pathsOf(found), (QStringList{dir(QStringLiteral("game/_retail_")),
                                           dir(QStringLiteral("game/_bom_"))}));
    EXPECT_EQ(found[1].flavor, u"wow_classic_era");
}

// Needs a file system that tells case apart, as game and GAME are laid as two folders. Three
// spellings of the first root add nothing new. GAME/_retail_ then counts as a repeat of
// game/_retail_, whereas GAME/_classic_ has no twin and stays.
TEST_F(Discovery, EachInstallationOnceAcrossRepeatedRoots) {
    flavor(QStringLiteral("game/_retail_"), "1\nwow\n");
    flavor(QStringLiteral("GAME/_retail_"), "1\nwow\n");
    flavor(QStringLiteral("GAME/_classic_"), "1\nwow_classic\n");
    const QString root = dir(QStringLiteral("game"));
    // Gives the root with backslashes throughout and one at the end: /tmp/x/game turns into
    // \tmp\x\game\. The expected paths still have forward slashes.
    QString windowsSpelling = root + QStringLiteral("\\");
    windowsSpelling.replace(u'/', u'\\');
    const QList<Installation> found =
        discover({root, windowsSpelling, root + u'/', dir(QStringLiteral("GAME"))});
    // Paths that differ only in case are one installation, as on the game's file system.
    EXPECT_EQ(pathsOf(found), (QStringList{dir(QStringLiteral("game/_retail_")),
                                           dir(QStringLiteral("GAME/_classic_"))}));
}

// The roots fail in different ways: denied by the scope, missing, failing while listed, and an
// empty path. None of them may end the search or cost the good root its result.
TEST_F(Discovery, RootsThatCannotBeListedContributeNothing) {
    flavor(QStringLiteral("locked/_retail_"), "1\nwow\n");
    flavor(QStringLiteral("ok/_classic_era_"), "1\nwow_classic_era\n");
    flavor(QStringLiteral("busy/_ptr_"), "1\nwow_ptr\n");
    flavor(QStringLiteral("ok/_classic_"), "1\nwow_classic\n");
    scope->deny(dir(QStringLiteral("locked")));
    faulty.failOn(FaultyFileSystem::Op::ListDir, dir(QStringLiteral("busy")), 32);
    // Fails on the marker and not on the folder, so listing ok still works and its other
    // installation survives.
    faulty.failOn(FaultyFileSystem::Op::ReadText, dir(QStringLiteral("ok/_classic_/.flavor.info")),
                  5);
    const QList<Installation> found =
        discover({dir(QStringLiteral("locked")), dir(QStringLiteral("missing")),
                  dir(QStringLiteral("busy")), dir(QStringLiteral("ok")), QString()});
    EXPECT_EQ(pathsOf(found), QStringList{dir(QStringLiteral("ok/_classic_era_"))});
    EXPECT_TRUE(discover({}).isEmpty());
}

} // namespace

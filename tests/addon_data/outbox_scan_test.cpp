/*
 * Builds small game folder trees in a temporary directory, runs scanOutboxes over them and checks
 * the actions and problem texts that come back. The fixture reads through a FaultyFileSystem set
 * over the native one, so a test can make one operation on one path fail while the rest stays
 * real. Files and faults have to be in place before the scan runs. A fault in one account or
 * installation is expected to cost that part alone: the other actions still arrive, and the
 * problem text names where it happened.
 */
#include "addon_data/outbox_scan.h"
#include "foundation/native_file_system.h"
#include "foundation/ports.h"
#include "support/faulty_file_system.h"
#include "support/run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace mondrivak {
namespace {

using test::FaultyFileSystem;
using test::run;
using Op = FaultyFileSystem::Op;

// Expects entries that each end in a comma and a newline, as queued() makes them, so that they can
// be joined with + and closed by the fixed tail.
QByteArray savedVariables(const QString& outbox) {
    return (u"\nMondrivakDB = {\n\t[\"outbox\"] = {\n"_qs + outbox + u"\t},\n}\n"_qs).toUtf8();
}

// The ids passed in these tests have eight characters, the least the schema accepts, so an entry
// is refused only where a test means it to be. The two-argument arg() fills %1 and %2 in one pass,
// and the number then takes the place that is left, %3.
QString queued(const char* id, double queuedAt, const char* kind = "SET") {
    return QStringLiteral("\t\t{\n\t\t\t[\"id\"] = \"%1\",\n\t\t\t[\"eventId\"] = \"evt-%1\",\n"
                          "\t\t\t[\"kind\"] = \"%2\",\n\t\t\t[\"status\"] = \"SIGNED\",\n"
                          "\t\t\t[\"queuedAt\"] = %3,\n\t\t},\n")
        .arg(QLatin1String(id), QLatin1String(kind))
        .arg(queuedAt);
}

class OutboxScanTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so scope must stay before native
    // and native before fs. The temporary directory stands first because its path is needed for
    // the grant, and so it is also destroyed last.
    OutboxScanTest()
        : scope(std::make_shared<FileScope>())
        , native(scope)
        , fs(native) {
        scope->grant(dir.path());
    }

    // The path is relative to the temporary directory. dir.write and dir.mkdir take it as it is,
    // while failOn is given the path that dir(...) makes of it.
    QString account(const QString& flavor, const QString& name) const {
        return u"wow/"_qs + flavor + u"/WTF/Account/"_qs + name;
    }
    void writeOutbox(const QString& flavor, const QString& name, const QByteArray& bytes) const {
        dir.write(account(flavor, name) + u"/SavedVariables/Mondrivak.lua"_qs, bytes);
    }
    // The flavor names the folder, and the label is the name that the problem texts show, such as
    // Retail for _retail_.
    Installation installation(const QString& flavor, const QString& label) const {
        return Installation{dir(u"wow/"_qs + flavor), flavor, label, true};
    }
    static QStringList ids(const OutboxScan& scan) {
        QStringList out;
        for (const OutboxAction& action : scan.actions)
            out << action.id;
        return out;
    }

    test::TempDir dir;
    std::shared_ptr<FileScope> scope;
    NativeFileSystem native;
    FaultyFileSystem fs;
};

TEST_F(OutboxScanTest, GathersDistinctActionsOldestFirstAndReportsEveryProblem) {
    // Retail: one good account with a bad action, one outside the subset, one unreadable, one
    // without the file, and a plain file among the accounts.
    writeOutbox(u"_retail_"_qs, u"ALFA"_qs,
                savedVariables(queued("actionA1", 30) + queued("actionA2", 10) +
                               queued("actionA3", 20, "set")));
    // The quote before x is never closed. The text has 31 characters, so the position 31 in the
    // expected problem is the end of the text and not the place of the quote.
    writeOutbox(u"_retail_"_qs, u"BETA"_qs, QByteArray("MondrivakDB = { outbox = { 'x }"));
    writeOutbox(u"_retail_"_qs, u"GAMMA"_qs, savedVariables(queued("actionG1", 5)));
    dir.mkdir(account(u"_retail_"_qs, u"DELTA/SavedVariables"_qs));
    dir.write(u"wow/_retail_/WTF/Account/config.wtf"_qs, "SET x 1\n");
    // The file itself is well formed. Only this failure keeps actionG1 out of the result, where
    // its time of 5 would have put it first.
    fs.failOn(Op::ReadText, dir(account(u"_retail_"_qs, u"GAMMA/SavedVariables/Mondrivak.lua"_qs)));
    // Classic: the same id again (older, other fields), an equal queuedAt, nesting too deep.
    writeOutbox(u"_classic_"_qs, u"ALFA"_qs,
                savedVariables(queued("actionA1", 1, "CLEAR") + queued("actionC1", 10)));
    writeOutbox(u"_classic_"_qs, u"ZETA"_qs,
                (u"MondrivakDB = "_qs + QString(2000, u'{') + QString(2000, u'}')).toUtf8());
    // An installation without accounts, and one whose accounts cannot be listed.
    dir.mkdir(u"wow/_ptr_"_qs);
    dir.mkdir(u"wow/_beta_/WTF/Account/ALFA"_qs);
    // Code 5 comes out as the access-denied text below. The account folder does exist, so it is
    // the listing that fails.
    fs.failOn(Op::ListDir, dir(u"wow/_beta_/WTF/Account"_qs), 5);

    const OutboxScan scan = run(scanOutboxes(fs, {installation(u"_retail_"_qs, u"Retail"_qs),
                                                  installation(u"_ptr_"_qs, u"PTR"_qs),
                                                  installation(u"_beta_"_qs, u"Beta"_qs),
                                                  installation(u"_classic_"_qs, u"Classic"_qs)}));

    // The times are 10, 10 and 30. actionA2 leads the equal pair because Retail was given before
    // Classic, and actionA3 is gone because its kind is the lower-case set.
    EXPECT_EQ(ids(scan), (QStringList{u"actionA2"_qs, u"actionC1"_qs, u"actionA1"_qs}));
    // The Retail copy of actionA1 was met first and stays whole. Had the Classic one replaced it,
    // the time would be 1 and the kind CLEAR.
    EXPECT_EQ(scan.actions[2].queuedAt, 30);
    EXPECT_EQ(scan.actions[2].kind, u"SET"_qs);

    // The order of accounts is the listing's, so compare the problems as a set.
    QStringList problems = scan.problems;
    problems.sort();
    QStringList expected = {
        u"Azione non valida ignorata (Retail, ALFA)"_qs,
        u"Cartella non leggibile (Beta): accesso negato: chiudi i programmi che usano la "
        u"cartella o controlla i permessi"_qs,
        u"File ignorato (Retail, BETA): Stringa non chiusa alla posizione 31"_qs,
        u"File non leggibile (Classic, ZETA): Tabelle Lua troppo annidate"_qs,
        u"File non leggibile (Retail, GAMMA): file in uso da un altro programma (WoW, un "
        u"antivirus o Esplora file)"_qs,
    };
    // The texts are already written in sorted order, so the indexes used below, 1 for Beta and 3
    // for ZETA, still fit afterwards. A text added to the list may shift them.
    expected.sort();
    EXPECT_EQ(problems, expected);
    // Installations come in the order given.
    EXPECT_LT(scan.problems.indexOf(expected[1]), scan.problems.indexOf(expected[3]));

    // The scan only looks: every file is read once and nothing is written.
    for (const QString& call : fs.calls())
        EXPECT_TRUE(call.startsWith(u"exists "_qs) || call.startsWith(u"readText "_qs) ||
                    call.startsWith(u"listDir "_qs))
            << call.toStdString();
    // The five are ALFA, BETA and GAMMA in Retail and ALFA and ZETA in Classic; the failed read of
    // GAMMA counts too. DELTA has no file to read.
    EXPECT_EQ(fs.calls().filter(u"readText "_qs).size(), 5);
}

// Each way of having nothing queued has to give no action and no problem: no accounts, no
// installation folder, an empty outbox, no outbox, another variable and an empty file.
TEST_F(OutboxScanTest, FindsNothingWithoutAccountsOrOutbox) {
    dir.mkdir(u"wow/_retail_"_qs);
    writeOutbox(u"_classic_"_qs, u"A"_qs, QByteArray("MondrivakDB = { outbox = {} }"));
    writeOutbox(u"_classic_"_qs, u"B"_qs, QByteArray("MondrivakDB = { other = 1 }"));
    writeOutbox(u"_classic_"_qs, u"C"_qs, QByteArray("OtherDB = {}"));
    writeOutbox(u"_classic_"_qs, u"D"_qs, QByteArray(""));
    const OutboxScan scan = run(scanOutboxes(fs, {installation(u"_retail_"_qs, u"Retail"_qs),
                                                  installation(u"_missing_"_qs, u"Nope"_qs),
                                                  installation(u"_classic_"_qs, u"Classic"_qs)}));
    EXPECT_EQ(scan, OutboxScan{});
    EXPECT_EQ(run(scanOutboxes(fs, {})), OutboxScan{});
}

TEST_F(OutboxScanTest, KeepsTheOutboxOrderForEqualTimesAndTheFirstOfTwoEqualIds) {
    // first111 occurs with the time 3 and then with 1, and the entry read first wins although the
    // other is older. The four entries with the time 7 keep their reading order, also across the
    // two installations, so the sort has to be stable.
    writeOutbox(u"_retail_"_qs, u"A"_qs,
                savedVariables(queued("third333", 7) + queued("first111", 3) +
                               queued("second22", 7) + queued("first111", 1) +
                               queued("fourth44", 7)));
    writeOutbox(u"_classic_"_qs, u"A"_qs, savedVariables(queued("fifth555", 7)));
    const OutboxScan scan = run(scanOutboxes(fs, {installation(u"_retail_"_qs, u"Retail"_qs),
                                                  installation(u"_classic_"_qs, u"Classic"_qs)}));
    EXPECT_EQ(ids(scan), (QStringList{u"first111"_qs, u"third333"_qs, u"second22"_qs,
                                      u"fourth44"_qs, u"fifth555"_qs}));
    EXPECT_EQ(scan.actions[0].queuedAt, 3);
    EXPECT_TRUE(scan.problems.isEmpty());
}

TEST_F(OutboxScanTest, ReportsAFailedExistenceTestAsAnUnreadableFile) {
    writeOutbox(u"_retail_"_qs, u"A"_qs, savedVariables(queued("actionA1", 1)));
    // A failed test is not the same as an absent file, which gives no problem. The code 1234 has
    // no wording of its own, so the number itself appears in the text.
    fs.failOn(Op::Exists, dir(account(u"_retail_"_qs, u"A/SavedVariables/Mondrivak.lua"_qs)), 1234);
    const OutboxScan scan = run(scanOutboxes(fs, {installation(u"_retail_"_qs, u"Retail"_qs)}));
    EXPECT_TRUE(scan.actions.isEmpty());
    EXPECT_EQ(scan.problems,
              QStringList{u"File non leggibile (Retail, A): errore di sistema 1234"_qs});
}

TEST_F(OutboxScanTest, ReportsAPipeAndAFilePastTheBoundAndReadsTheRest) {
    // A saved-variables file of exactly the bound, its action first and a comment filling it.
    QByteArray atBound = savedVariables(queued("actionA1", 1)) + "-- ";
    // The size so far is subtracted, so the action and the comment marks count towards the bound
    // as well.
    atBound += QByteArray(maxTextFileBytes - atBound.size(), 'x');
    writeOutbox(u"_retail_"_qs, u"AT"_qs, atBound);
    // One byte more than the bound. The file repeats the actionA1 of AT, so the ids could not tell
    // whether it was read; the problem text does.
    writeOutbox(u"_retail_"_qs, u"PAST"_qs, atBound + '\n');
    const QString pipe = dir(account(u"_retail_"_qs, u"PIPE/SavedVariables/Mondrivak.lua"_qs));
    // Opening a pipe for reading normally blocks until a writer comes, and none comes here. A scan
    // that tried to read it would hang rather than fail.
    dir.fifo(account(u"_retail_"_qs, u"PIPE/SavedVariables/Mondrivak.lua"_qs));
    writeOutbox(u"_classic_"_qs, u"A"_qs, savedVariables(queued("actionC1", 2)));

    const OutboxScan scan = run(scanOutboxes(fs, {installation(u"_retail_"_qs, u"Retail"_qs),
                                                  installation(u"_classic_"_qs, u"Classic"_qs)}));
    EXPECT_EQ(ids(scan), (QStringList{u"actionA1"_qs, u"actionC1"_qs}));
    QStringList problems = scan.problems;
    problems.sort();
    EXPECT_EQ(
        problems,
        (QStringList{u"File non leggibile (Retail, PAST): file troppo grande (oltre 32 MiB): "_qs +
                         dir(account(u"_retail_"_qs, u"PAST/SavedVariables/Mondrivak.lua"_qs)),
                     u"File non leggibile (Retail, PIPE): non è un file normale (una pipe, "
                     u"un dispositivo o un socket): "_qs +
                         pipe}));
}

} // namespace
} // namespace mondrivak

/*
 * Compares the texts made for sync states, relative times and the tray tooltip with cases from
 * JSON fixtures, and pins the JSON that an AppState turns into. A fixture describes a state as a
 * record; stateFrom rebuilds the AppState from it, finding the status through its text, and the
 * result goes to the function under test. The current time is passed in as a number, so the
 * results don't hang on the moment of the run. Tests that format local dates also fix the time
 * zone first.
 */
#include "foundation/json.h"
#include "support/environment.h"
#include "sync/status_texts.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mondrivak;

namespace {

// A file that can't be opened gives a default Value; the callers' isRecord assertion is there to
// turn that into a clear "fixture missing".
Value fixture(const char* path) {
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseJson(file.readAll());
}

// Inverts syncStatusText by trying each listed status, which works as long as their texts differ;
// with two equal texts the earlier one would win. A new status has to be added to this list by
// hand, or fixtures that name it find nothing.
std::optional<SyncStatus> statusFromText(const QString& text) {
    for (auto status : {SyncStatus::Starting, SyncStatus::Ok, SyncStatus::Unlinked,
                        SyncStatus::Network, SyncStatus::RateLimited, SyncStatus::Revoked,
                        SyncStatus::Forbidden, SyncStatus::Outdated}) {
        if (syncStatusText(status) == text)
            return status;
    }
    return std::nullopt;
}

AppState stateFrom(const Value& value) {
    AppState state;
    // Optional members are set just when the fixture holds the right kind; a missing or null entry
    // leaves them empty.
    if (value[u"userCode"].isText())
        state.userCode = value[u"userCode"].toText();
    state.syncing = value[u"syncing"].toBool();
    // value() throws for a text that no listed status has, so a misspelt fixture fails the test
    // instead of running with some default status.
    state.status = statusFromText(value[u"status"].toText()).value();
    if (value[u"lastSyncAt"].isNumber())
        state.lastSyncAt = qint64(value[u"lastSyncAt"].toNumber());
    if (value[u"retryAt"].isNumber())
        state.retryAt = qint64(value[u"retryAt"].toNumber());
    return state;
}

qint64 ms(const Value& value) {
    return qint64(value.toNumber());
}

} // namespace

// The cases that the page's tests read too.
TEST(StatusTexts, SharedTable) {
    // Local dates and times are read in one zone, whatever the machine's; it has summer time, so
    // the times below also show that the offset of the day itself counts.
    const test::ScopedEnvironment rome("TZ", "Europe/Rome");
    const Value table = fixture(MONDRIVAK_FIXTURES_DIR "/status_texts.json");
    // Without this stop the loops would run over nothing and check nothing.
    ASSERT_TRUE(table.isRecord()) << "fixture missing";
    // Counts the cases over the three lists; the check at the end needs at least 31, so an emptied
    // or renamed list can't pass unnoticed.
    int checked = 0;
    for (const Value& c : table[u"formatAgo"].toList()) {
        EXPECT_EQ(formatAgo(ms(c[u"at"]), ms(c[u"now"])), c[u"text"].toText())
            << "formatAgo at " << ms(c[u"at"]);
        ++checked;
    }
    for (const Value& c : table[u"formatIn"].toList()) {
        EXPECT_EQ(formatIn(ms(c[u"at"]), ms(c[u"now"])), c[u"text"].toText())
            << "formatIn at " << ms(c[u"at"]);
        ++checked;
    }
    for (const Value& c : table[u"headerStatus"].toList()) {
        // The header gets the current time as an argument, as its text can depend on how far away
        // retryAt is.
        const HeaderStatus status = headerStatus(stateFrom(c[u"state"]), ms(c[u"now"]));
        EXPECT_EQ(status.text, c[u"text"].toText());
        EXPECT_EQ(status.tone, c[u"tone"].toText()) << status.text.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 30);
}

// Runs the functions on a second fixture of this directory, in the same fixed zone, as its
// expected texts hold local dates and times.
TEST(StatusTexts, LocalDatesAndTimes) {
    const test::ScopedEnvironment rome("TZ", "Europe/Rome");
    const Value table = fixture(MONDRIVAK_SYNC_TESTS_DIR "/local_times.json");
    ASSERT_TRUE(table.isRecord()) << "fixture missing";
    for (const Value& c : table[u"formatAgo"].toList()) {
        EXPECT_EQ(formatAgo(ms(c[u"at"]), ms(c[u"now"])), c[u"text"].toText())
            << "formatAgo at " << ms(c[u"at"]);
    }
    for (const Value& c : table[u"trayTooltip"].toList())
        EXPECT_EQ(trayTooltip(stateFrom(c[u"state"])), c[u"text"].toText());
}

// The tooltip is built without a current time, so a countdown in it would go stale. A retry time
// is set for each status, also where it makes little sense, to show that none of them lets it
// through.
TEST(StatusTexts, EveryStatusHasALineAndTheTooltipNeverCountsDown) {
    for (auto status : {SyncStatus::Starting, SyncStatus::Ok, SyncStatus::Unlinked,
                        SyncStatus::Network, SyncStatus::RateLimited, SyncStatus::Revoked,
                        SyncStatus::Forbidden, SyncStatus::Outdated}) {
        AppState state;
        state.status = status;
        state.retryAt = 1'000'000;
        // With now at 0 the retry lies 1000 s ahead, so a status that counts down has something to
        // count.
        EXPECT_FALSE(headerStatus(state, 0).text.isEmpty());
        const QString tooltip = trayTooltip(state);
        EXPECT_TRUE(tooltip.startsWith(QStringLiteral("Mondrivak · ")));
        // "tra " is the Italian "in" that leads a countdown, as in "in five minutes".
        EXPECT_FALSE(tooltip.contains(QStringLiteral("tra "))) << tooltip.toStdString();
    }
}

// Compares the whole JSON text, so member names, their order and the spelling of each kind are all
// fixed. Optional members that are empty are left out rather than written as null: userCode and
// lastSyncAt are unset here and don't appear.
TEST(AppStateValue, MembersAndKindsAsThePageReadsThem) {
    AppState state;
    state.status = SyncStatus::RateLimited;
    state.retryAt = 5;
    state.installations.push_back({Installation{"C:/WoW/_retail_", "wow", "Retail", true}, true,
                                   AddonState::installed("0.2.1", true, "cartella non rimossa"),
                                   QStringLiteral("disco pieno")});
    // The last member is an empty feed error, so this installation is expected without a
    // "feedError" entry, unlike the first one.
    state.installations.push_back(
        {Installation{"C:/WoW/_ptr_", "wowt", "wowt", false}, false, AddonState::error("x"), {}});
    state.activity.push_back(ActivityEntry::make("unlinked:1", 1, activityTone::info, "App"));
    state.lastProblem = LastProblem{7, "troppe richieste al portale"};
    state.notificationArea = false;
    EXPECT_EQ(
        toJson(appStateToValue(state)),
        R"({"linked":false,"status":"rate-limited","syncing":false,"retryAt":5,"installations":[)"
        R"({"installation":{"path":"C:/WoW/_retail_","flavor":"wow","label":"Retail",)"
        R"("defaultEnabled":true},"enabled":true,"addon":{"kind":"installed","version":"0.2.1",)"
        R"("updated":true,"warning":"cartella non rimossa"},"feedError":"disco pieno"},)"
        R"({"installation":{"path":"C:/WoW/_ptr_","flavor":"wowt","label":"wowt",)"
        R"("defaultEnabled":false},"enabled":false,"addon":{"kind":"error","message":"x"}}],)"
        R"("activity":[{"key":"unlinked:1","at":1,"tone":"info","text":"App"}],)"
        R"("lastProblem":{"at":7,"text":"troppe richieste al portale"},"settings":{"manualRoots":[],)"
        R"("addonOverrides":{},"trayHintShown":false,"autostartApplied":false},)"
        R"("notificationArea":false})");
}

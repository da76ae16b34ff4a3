/*
 * Checks how the activity log grows and how the saved state is read and written. The merge tests
 * feed mergeActivity an old log, a round's new lines and the keys of ongoing problems, then
 * compare order, duplicates and the limit of fifty. The state tests go from JSON text to
 * PersistedState and back, with damaged, odd and ill-formed input, where one bad member must not
 * cost the rest. They work on values in memory and touch no files.
 */
#include "foundation/json.h"
#include "foundation/utf8.h"
#include "sync/activity.h"
#include "sync/persisted_state.h"

#include <QStringDecoder>
#include <gtest/gtest.h>
#include <limits>

using namespace mondrivak;

namespace {

// The text follows from the key, so two lines with one key differ at most in time and tone, and a
// test can tell by the time which of them was kept.
ActivityEntry line(const QString& key, qint64 at = 1, const QString& tone = activityTone::error) {
    return ActivityEntry::make(key, at, tone, QStringLiteral("text of ") + key);
}

QStringList keys(const ActivityLog& log) {
    QStringList out;
    for (const auto& entry : log)
        out << entry.key;
    return out;
}

} // namespace

TEST(MergeActivity, OrderAndDuplicates) {
    // A round's lines in the order made appear newest first, on top of the old log.
    const ActivityLog old = {line("unlinked:5"), line("problem:old")};
    const ActivityLog merged =
        mergeActivity(old, {line("addon:a"), line("problem:p"), line("action:1:true")}, {});
    EXPECT_EQ(keys(merged),
              (QStringList{"action:1:true", "problem:p", "addon:a", "unlinked:5", "problem:old"}));

    // Two incoming lines with one key: the first wins.
    const ActivityLog twice = mergeActivity({}, {line("problem:x", 1), line("problem:x", 2)}, {});
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice[0].at, 1);
}

TEST(MergeActivity, ActionLinesAreLoggedOnce) {
    ActivityLog log;
    for (int i = 0; i < 40; ++i)
        log.push_back(line(QStringLiteral("problem:%1").arg(i)));
    // The action line sits at index 40, behind all the problems, so the merge has to look through
    // the whole log for its key and not just at the top. The incoming copy with time 99 is
    // dropped, which leaves the log equal to what it was.
    log.push_back(line("action:abc:true"));
    const ActivityLog merged = mergeActivity(log, {line("action:abc:true", 99)}, {});
    EXPECT_EQ(merged, log);
    // Another outcome of the same action is a new line.
    EXPECT_EQ(mergeActivity(log, {line("action:abc:false")}, {}).front().key, "action:abc:false");
}

TEST(MergeActivity, OngoingProblemsStayWhereTheyAre) {
    const ActivityLog log = {line("action:1:true", 3), line("problem:p", 2)};
    // The third argument names the ongoing problems. With problem:p in it the incoming line is
    // dropped and the old one keeps its place and its time 2; without it the line moves to the top
    // with time 9.
    EXPECT_EQ(mergeActivity(log, {line("problem:p", 9)}, {QStringLiteral("problem:p")}), log);
    const ActivityLog moved = mergeActivity(log, {line("problem:p", 9)}, {});
    EXPECT_EQ(keys(moved), (QStringList{"problem:p", "action:1:true"}));
    EXPECT_EQ(moved[0].at, 9);
}

TEST(MergeActivity, KeepsFiftyLines) {
    ActivityLog log;
    for (int i = 0; i < 50; ++i)
        log.push_back(line(QStringLiteral("problem:%1").arg(i)));
    // 50 old lines and 2 new ones make 52, so the two at the end, problem:48 and problem:49, fall
    // off and problem:47 is last.
    const ActivityLog merged = mergeActivity(log, {line("addon:a"), line("addon:b")}, {});
    ASSERT_EQ(merged.size(), 50u);
    EXPECT_EQ(merged[0].key, "addon:b");
    EXPECT_EQ(merged[49].key, "problem:47");
    // A round with more than fifty lines keeps the fifty made last.
    std::vector<ActivityEntry> many;
    for (int i = 0; i < 60; ++i)
        many.push_back(line(QStringLiteral("action:%1:true").arg(i)));
    const ActivityLog flood = mergeActivity(log, many, {});
    ASSERT_EQ(flood.size(), 50u);
    EXPECT_EQ(flood[0].key, "action:59:true");
    EXPECT_EQ(flood[49].key, "action:10:true");
}

TEST(PersistedState, DamagedFilesGiveTheDefaults) {
    // Empty text, whole JSON values that are not objects, and broken JSON: each must give the
    // defaults rather than throw.
    for (const char* text : {"", "[]", "null", "42", "\"x\"", "{\"settings\":{", "{,}"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parsePersistedState(QString::fromUtf8(text)), defaultPersistedState());
    }
    EXPECT_EQ(parsePersistedState(std::nullopt), defaultPersistedState());
}

TEST(PersistedState, ReadsTolerantly) {
    QString activity;
    // Each entry ends with a comma, so the block can stand in the array before the entry "late".
    for (int i = 0; i < 60; ++i)
        activity += QStringLiteral(R"({"key":"k%1","at":%1,"tone":"ok","text":"t"},)").arg(i);
    const QString text = QStringLiteral(R"({
        "settings": {"manualRoots": ["C:/A", 3, null, "C:/A"],
                     "addonOverrides": {"c:/a/_retail_": false, "c:/b": "yes"},
                     "trayHintShown": "true", "autostartApplied": true, "extra": 1},
        "activity": [{"key":"bad","at":"1","text":"t"}, {"key":"nt","at":5,"text":"x","more":[1]},
                     %1 {"key":"late","at":1,"text":"t"}],
        "eventTitles": {"7": "Raid", "8": 8, "9": null},
        "other": true})")
                             .arg(activity);
    const PersistedState state = parsePersistedState(text);
    // Members that are not strings are dropped one by one, while a repeated root is kept: reading
    // does not remove duplicates.
    EXPECT_EQ(state.settings.manualRoots, (QStringList{"C:/A", "C:/A"}));
    EXPECT_EQ(state.settings.addonOverrides.size(), 1u);
    EXPECT_EQ(state.settings.overrideFor(QStringLiteral("c:/a/_retail_")), false);
    // The text "true" is not a boolean, so the flag keeps its default.
    EXPECT_FALSE(state.settings.trayHintShown);
    EXPECT_TRUE(state.settings.autostartApplied);
    // "bad" goes because its time is a string, while "nt" stays with an empty tone. The limit then
    // leaves "nt" at 0 and k0 to k48 at 1 to 49, and cuts k49 onwards along with "late".
    ASSERT_EQ(state.activity.size(), 50u);
    EXPECT_EQ(state.activity[0].key, "nt");
    EXPECT_EQ(state.activity[0].tone, "");
    EXPECT_EQ(state.activity[49].key, "k48");
    EXPECT_EQ(state.eventTitles.size(), 1u);
    EXPECT_EQ(state.eventTitles.get(u"7"), Value("Raid"));

    // Settings of the wrong kind give default settings; the rest still counts.
    const PersistedState odd =
        parsePersistedState(QStringLiteral(R"({"settings":[],"eventTitles":{"1":"A"}})"));
    EXPECT_EQ(odd.settings, Settings{});
    EXPECT_EQ(odd.eventTitles.get(u"1"), Value("A"));
}

TEST(PersistedState, NonFiniteTimesAreDropped) {
    // Built as a value because JSON text has no way to write infinity or NaN.
    auto entry = [](const char* key, double at) {
        Record record;
        record.set(QStringLiteral("key"), key);
        record.set(QStringLiteral("at"), at);
        record.set(QStringLiteral("text"), "t");
        return Value(record);
    };
    Record root;
    root.set(QStringLiteral("activity"),
             Value::List{entry("a", std::numeric_limits<double>::infinity()),
                         entry("b", std::numeric_limits<double>::quiet_NaN()), entry("c", 2)});
    const PersistedState state = persistedStateFromValue(root);
    ASSERT_EQ(state.activity.size(), 1u);
    EXPECT_EQ(state.activity[0].key, "c");
}

TEST(PersistedState, WritesCompactlyInMemberOrder) {
    // The whole text is compared, so the order of the members and the lack of spaces are part of
    // what must not change.
    EXPECT_EQ(persistedStateText(defaultPersistedState()),
              R"({"settings":{"manualRoots":[],"addonOverrides":{},"trayHintShown":false,)"
              R"("autostartApplied":false},"activity":[],"eventTitles":{}})");
    EXPECT_EQ(parsePersistedState(persistedStateText(defaultPersistedState())),
              defaultPersistedState());

    PersistedState state;
    state.settings.manualRoots = {QStringLiteral("D:/Games/WoW")};
    state.settings.addonOverrides.set(QStringLiteral("d:/games/wow/_retail_"), true);
    state.settings.trayHintShown = true;
    state.activity.push_back(
        ActivityEntry::make("unlinked:1700000000000", 1700000000000, activityTone::info, "«é»"));
    state.eventTitles.set(QStringLiteral("42"), QStringLiteral("Raid \"Notte\""));
    EXPECT_EQ(
        persistedStateText(state),
        R"({"settings":{"manualRoots":["D:/Games/WoW"],"addonOverrides":{"d:/games/wow/_retail_":true},)"
        R"("trayHintShown":true,"autostartApplied":false},"activity":[{"key":"unlinked:1700000000000",)"
        R"("at":1700000000000,"tone":"info","text":"«é»"}],"eventTitles":{"42":"Raid \"Notte\""}})");
    EXPECT_EQ(parsePersistedState(persistedStateText(state)).settings, state.settings);
}

TEST(PersistedState, ReadEntriesGoBackUnchanged) {
    // The entry has its members in another order than make() writes them, a fractional time and an
    // unknown member with nested data. All of it must survive reading and writing, so an entry
    // cannot be rebuilt from its known members alone.
    const QString text = QStringLiteral(
        R"({"settings":{"manualRoots":[],"addonOverrides":{},"trayHintShown":false,)"
        R"("autostartApplied":false},"activity":[{"tone":"warn","text":"t","key":"k","at":1.5,)"
        R"("extra":{"a":[1,2]}}],"eventTitles":{}})");
    EXPECT_EQ(persistedStateText(parsePersistedState(text)), text);
}

TEST(PersistedState, TextIsAlwaysValidUtf8) {
    PersistedState state;
    // Half of a surrogate pair has no valid UTF-8 form, so it must be replaced by U+FFFD before it
    // reaches the file. The test puts such halves in an entry's key and text and in a title's key
    // and value.
    const QChar lone(0xD800);
    state.activity.push_back(ActivityEntry::make(QStringLiteral("problem:") + lone, 1,
                                                 activityTone::error, QString(lone) + "x"));
    state.eventTitles.set(QString(QChar(0xDC00)), QString(lone));
    // Only the lone surrogate changes; a leading U+FEFF is a character like any other.
    state.eventTitles.set(QStringLiteral("7"), QChar(0xFEFF) + QString(lone));
    const QByteArray bytes = encodeUtf8(persistedStateText(state));
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = strict.decode(bytes);
    EXPECT_FALSE(strict.hasError());
    // And it reads back whole at the next start.
    const PersistedState back = parsePersistedState(decoded);
    ASSERT_EQ(back.activity.size(), 1u);
    EXPECT_EQ(back.activity[0].key, QStringLiteral("problem:\uFFFD"));
    // The title whose key was a lone surrogate is still there under its replaced key, beside "7".
    EXPECT_EQ(back.eventTitles.size(), 2u);
    EXPECT_EQ(back.eventTitles.get(u"7"), Value(QStringLiteral("\uFEFF\uFFFD")));
}

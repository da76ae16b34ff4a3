#include "foundation/json.h"
#include "sync/status_texts.h"

#include <QFile>
#include <ctime>
#include <gtest/gtest.h>

using namespace mondrivak;

namespace {

Value fixture() {
    QFile file(QStringLiteral(MONDRIVAK_FIXTURES_DIR "/status_texts.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const Value table = parseJson(file.readAll());
    // Local dates and times are read in the table's zone, whatever the machine's.
    qputenv("TZ", table[u"timeZone"].toText().toUtf8());
    tzset();
    return table;
}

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
    if (value[u"userCode"].isText())
        state.userCode = value[u"userCode"].toText();
    state.syncing = value[u"syncing"].toBool();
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

TEST(StatusTexts, SharedTable) {
    const Value table = fixture();
    ASSERT_TRUE(table.isRecord()) << "fixture missing";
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
        const HeaderStatus status = headerStatus(stateFrom(c[u"state"]), ms(c[u"now"]));
        EXPECT_EQ(status.text, c[u"text"].toText());
        EXPECT_EQ(status.tone, c[u"tone"].toText()) << status.text.toStdString();
        ++checked;
    }
    for (const Value& c : table[u"trayTooltip"].toList()) {
        EXPECT_EQ(trayTooltip(stateFrom(c[u"state"])), c[u"text"].toText());
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

TEST(StatusTexts, EveryStatusHasALineAndTheTooltipNeverCountsDown) {
    for (auto status : {SyncStatus::Starting, SyncStatus::Ok, SyncStatus::Unlinked,
                        SyncStatus::Network, SyncStatus::RateLimited, SyncStatus::Revoked,
                        SyncStatus::Forbidden, SyncStatus::Outdated}) {
        AppState state;
        state.status = status;
        state.retryAt = 1'000'000;
        EXPECT_FALSE(headerStatus(state, 0).text.isEmpty());
        const QString tooltip = trayTooltip(state);
        EXPECT_TRUE(tooltip.startsWith(QStringLiteral("Mondrivak · ")));
        EXPECT_FALSE(tooltip.contains(QStringLiteral("tra "))) << tooltip.toStdString();
    }
}

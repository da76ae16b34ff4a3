#include "sync/app_state.h"

namespace mondrivak {

namespace {

template <typename T>
void setIfPresent(Record& record, const QString& key, const std::optional<T>& v) {
    if (v)
        record.set(key, Value(*v));
}

} // namespace

Value appStateToValue(const AppState& state) {
    Record record;
    record.set(QStringLiteral("linked"), state.linked);
    setIfPresent(record, QStringLiteral("userCode"), state.userCode);
    setIfPresent(record, QStringLiteral("linkMessage"), state.linkMessage);
    record.set(QStringLiteral("status"), syncStatusText(state.status));
    record.set(QStringLiteral("syncing"), state.syncing);
    setIfPresent(record, QStringLiteral("lastSyncAt"), state.lastSyncAt);
    setIfPresent(record, QStringLiteral("retryAt"), state.retryAt);
    setIfPresent(record, QStringLiteral("battleTag"), state.battleTag);
    Value::List activity;
    for (const ActivityEntry& entry : state.activity)
        activity.push_back(entry.toValue());
    record.set(QStringLiteral("activity"), std::move(activity));
    if (state.lastProblem) {
        Record problem;
        problem.set(QStringLiteral("at"), state.lastProblem->at);
        problem.set(QStringLiteral("text"), state.lastProblem->text);
        record.set(QStringLiteral("lastProblem"), std::move(problem));
    }
    record.set(QStringLiteral("settings"), settingsToValue(state.settings));
    return record;
}

} // namespace mondrivak

/*
 * Builds the record of the program's state that the page is given, going from the whole state down
 * to its installations, their addons and the activity lines. Each function makes a fresh record
 * and leaves the state as it was. Optional values that are empty are left out rather than sent as
 * null, so a reader must test whether such a member is there.
 */
#include "sync/app_state.h"

namespace mondrivak {

namespace {

// An empty optional adds no member, while one that holds an empty text, 0 or false still does:
// presence is what counts, not the value.
template <typename T>
void setIfPresent(Record& record, const QString& key, const std::optional<T>& v) {
    if (v)
        record.set(key, Value(*v));
}

Value installationToValue(const Installation& installation) {
    Record record;
    record.set(QStringLiteral("path"), installation.path);
    record.set(QStringLiteral("flavor"), installation.flavor);
    record.set(QStringLiteral("label"), installation.label);
    record.set(QStringLiteral("defaultEnabled"), installation.defaultEnabled);
    return record;
}

Value addonToValue(const AddonState& addon) {
    Record record;
    record.set(QStringLiteral("kind"), addonStateKindText(addon.kind));
    // The kind decides which members follow, so a reader must look at it first. A kind other than
    // these two is sent alone, even if the other fields hold something.
    if (addon.kind == AddonState::Kind::Installed) {
        record.set(QStringLiteral("version"), addon.version);
        record.set(QStringLiteral("updated"), addon.updated);
        setIfPresent(record, QStringLiteral("warning"), addon.warning);
    } else if (addon.kind == AddonState::Kind::Error) {
        record.set(QStringLiteral("message"), addon.message);
    }
    return record;
}

} // namespace

Value installationEntryToValue(const InstallationEntry& entry) {
    Record record;
    record.set(QStringLiteral("installation"), installationToValue(entry.installation));
    record.set(QStringLiteral("enabled"), entry.enabled);
    record.set(QStringLiteral("addon"), addonToValue(entry.addon));
    setIfPresent(record, QStringLiteral("feedError"), entry.feedError);
    return record;
}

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
    // Both lists are set even when they have no entries, so the page gets an empty list and not a
    // missing member.
    Value::List installations;
    for (const InstallationEntry& entry : state.installations)
        installations.push_back(installationEntryToValue(entry));
    record.set(QStringLiteral("installations"), std::move(installations));
    Value::List activity;
    for (const ActivityEntry& entry : state.activity) {
        // The page gets the four members it shows; other members a read line carries stay in
        // state.json only.
        Record line;
        // Taken from the fields and not through ActivityEntry::toValue, which would give back the
        // whole stored record of a read line.
        line.set(QStringLiteral("key"), entry.key);
        line.set(QStringLiteral("at"), entry.at);
        // A line without a tone goes out without the member, not with an empty text.
        if (!entry.tone.isEmpty())
            line.set(QStringLiteral("tone"), entry.tone);
        line.set(QStringLiteral("text"), entry.text);
        activity.push_back(std::move(line));
    }
    record.set(QStringLiteral("activity"), std::move(activity));
    // The problem is sent whole or not at all: its time and text sit together in one nested
    // record.
    if (state.lastProblem) {
        Record problem;
        problem.set(QStringLiteral("at"), state.lastProblem->at);
        problem.set(QStringLiteral("text"), state.lastProblem->text);
        record.set(QStringLiteral("lastProblem"), std::move(problem));
    }
    record.set(QStringLiteral("settings"), settingsToValue(state.settings));
    record.set(QStringLiteral("notificationArea"), state.notificationArea);
    return record;
}

} // namespace mondrivak

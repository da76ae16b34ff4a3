#pragma once

#include "foundation/value.h"
#include "sync/activity.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace mondrivak {

// The player's settings.
struct Settings {
    // Game roots added by hand, normalised, in the order added.
    QStringList manualRoots;
    // Lower-cased installation path to true (manage the addon there) or false; boolean values
    // only, in the order first set.
    Record addonOverrides;
    bool trayHintShown = false;
    bool autostartApplied = false;

    std::optional<bool> overrideFor(const QString& key) const;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// What survives a restart: the content of state.json.
struct PersistedState {
    Settings settings;
    ActivityLog activity;
    // Event id to title, from the last feed a round received; text values only.
    Record eventTitles;

    friend bool operator==(const PersistedState&, const PersistedState&) = default;
};

inline PersistedState defaultPersistedState() {
    return {};
}

bool isPlainObject(const Value& value);

// Reads state.json tolerantly: a damaged, truncated or foreign text gives the defaults, and a
// member of the wrong shape is dropped alone. Never fails.
PersistedState parsePersistedState(const std::optional<QString>& text);
PersistedState persistedStateFromValue(const Value& root);

// The compact JSON text of state.json; always well-formed UTF-16, so always valid UTF-8.
QString persistedStateText(const PersistedState& state);
Value settingsToValue(const Settings& settings);

} // namespace mondrivak

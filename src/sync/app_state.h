#pragma once

#include "foundation/value.h"
#include "sync/activity.h"
#include "sync/persisted_state.h"
#include "sync/round.h"
#include "sync/sync_status.h"

#include <QString>
#include <optional>

namespace mondrivak {

// The most recent problem, shown with its time.
struct LastProblem {
    qint64 at = 0;
    QString text;

    friend bool operator==(const LastProblem&, const LastProblem&) = default;
};

// The controller's one snapshot; replaced whole at every change.
struct AppState {
    bool linked = false;
    std::optional<QString> userCode;
    std::optional<QString> linkMessage;
    SyncStatus status = SyncStatus::Starting;
    bool syncing = false;
    std::optional<qint64> lastSyncAt;
    std::optional<qint64> retryAt;
    std::optional<QString> battleTag;
    std::vector<InstallationEntry> installations; // of the last round, in discovery order
    ActivityLog activity;
    std::optional<LastProblem> lastProblem;
    Settings settings;
    // Whether the desktop has a notification area for the tray icon now; where it has none,
    // closing the window ends the program, so the page does not promise otherwise.
    bool notificationArea = true;
};

// The snapshot as the page receives it: lower camel case members, kinds as their texts, times
// in milliseconds, absent members left out.
Value appStateToValue(const AppState& state);
Value installationEntryToValue(const InstallationEntry& entry);

} // namespace mondrivak

#pragma once

#include "addon_data/addon_bundle.h"
#include "addon_data/addon_layout.h"
#include "addon_data/outbox_action.h"
#include "foundation/ports.h"
#include "foundation/value.h"
#include "installations/addon_state.h"
#include "portal/portal_client.h"
#include "portal/wire_records.h"
#include "sync/sync_status.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace mondrivak {

// Actions posted per request at most.
inline constexpr int signupSliceSize = 50;

// What one round works with, built by the controller for each round.
struct RoundInput {
    FileSystemPort& fs;
    PortalClientPtr portal; // null without a token
    QStringList roots;      // resolved and granted, "/" separators
    Record overrides;       // the settings' addonOverrides
    AddonBundle bundle;
    std::function<qint64()> clientNow; // whole seconds since the epoch
};

// One installation's outcome in one round.
struct InstallationEntry {
    Installation installation;
    bool enabled = false; // its enablement is on
    AddonState addon;
    std::optional<QString> feedError; // writing or removing the feed addon failed
};

// One posted action and the portal's answer to it.
struct SignupOutcome {
    OutboxAction action;
    SignupResult result;
};

struct RoundResult {
    SyncStatus status = SyncStatus::Ok;
    std::vector<InstallationEntry> installations;
    std::vector<SignupOutcome> outcomes;
    QStringList problems;
    std::optional<Value> feed; // the accepted feed
};

// One complete synchronisation: the addon in every installation, the queued signups to the
// portal, the portal's feed into every installation. Every outcome is in the result; it fails
// only when the feed answer is not an object.
QCoro::Task<RoundResult> runSyncRound(RoundInput input);

} // namespace mondrivak

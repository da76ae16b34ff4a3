#pragma once

#include "addon_data/addon_layout.h"
#include "foundation/ports.h"
#include "installations/addon_state.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace mondrivak {

// Removes the feed addon of one installation unless its addon is unmanaged; the display text
// of a failed removal, or nothing. Never fails.
QCoro::Task<std::optional<QString>> removeFeedAddon(FileSystemPort& fs, Installation installation,
                                                    AddonState::Kind addon);

// Removes the feed addon from every installation of a round's result whose addon is not
// unmanaged, one after the other; a failed removal becomes that entry's `feedError` and the
// others go on. The result type is the round's: `result.installations` holds entries with
// `installation`, `addon` and `feedError`. Never fails.
template <typename RoundResult>
QCoro::Task<RoundResult> removeFeedAddons(FileSystemPort& fs, RoundResult result) {
    for (auto& entry : result.installations) {
        const std::optional<QString> failure =
            co_await removeFeedAddon(fs, entry.installation, entry.addon.kind);
        if (failure)
            entry.feedError = *failure;
    }
    co_return result;
}

} // namespace mondrivak

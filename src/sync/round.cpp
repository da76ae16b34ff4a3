/*
 * Carries out one synchronisation: it finds the installations, brings the addon in them up to
 * date, posts the queued signup actions in slices, fetches the feed and writes it out. One result
 * is filled step by step and returned from whichever step ends the round, so what earlier steps
 * recorded stays in it. The addon states must be known before the feed is written, since they
 * decide where it goes. Portal failures become a status; a revoked token also has the feed addons
 * removed.
 */
#include "sync/round.h"

#include "addon_data/feed_addon.h"
#include "addon_data/outbox_scan.h"
#include "foundation/error.h"
#include "installations/addon_installer.h"
#include "installations/discovery.h"
#include "installations/enablement.h"
#include "installations/feed_removal.h"
#include "portal/portal_error.h"
#include "sync/texts.h"

#include <QHash>

namespace mondrivak {

namespace {

// A BadRequest for the feed ends up here and is shown as a network failure; one for a slice is
// dealt with by runSyncRound before it asks.
SyncStatus statusOf(PortalErrorKind kind) {
    switch (kind) {
    case PortalErrorKind::Revoked:
        return SyncStatus::Revoked;
    case PortalErrorKind::Forbidden:
        return SyncStatus::Forbidden;
    case PortalErrorKind::RateLimited:
        return SyncStatus::RateLimited;
    case PortalErrorKind::BadRequest:
    case PortalErrorKind::Network:
        break;
    }
    return SyncStatus::Network;
}

// Posts one slice; its outcomes are the answer's results paired with the actions by id.
QCoro::Task<std::vector<SignupOutcome>> postSlice(PortalClientPtr portal, qint64 clientNow,
                                                  std::vector<OutboxAction> slice) {
    const auto answer = co_await portal->postSignups(clientNow, slice);
    // Goes through the same catch in runSyncRound as a failed request, and is classified there.
    if (!answer)
        throw Error(syncTexts::noResults);
    // Points into `slice`, which the coroutine holds by value and must not change while the map is
    // in use.
    QHash<QString, const OutboxAction*> byId;
    for (const OutboxAction& action : slice)
        byId.insert(action.id, &action);
    std::vector<SignupOutcome> outcomes;
    for (const SignupResult& signup : *answer) {
        // A result with an unknown id is skipped, and an action without a result gets no outcome:
        // actions a and b answered by b and c give one outcome, for b.
        if (const OutboxAction* action = byId.value(signup.id))
            outcomes.push_back({*action, signup});
    }
    co_return outcomes;
}

bool writesFeed(const AddonState& addon) {
    return addon.kind == AddonState::Kind::Installed || addon.kind == AddonState::Kind::DevLink;
}

} // namespace

QCoro::Task<RoundResult> runSyncRound(RoundInput input) {
    RoundResult result;
    const QList<Installation> installations = co_await discoverInstallations(input.fs, input.roots);
    for (const Installation& installation : installations) {
        const Enablement enablement = enablementOf(installation, input.overrides);
        AddonState addon =
            co_await reconcileAddon(input.fs, installation, enablement, input.bundle);
        result.installations.push_back(
            {installation, enablement == Enablement::On, std::move(addon), std::nullopt});
    }

    // The addon has been reconciled by now, so without a portal only the exchange is left out:
    // queued actions are not even scanned.
    if (!input.portal) {
        result.status = SyncStatus::Unlinked;
        result = co_await removeFeedAddons(input.fs, std::move(result));
        co_return result;
    }

    const OutboxScan scan = co_await scanOutboxes(input.fs, installations);
    result.problems << scan.problems;

    const std::vector<OutboxAction> actions(scan.actions.begin(), scan.actions.end());
    // Slices are posted one after the other: 120 actions go out as 50, 50 and 20.
    for (std::size_t first = 0; first < actions.size(); first += signupSliceSize) {
        const std::size_t last = qMin(first + signupSliceSize, actions.size());
        std::vector<OutboxAction> slice(actions.begin() + first, actions.begin() + last);
        // C++ allows no co_await inside a catch block, so the exception is kept and handled after
        // it, where removeFeedAddons can be awaited.
        std::exception_ptr failure;
        try {
            const auto outcomes =
                co_await postSlice(input.portal, input.clientNow(), std::move(slice));
            result.outcomes.insert(result.outcomes.end(), outcomes.begin(), outcomes.end());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            continue;
        const PortalErrorKind kind = classifyError(failure);
        // A refused slice is noted as a problem and the next one is still tried; other failures
        // end the round, with later slices unsent.
        if (kind == PortalErrorKind::BadRequest) {
            result.problems << syncTexts::refusedSlice;
            continue;
        }
        result.status = statusOf(kind);
        if (kind == PortalErrorKind::Revoked)
            result = co_await removeFeedAddons(input.fs, std::move(result));
        co_return result;
    }

    Value feed;
    std::exception_ptr feedFailure;
    try {
        feed = co_await input.portal->getFeed();
    } catch (...) {
        feedFailure = std::current_exception();
    }
    if (feedFailure) {
        const PortalErrorKind kind = classifyError(feedFailure);
        result.status = statusOf(kind);
        if (kind == PortalErrorKind::Revoked)
            result = co_await removeFeedAddons(input.fs, std::move(result));
        co_return result;
    }
    if (!feed.isRecord())
        throw Error(syncTexts::feedNotAnObject);
    // A missing schema counts as outdated too. The round ends before result.feed is set, and the
    // feed addons already written stay untouched.
    if (feed[u"schema"] != Value(1)) {
        result.status = SyncStatus::Outdated;
        co_return result;
    }
    result.feed = feed;

    FeedLua lua(feed);
    // Entries are taken by reference so that feedError lands in the result. A failed write is
    // noted for its installation alone: the others still get the feed and the status stays Ok.
    for (InstallationEntry& entry : result.installations) {
        if (!writesFeed(entry.addon))
            continue;
        std::exception_ptr failure;
        try {
            co_await writeFeedAddon(input.fs, entry.installation, lua, input.bundle);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            entry.feedError = describeError(failure);
    }
    co_return result;
}

} // namespace mondrivak

/*
 * Owns the saved state, the token and the published snapshot, and changes them through a few
 * operations. Requests for a round go to the scheduler, which calls round(); that wraps runRound()
 * and turns its failure into a log line and a shown problem. Operations change m_persisted or
 * m_token first, publish a new AppState through set(), and then save where the saved state
 * changed. Because they are coroutines on one thread, another operation can run at each co_await,
 * so values read before a wait may be stale after it. start() has to finish loading before rounds
 * are accepted.
 */
#include "sync/controller.h"

#include "addon_data/addon_layout.h"
#include "foundation/error.h"
#include "foundation/paths.h"
#include "portal/backoff.h"
#include "portal/device_link.h"
#include "sync/round.h"
#include "sync/round_activity.h"
#include "sync/texts.h"

#include <algorithm>

namespace mondrivak {

namespace {

// An empty result means there is nothing to report, and runRound() then leaves the last problem as
// it was, so an older one stays visible with its time after a good round.
std::optional<QString> problemText(SyncStatus status) {
    switch (status) {
    case SyncStatus::Network:
        return syncTexts::problemNetwork;
    case SyncStatus::RateLimited:
        return syncTexts::problemRateLimited;
    case SyncStatus::Revoked:
        return syncTexts::problemRevoked;
    case SyncStatus::Forbidden:
        return syncTexts::problemForbidden;
    case SyncStatus::Outdated:
        return syncTexts::problemOutdated;
    case SyncStatus::Starting:
    case SyncStatus::Ok:
    case SyncStatus::Unlinked:
        break;
    }
    return std::nullopt;
}

// Event id to title. Events without a usable id and titles that are not texts are left out;
// a feed without a list of events names none.
Record titlesOf(const Value& feed) {
    Record titles;
    const Value& events = feed[u"events"];
    if (!events.isList())
        return titles;
    for (const Value& event : events.toList()) {
        const Value& id = event[u"id"];
        const Value& title = event[u"title"];
        if (!title.isText())
            continue;
        // Numeric ids are stored under their text, so an event can be looked up by the same kind
        // of key whichever form the feed used. Infinite and NaN ids are skipped.
        if (id.isText())
            titles.set(id.toText(), title);
        else if (id.isNumber() && std::isfinite(id.toNumber()))
            titles.set(numberText(id.toNumber()), title);
    }
    return titles;
}

std::optional<QString> battleTagOf(const Value& feed) {
    const Value& tag = feed[u"user"][u"battleTag"];
    if (tag.isText())
        return tag.toText();
    return std::nullopt;
}

// An empty token counts as none, so no portal client is made for it.
bool hasToken(const std::optional<QString>& token) {
    return token && !token->isEmpty();
}

} // namespace

Controller::Controller(ControllerDeps deps)
    : m_deps(std::move(deps)) {
    m_scheduler = makeScheduler([this] { return round(); }, m_deps.clock);
}

// The retry timer's callback captures `this`, so it must be cancelled before the members go.
Controller::~Controller() {
    m_scheduler.reset();
    if (m_cancelRetry)
        m_cancelRetry();
}

// Ids grow and are not reused, so calling the returned function twice removes nothing else. It
// captures `this` and must not be called once the controller is gone.
std::function<void()> Controller::subscribe(Listener listener) {
    const quint64 id = ++m_nextListener;
    m_listeners.emplace_back(id, std::make_shared<Listener>(std::move(listener)));
    return [this, id] {
        std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
    };
}

// Copies the snapshot, changes the copy and swaps it in, so a snapshot someone already holds never
// changes under them. `change` must finish without waiting. The copied list shares ownership of
// the listeners: one that unsubscribes during its own call stays alive until the loop ends, and
// one added meanwhile first hears of the next change.
void Controller::set(const std::function<void(AppState&)>& change) {
    auto next = std::make_shared<AppState>(*m_state);
    change(*next);
    m_state = std::move(next);
    // A listener may subscribe or unsubscribe while being told.
    const auto listeners = m_listeners;
    for (const auto& [id, listener] : listeners)
        (*listener)();
}

void Controller::mergeLines(const std::vector<ActivityEntry>& lines) {
    m_persisted.activity = mergeActivity(m_persisted.activity, lines, m_ongoing);
}

QCoro::Task<> Controller::save() {
    // Saves share state.json.tmp: one at a time, in the order asked, each writing the state as
    // it is when its turn comes.
    const auto guard = co_await m_saveLock.lock();
    // The guard lasts until the coroutine ends, so it covers the write too and is released if the
    // write fails. The change then remains in m_persisted and goes out with the next save that
    // succeeds.
    const QString text = persistedStateText(m_persisted);
    co_await m_deps.storage.save(text);
}

QCoro::Task<> Controller::start() {
    const std::optional<QString> text = co_await m_deps.storage.load();
    m_persisted = parsePersistedState(text);
    m_token = co_await m_deps.keychain.get();
    set([this](AppState& s) {
        s.linked = m_token.has_value();
        s.settings = m_persisted.settings;
        s.activity = m_persisted.activity;
    });
    // Set after both loads and before the trigger. If either load throws, it stays false and
    // trigger() and syncNow() keep doing nothing.
    m_started = true;
    m_scheduler->trigger(true);
}

void Controller::trigger() {
    if (m_started)
        m_scheduler->trigger(false);
}

void Controller::syncNow() {
    if (m_started)
        m_scheduler->trigger(true);
}

// The scheduler is paused first and waited for second, so no new round can slip in while the
// running one finishes.
QCoro::Task<> Controller::pauseSync() {
    const Completion<> idle = m_scheduler->pause();
    co_await idle;
}

void Controller::resumeSync() {
    m_scheduler->resume();
}

void Controller::setNotificationArea(bool available) {
    if (m_state->notificationArea != available)
        set([available](AppState& s) { s.notificationArea = available; });
}

QCoro::Task<> Controller::round() {
    std::exception_ptr failure;
    try {
        co_await runRound();
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the exception is carried out of it to
        // let the code below wait for the save.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const QString text = syncTexts::roundFailedPrefix + describeError(failure);
    const qint64 now = m_deps.clock.now();
    // The key is made from the text alone, without the time, so the same failure in consecutive
    // rounds has the same key. It joins m_ongoing after the merge, which lets the next merge
    // recognise the problem as a continuing one.
    const QString key = QStringLiteral("problem:") + text;
    mergeLines({ActivityEntry::make(key, now, activityTone::error, text)});
    m_ongoing.insert(key);
    set([&](AppState& s) {
        s.syncing = false;
        s.activity = m_persisted.activity;
        s.lastProblem = LastProblem{now, text};
    });
    try {
        co_await save();
    } catch (...) {
        // Already reporting this round's failure; the next save writes the same state.
    }
}

QCoro::Task<> Controller::runRound() {
    set([](AppState& s) { s.syncing = true; });
    // The token is copied because the user may link or unlink during the waits below; comparing
    // the copy with m_token afterwards shows whether this round still speaks for the current
    // token.
    const std::optional<QString> roundToken = m_token;
    const QStringList roots = co_await m_deps.resolveRoots(m_persisted.settings.manualRoots);

    Clock& clock = m_deps.clock;
    // Without a usable token the portal is null and the round runs without one. The round's clock
    // counts whole seconds, unlike the milliseconds used here: 1500 becomes 1.
    RoundInput input{
        m_deps.fs,     hasToken(roundToken) ? m_deps.makePortal(roundToken) : nullptr,
        roots,         m_persisted.settings.addonOverrides,
        m_deps.bundle, [&clock] { return clock.now() / 1000; },
    };
    RoundResult result = co_await runSyncRound(std::move(input));

    const qint64 now = m_deps.clock.now();
    // Titles are replaced when a feed arrived and otherwise kept from the last one, also across
    // restarts, so a round without a feed can still name events.
    if (result.feed)
        m_persisted.eventTitles = titlesOf(*result.feed);
    std::vector<ActivityEntry> lines = roundActivity(result, m_persisted.eventTitles, now);
    const bool tokenUnchanged = m_token == roundToken;
    if (result.status == SyncStatus::Revoked && tokenUnchanged) {
        lines.push_back(ActivityEntry::make(QStringLiteral("revoked:") + QString::number(now), now,
                                            activityTone::error, syncTexts::revokedLine));
    }
    mergeLines(lines);
    // The merge above must still see the previous round's keys, so the set is rebuilt after it.
    // "action:" lines are left out: they stand for single happenings, not for conditions that last
    // from round to round.
    m_ongoing.clear();
    for (const ActivityEntry& line : lines) {
        if (!line.key.startsWith(u"action:"))
            m_ongoing.insert(line.key);
    }

    if (!tokenUnchanged) {
        // The user linked or unlinked meanwhile: this round's status speaks for a token that is
        // gone.
        set([&](AppState& s) {
            s.syncing = false;
            s.installations = result.installations;
            s.activity = m_persisted.activity;
        });
        co_await save();
        co_return;
    }

    // A pending retry is obsolete once a round has ended. The member is emptied before the call so
    // that it never holds a cancel already used.
    if (m_cancelRetry) {
        auto cancel = std::move(m_cancelRetry);
        m_cancelRetry = nullptr;
        cancel();
    }
    std::optional<qint64> retryAt;
    // Each network failure in a row raises the count passed to backoffDelay(): the third passes 3.
    // Another outcome resets it to 0, so the next failure passes 1 again. Other failures set no
    // timer and wait for the next tick or request.
    if (result.status == SyncStatus::Network) {
        ++m_failures;
        const qint64 delay = backoffDelay(m_failures);
        retryAt = now + delay;
        m_cancelRetry = m_deps.clock.setTimer([this] { trigger(); }, delay);
    } else {
        m_failures = 0;
    }

    std::exception_ptr removalFailure;
    if (result.status == SyncStatus::Revoked) {
        m_token.reset();
        try {
            co_await m_deps.keychain.remove();
        } catch (...) {
            // Kept until the snapshot shows the program as unlinked, then rethrown, so that
            // round() logs it and does the save that this path skips.
            removalFailure = std::current_exception();
        }
    }

    const auto problem = problemText(result.status);
    set([&](AppState& s) {
        s.syncing = false;
        s.status = result.status;
        s.installations = result.installations;
        s.activity = m_persisted.activity;
        s.retryAt = retryAt;
        if (result.status == SyncStatus::Ok) {
            s.lastSyncAt = now;
            if (result.feed) {
                if (auto tag = battleTagOf(*result.feed))
                    s.battleTag = tag;
            }
        }
        if (result.status == SyncStatus::Revoked) {
            // The token is gone from memory whether or not the store let go of it.
            s.linked = false;
            s.battleTag.reset();
        }
        if (problem)
            s.lastProblem = LastProblem{now, *problem};
    });
    if (removalFailure)
        std::rethrow_exception(removalFailure);
    co_await save();
}

// One linking runs at a time: m_linkAbort is set for its whole length, and a second call returns
// at once. The result, a refusal or a failure ends up in linkMessage; a cancelled link leaves no
// message.
QCoro::Task<> Controller::link() {
    if (m_linkAbort)
        co_return;
    const AbortSignalPtr signal = std::make_shared<AbortSignal>();
    m_linkAbort = signal;
    set([](AppState& s) { s.linkMessage.reset(); });

    Clock& clock = m_deps.clock;
    DeviceLinkOptions options{
        m_deps.makePortal(std::nullopt),
        m_deps.openUrl,
        m_deps.sleep,
        [&clock] { return clock.now(); },
        [this](QString code) { set([&](AppState& s) { s.userCode = code; }); },
        m_deps.deviceLabel,
        signal,
    };
    std::optional<QString> message;
    try {
        const DeviceLinkResult result = co_await runDeviceLink(std::move(options));
        switch (result.status) {
        case DeviceLinkStatus::Approved:
            m_token = result.token;
            co_await m_deps.keychain.set(result.token.value_or(QString()));
            set([](AppState& s) {
                s.linked = true;
                s.status = SyncStatus::Ok;
            });
            // Starts a round with the new token at once. If a round with the old token is still
            // running, its token comparison keeps it from overwriting the status set here.
            syncNow();
            break;
        case DeviceLinkStatus::Denied:
            message = syncTexts::linkDenied;
            break;
        case DeviceLinkStatus::Expired:
            message = syncTexts::linkExpired;
            break;
        case DeviceLinkStatus::Cancelled:
            break;
        }
    } catch (...) {
        message = syncTexts::linkFailed;
    }
    if (message)
        set([&](AppState& s) { s.linkMessage = message; });
    m_linkAbort.reset();
    set([](AppState& s) { s.userCode.reset(); });
}

// Raises the signal and nothing more; link() itself ends the run and clears the code and the
// signal.
void Controller::cancelLink() {
    if (m_linkAbort)
        m_linkAbort->raise();
}

// A failed revocation is ignored, but a failure to remove the token from the keychain ends the
// call before the snapshot changes. The closing round then runs without a portal.
QCoro::Task<> Controller::unlink() {
    if (hasToken(m_token)) {
        const PortalClientPtr portal = m_deps.makePortal(m_token);
        try {
            co_await portal->revokeCurrent();
        } catch (...) {
            // The token is forgotten either way; the portal lets an unused one lapse.
        }
    }
    m_token.reset();
    co_await m_deps.keychain.remove();
    const qint64 now = m_deps.clock.now();
    mergeLines({ActivityEntry::make(QStringLiteral("unlinked:") + QString::number(now), now,
                                    activityTone::info, syncTexts::unlinkedLine)});
    set([this](AppState& s) {
        s.linked = false;
        s.battleTag.reset();
        s.status = SyncStatus::Unlinked;
        s.lastSyncAt.reset();
        s.activity = m_persisted.activity;
    });
    co_await save();
    syncNow();
}

// The change is applied and published before the save, so the page shows it at once. A round
// follows, since roots and overrides affect what it does.
QCoro::Task<> Controller::updateSettings(SettingsChange change) {
    Settings& settings = m_persisted.settings;
    if (change.manualRoots)
        settings.manualRoots = *change.manualRoots;
    if (change.addonOverrides)
        settings.addonOverrides = *change.addonOverrides;
    if (change.trayHintShown)
        settings.trayHintShown = *change.trayHintShown;
    if (change.autostartApplied)
        settings.autostartApplied = *change.autostartApplied;
    set([this](AppState& s) { s.settings = m_persisted.settings; });
    co_await save();
    syncNow();
}

QCoro::Task<> Controller::setAddonEnabled(QString path, bool enabled) {
    Record overrides = m_persisted.settings.addonOverrides;
    overrides.set(pathKey(path), enabled);
    SettingsChange change;
    change.addonOverrides = std::move(overrides);
    co_await updateSettings(std::move(change));
}

// Returns false when resolving does not give the root back, and true without saving when it is
// already listed. Roots are compared by pathKey(), not by their text. The saved list is read after
// the wait, so a root added meanwhile is not lost.
QCoro::Task<bool> Controller::addRoot(QString path) {
    const QString root = rootOf(path);
    QStringList asked;
    asked << root;
    const QStringList resolved = co_await m_deps.resolveRoots(std::move(asked));
    const QString key = pathKey(root);
    auto sameRoot = [&key](const QString& other) { return pathKey(other) == key; };
    if (std::none_of(resolved.begin(), resolved.end(), sameRoot))
        co_return false;
    const QStringList& roots = m_persisted.settings.manualRoots;
    if (std::any_of(roots.begin(), roots.end(), sameRoot))
        co_return true;
    SettingsChange change;
    QStringList longer = roots;
    longer << root;
    change.manualRoots = std::move(longer);
    co_await updateSettings(std::move(change));
    co_return true;
}

// `path` must equal the listed text exactly, unlike in addRoot().
QCoro::Task<> Controller::removeRoot(QString path) {
    QStringList roots = m_persisted.settings.manualRoots;
    roots.removeAll(path);
    SettingsChange change;
    change.manualRoots = std::move(roots);
    co_await updateSettings(std::move(change));
}

// Flags go from false to true only. An unknown name or a flag already set returns without a save,
// and unlike updateSettings() no round follows.
QCoro::Task<> Controller::setFlag(QString name) {
    bool* flag = nullptr;
    if (name == u"trayHintShown")
        flag = &m_persisted.settings.trayHintShown;
    else if (name == u"autostartApplied")
        flag = &m_persisted.settings.autostartApplied;
    if (!flag || *flag)
        co_return;
    *flag = true;
    set([this](AppState& s) { s.settings = m_persisted.settings; });
    co_await save();
}

QStringList Controller::watchedFolders() const {
    QStringList folders;
    for (const InstallationEntry& entry : m_state->installations)
        folders << accountsDir(entry.installation);
    return folders;
}

} // namespace mondrivak

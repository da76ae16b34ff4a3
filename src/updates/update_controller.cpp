/*
 * Runs the update cycle as a state machine: check() stores an offer in m_pending, install() works
 * from it, and set() publishes each new snapshot to the listeners. Both operations are coroutines,
 * so other calls can run while they wait, and each tests *alive after waiting, before it touches a
 * member. m_installing and m_installAttempt decide which late answers and progress reports still
 * count.
 */
#include "updates/update_controller.h"

#include "foundation/error.h"
#include "updates/release_notes.h"
#include "updates/texts.h"

#include <QtDebug>
#include <cmath>
#include <limits>

namespace mondrivak {

UpdateController::UpdateController(UpdaterPort& port, SyncPauser& sync)
    : m_port(port)
    , m_sync(sync)
    , m_state(std::make_shared<const UpdateState>()) {}

// Operations that still wait hold their own pointer to this flag, so they can read it after the
// controller is gone.
UpdateController::~UpdateController() {
    *m_alive = false;
}

UpdateController::Unsubscribe UpdateController::subscribe(Listener listener) {
    const quint64 id = ++m_nextListener;
    m_listeners.emplace(id, std::move(listener));
    std::weak_ptr<bool> alive = m_alive;
    return [this, alive, id] {
        if (alive.lock())
            m_listeners.erase(id);
    };
}

void UpdateController::set(UpdateState state) {
    m_state = std::make_shared<const UpdateState>(std::move(state));
    // A listener may subscribe or unsubscribe while being called.
    const auto listeners = m_listeners;
    // A listener removed during this loop is still called from the copy; one added waits for the
    // next change.
    for (const auto& [id, listener] : listeners)
        listener();
}

void UpdateController::onTick() {
    ++m_ticks;
    // Counting first puts the checks on ticks 36, 72 and so on. The task can be dropped: a QCoro
    // task starts at once and runs on without its handle.
    if (m_ticks % updateCheckEveryTicks == 0)
        check(false);
}

QCoro::Task<> UpdateController::check(bool manual) {
    if (m_installing || m_state->is<UpdateState::Checking>() ||
        m_state->is<UpdateState::Installing>())
        co_return;
    if (manual)
        set(UpdateState::Checking{});
    const auto alive = m_alive;
    std::optional<PendingUpdate> answer;
    std::exception_ptr error;
    try {
        answer = co_await m_port.check();
    } catch (...) {
        error = std::current_exception();
    }
    if (!*alive)
        co_return;
    // An install decides the state until it ends: an answer that arrives meanwhile is dropped.
    if (m_installing)
        co_return;
    if (error)
        applyFailure(error, manual);
    else
        applyAnswer(std::move(answer), manual);
}

void UpdateController::applyAnswer(std::optional<PendingUpdate> answer, bool manual) {
    // An empty answer also replaces an earlier offer, which install() can then no longer start.
    m_pending = std::move(answer);
    if (m_pending) {
        set(UpdateState::Available{m_pending->version, parseReleaseNotes(m_pending->body), false});
        return;
    }
    if (manual) {
        set(UpdateState::Latest{});
        return;
    }
    // Without an offer to withdraw, a silent check that finds nothing leaves the state alone, such
    // as a Failed still shown.
    if (m_state->is<UpdateState::Available>())
        set(UpdateState::Idle{});
}

void UpdateController::applyFailure(const std::exception_ptr& error, bool manual) {
    if (manual) {
        set(UpdateState::Failed{updateTexts::checkFailed, std::nullopt});
        return;
    }
    // A silent failure changes neither the state nor m_pending, so an earlier offer stays open.
    qWarning().noquote() << updateTexts::checkFailedWarning << describeError(error);
}

void UpdateController::hide() {
    if (const auto* available = m_state->as<UpdateState::Available>()) {
        UpdateState::Available hidden = *available;
        hidden.hidden = true;
        set(std::move(hidden));
        return;
    }
    if (m_state->is<UpdateState::Failed>())
        set(UpdateState::Idle{});
}

QCoro::Task<> UpdateController::install() {
    if (!m_pending || m_installing || m_state->is<UpdateState::Installing>())
        co_return;
    // A copy in the coroutine's frame, so that update.install outlives m_pending if the controller
    // is destroyed during the wait.
    const PendingUpdate update = *m_pending;
    // If attempt 1 fails and attempt 2 is running, a late report from 1 no longer matches and is
    // dropped.
    const quint64 attempt = ++m_installAttempt;
    m_installing = true;
    set(UpdateState::Installing{update.version, std::nullopt});

    const auto alive = m_alive;
    std::exception_ptr error;
    try {
        co_await m_sync.pauseSync();
        if (!*alive)
            co_return;
        std::weak_ptr<bool> weakAlive = alive;
        PendingUpdate::Progress progress = [this, weakAlive, attempt, version = update.version](
                                               qint64 downloaded, std::optional<qint64> total) {
            const auto stillAlive = weakAlive.lock();
            // The value counts too: a waiting install() keeps the flag itself in existence after
            // the destructor has cleared it.
            if (stillAlive && *stillAlive)
                reportProgress(attempt, version, downloaded, total);
        };
        co_await update.install(std::move(progress), updateInstallTimeoutMs);
    } catch (...) {
        error = std::current_exception();
    }
    if (!*alive)
        co_return;
    // An install that returns has started the installer and handed the program over to it: the
    // program is ending, so no round may start.
    if (!error)
        co_return;
    // m_pending is kept, so install() can try the same update again without a new check.
    m_installing = false;
    set(UpdateState::Failed{updateTexts::installFailedPrefix + describeError(error),
                            update.version});
    m_sync.resumeSync();
}

void UpdateController::reportProgress(quint64 attempt, const QString& version, qint64 downloaded,
                                      std::optional<qint64> total) {
    // A report that comes after its install has ended changes nothing.
    if (!m_installing || attempt != m_installAttempt)
        return;
    set(UpdateState::Installing{version, downloadPercent(downloaded, total)});
}

std::optional<int> downloadPercent(qint64 downloaded, std::optional<qint64> total) {
    if (!total || *total <= 0)
        return std::nullopt;
    if (downloaded >= *total)
        return 100;
    if (downloaded <= 0)
        return 0;
    // round(d / t * 100) with halves up: floor((200 d + t) / (2 t)), exact in whole numbers
    // for any download of realistic size.
    const qint64 t = *total;
    // The bound keeps 200 d + t within qint64. For 1 of 8 bytes, 208 / 16 gives 13 (12.5 rounded
    // up); 996 of 1000 already gives 100.
    if (downloaded <= std::numeric_limits<qint64>::max() / 200 - t)
        return int((200 * downloaded + t) / (2 * t));
    return int(std::floor(static_cast<long double>(downloaded) * 100 / t + 0.5L));
}

} // namespace mondrivak

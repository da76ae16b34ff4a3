/*
 * Runs a system folder watch on a thread of its own and hands the changed paths back to the
 * creating thread in debounced batches. Calls toward the watch are queued to Home, and reports
 * come back as queued calls to onReport(), so the pending lists and the timer are touched on the
 * caller's side alone. Neither side waits for the other.
 */
#include "sync/folder_watcher.h"

#include "foundation/async.h"
#include "foundation/paths.h"
#include "platform/folder_watch.h"

#include <QDir>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <utility>

namespace mondrivak {

// Lives on the watcher's thread with the system's watch, which goes with it there.
class FolderWatcher::Home : public QObject {
public:
    std::unique_ptr<platform::SystemFolderWatch> watch;
};

FolderWatcher::FolderWatcher(const QString& folder, Clock& clock, qint64 debounceMs,
                             Handler handler)
    : m_clock(clock)
    , m_debounceMs(debounceMs)
    , m_handler(std::move(handler))
    , m_thread(new QThread)
    , m_home(new Home)
    , m_self(std::make_shared<FolderWatcher*>(this)) {
    // A thread that a hung disk holds for good is never waited for: it goes when it ends.
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->setObjectName(QStringLiteral("FolderWatcher"));
    // Moved before the thread starts; calls queued until then run in order once its event loop is
    // up.
    m_home->moveToThread(m_thread);
    m_thread->start();

    QObject* const caller = detail::threadContext();
    auto report = [self = std::weak_ptr<FolderWatcher*>(m_self),
                   caller](platform::FolderWatchReport report) {
        auto receive = [self, report = std::move(report)] {
            // The weak pointer is tested on the caller's thread, where the destructor clears
            // m_self, so a report still queued after destruction is dropped.
            if (const auto watcher = self.lock())
                (*watcher)->onReport(report.changed, report.watchedCount);
        };
        QMetaObject::invokeMethod(caller, std::move(receive), Qt::QueuedConnection);
    };
    const QString path = QDir::cleanPath(folder);
    // Two levels up: "/g/WTF//Account/" is cleaned to "/g/WTF/Account", which gives "/g".
    const QString top = parentPath(parentPath(path));
    auto start = [path, top, report = std::move(report), home = m_home] {
        home->watch = platform::makeSystemFolderWatch(path, top, report);
        home->watch->start();
    };
    QMetaObject::invokeMethod(m_home, std::move(start), Qt::QueuedConnection);
}

FolderWatcher::~FolderWatcher() {
    if (m_cancelDelivery)
        m_cancelDelivery();
    m_self.reset();
    // The watch goes on its own thread, which then ends.
    auto stop = [home = m_home] {
        home->deleteLater();
        QThread::currentThread()->quit();
    };
    // Queued behind earlier calls to Home, so a check() already asked for still finds it alive.
    QMetaObject::invokeMethod(m_home, std::move(stop), Qt::QueuedConnection);
}

void FolderWatcher::check() {
    auto check = [home = m_home] {
        if (home->watch)
            home->watch->check();
    };
    QMetaObject::invokeMethod(m_home, std::move(check), Qt::QueuedConnection);
}

// `work` runs on the watcher's thread, not the caller's, and holds up the watch's other queued
// calls while it runs.
void FolderWatcher::runBetweenReads(std::function<void()> work) {
    QMetaObject::invokeMethod(m_home, std::move(work), Qt::QueuedConnection);
}

void FolderWatcher::onReport(const QStringList& changed, qsizetype watchedCount) {
    // An empty report still counts as a sign that the watch is up, but leaves the timer alone.
    m_ready = true;
    m_watchedCount = watchedCount;
    if (changed.isEmpty())
        return;
    for (const QString& path : changed) {
        if (!m_pendingSet.contains(path)) {
            m_pendingSet.insert(path);
            m_pending << path;
        }
    }
    // Each further change restarts the wait: with a debounce of 2000 ms, reports at 0 and 1500 are
    // delivered together at 3500, each path once, in the order first seen.
    if (m_cancelDelivery)
        m_cancelDelivery();
    m_cancelDelivery = m_clock.setTimer([this] { deliver(); }, m_debounceMs);
}

void FolderWatcher::deliver() {
    m_cancelDelivery = nullptr;
    // The batch is taken out before the handler runs, so later changes start a new one.
    const QStringList paths = std::move(m_pending);
    m_pending.clear();
    m_pendingSet.clear();
    if (!paths.isEmpty())
        m_handler(paths);
}

} // namespace mondrivak

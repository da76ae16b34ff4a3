#pragma once

#include "foundation/async.h"
#include "foundation/clock.h"
#include "foundation/file_scope.h"
#include "platform/start_with_system.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace mondrivak {

// The candidate game roots: the registry's, then the player's own, each taken to its root,
// without repeats (a root keeps its first place and its last spelling).
QStringList rootCandidates(const QStringList& registryRoots, const QStringList& manualRoots);

// How long a round waits for the registry scan, and for each folder's game-root test.
inline constexpr qint64 rootAnswerMs = 5000;

// The game roots that a round may use: the candidates of the registry's scan and the player's
// own, each granted to the file scope when it is a game root; those refused are left out. The
// scan reads a registry file per Wine prefix and each test lists a folder, any of which may lie
// on a network mount that stops answering: each runs off the event loop on BoundedCalls' threads
// and is waited for at most rootAnswerMs. A folder that does not answer in time is left out of
// that round; a scan that does not gives way to the last scan that answered.
class RootResolver {
public:
    RootResolver(Clock& clock, std::shared_ptr<FileScope> scope, std::function<QStringList()> scan,
                 std::function<bool(const QString& folder)> isRoot);

    QCoro::Task<QStringList> resolve(QStringList manualRoots);

private:
    std::shared_ptr<FileScope> m_scope;
    std::function<QStringList()> m_scan;
    std::function<bool(const QString&)> m_isRoot;
    BoundedCalls<QStringList> m_scans;
    BoundedCalls<bool> m_tests;
    QStringList m_lastScan;
};

// The start-with-the-system entry.
class AutostartPort {
public:
    virtual ~AutostartPort() = default;
    virtual QCoro::Task<bool> isEnabled() = 0;
    // Creates or renews the entry with the launch arguments the shell registered.
    virtual QCoro::Task<> enable() = 0;
};

// The start with the system, asked on a worker thread: the system may be slow to answer.
class StartWithSystemService final : public AutostartPort {
public:
    explicit StartWithSystemService(platform::StartWithSystem entry);

    QCoro::Task<bool> isEnabled() override;
    // Creates or renews the entry.
    QCoro::Task<> enable() override;
    QCoro::Task<> disable();

private:
    std::shared_ptr<const platform::StartWithSystem> m_entry;
};

enum class AutostartResult { Untouched, Refreshed, Enabled };

// Enables the start with the system at the first start (`appliedBefore` false) and afterwards
// only renews an entry that still exists, so that the player's choice lasts. Never fails.
QCoro::Task<AutostartResult> applyAutostart(AutostartPort& entry, bool appliedBefore);

} // namespace mondrivak

#pragma once

#include "foundation/file_scope.h"
#include "platform/start_with_system.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace mondrivak {

// The game roots that a round may use: the registry's candidates, then the player's own, each
// taken to its root, without repeats (a root keeps its first place and its last spelling), each
// granted to the file scope when it is a game root; those refused are left out.
QStringList resolveRoots(FileScope& scope, const QStringList& registryRoots,
                         const QStringList& manualRoots);
// resolveRoots over the candidates that `scan` gives (the registry's), all of it on a worker
// thread: the scan reads a registry file per Wine prefix and the game-root test lists folders,
// and a slow disk must not hold up the event loop.
QCoro::Task<QStringList> resolveRootsOnWorker(std::shared_ptr<FileScope> scope,
                                              std::function<QStringList()> scan,
                                              QStringList manualRoots);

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

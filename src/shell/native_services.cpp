#include "shell/native_services.h"

#include "foundation/async.h"
#include "foundation/paths.h"
#include "shell/native_commands.h"

namespace mondrivak {

QStringList resolveRoots(FileScope& scope, const QStringList& registryRoots,
                         const QStringList& manualRoots) {
    QStringList candidates;
    for (const QString& root : registryRoots)
        candidates.append(rootOf(root));
    for (const QString& root : manualRoots)
        candidates.append(rootOf(root));

    QStringList keys;
    QStringList spelled;
    for (const QString& candidate : candidates) {
        const QString key = pathKey(candidate);
        const qsizetype at = keys.indexOf(key);
        if (at < 0) {
            keys.append(key);
            spelled.append(candidate);
        } else {
            spelled[at] = candidate;
        }
    }

    QStringList accepted;
    for (const QString& candidate : spelled) {
        if (allow_wow_root(scope, candidate))
            accepted.append(normalizePath(candidate));
    }
    return accepted;
}

QCoro::Task<QStringList> resolveRootsOnWorker(std::shared_ptr<FileScope> scope,
                                              std::function<QStringList()> scan,
                                              QStringList manualRoots) {
    auto resolve = [scope = std::move(scope), scan = std::move(scan),
                    manualRoots = std::move(manualRoots)] {
        return resolveRoots(*scope, scan(), manualRoots);
    };
    co_return co_await onWorker(std::move(resolve));
}

StartWithSystemService::StartWithSystemService(platform::StartWithSystem entry)
    : m_entry(std::make_shared<const platform::StartWithSystem>(std::move(entry))) {}

QCoro::Task<bool> StartWithSystemService::isEnabled() {
    auto query = [entry = m_entry] { return entry->isEnabled(); };
    const bool enabled = co_await onWorker(std::move(query));
    co_return enabled;
}

QCoro::Task<> StartWithSystemService::enable() {
    auto enable = [entry = m_entry] { entry->enable(); };
    co_await onWorker(std::move(enable));
}

QCoro::Task<> StartWithSystemService::disable() {
    auto disable = [entry = m_entry] { entry->disable(); };
    co_await onWorker(std::move(disable));
}

QCoro::Task<AutostartResult> applyAutostart(AutostartPort& entry, bool appliedBefore) {
    if (appliedBefore) {
        bool present = false;
        try {
            present = co_await entry.isEnabled();
        } catch (...) {
            present = false;
        }
        if (!present)
            co_return AutostartResult::Untouched;
        try {
            co_await entry.enable();
        } catch (...) {
        }
        co_return AutostartResult::Refreshed;
    }
    try {
        co_await entry.enable();
    } catch (...) {
    }
    co_return AutostartResult::Enabled;
}

} // namespace mondrivak

/*
 * Works out which game roots a round may use and manages the start-with-the-system entry, with
 * slow system calls kept off the event loop. RootResolver::resolve merges the latest scan that
 * answered with the manual roots, tests the candidates side by side and grants those that pass.
 * applyAutostart decides from `appliedBefore` whether to create the entry or merely renew it.
 */
#include "shell/native_services.h"

#include "foundation/async.h"
#include "foundation/paths.h"

namespace mondrivak {

QStringList rootCandidates(const QStringList& registryRoots, const QStringList& manualRoots) {
    QStringList keys;
    QStringList spelled;
    for (const QString& root : registryRoots + manualRoots) {
        const QString candidate = rootOf(root);
        const QString key = pathKey(candidate);
        const qsizetype at = keys.indexOf(key);
        if (at < 0) {
            keys.append(key);
            spelled.append(candidate);
        } else {
            spelled[at] = candidate;
        }
    }
    return spelled;
}

RootResolver::RootResolver(Clock& clock, std::shared_ptr<FileScope> scope,
                           std::function<QStringList()> scan,
                           std::function<bool(const QString& folder)> isRoot)
    : m_scope(std::move(scope))
    , m_scan(std::move(scan))
    , m_isRoot(std::move(isRoot))
    , m_scans(clock, rootAnswerMs)
    , m_tests(clock, rootAnswerMs) {}

QCoro::Task<QStringList> RootResolver::resolve(QStringList manualRoots) {
    const QString scanKey = QStringLiteral("registry");
    const std::optional<QStringList> scanned = co_await m_scans.call(scanKey, m_scan);
    // The stored scan starts empty, so until one has answered in time the manual roots are the
    // sole candidates.
    if (scanned)
        m_lastScan = *scanned;
    const QStringList candidates = rootCandidates(m_lastScan, manualRoots);
    // All at once, so that however many folders hang the round waits for them once.
    std::vector<QCoro::Task<std::optional<bool>>> tests;
    for (const QString& candidate : candidates) {
        // Captured by value, because a test that ran out of time may still be running after this
        // round has ended.
        auto test = [isRoot = m_isRoot, candidate] { return isRoot(candidate); };
        tests.push_back(m_tests.call(pathKey(candidate), std::move(test)));
    }
    QStringList accepted;
    for (std::size_t i = 0; i < tests.size(); ++i) {
        // Three hanging folders cost about 5000 ms together, not 15000. Awaiting in candidate
        // order keeps the result's order whichever test ends first.
        const std::optional<bool> isRoot = co_await tests[i];
        const QString& candidate = candidates[qsizetype(i)];
        // No answer in time counts as no. The grant is made here rather than in the test, so a
        // late yes grants nothing.
        if (isRoot.value_or(false) && m_scope->grant(candidate))
            accepted.append(normalizePath(candidate));
    }
    co_return accepted;
}

StartWithSystemService::StartWithSystemService(platform::StartWithSystem entry)
    : m_entry(std::make_shared<const platform::StartWithSystem>(std::move(entry))) {}

QCoro::Task<bool> StartWithSystemService::isEnabled() {
    // The worker holds its own share of the entry, which stays alive even if this service goes
    // first.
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
            // A failed query counts as an absent entry, so one the player removed is not created
            // again on a guess.
            present = false;
        }
        if (!present)
            co_return AutostartResult::Untouched;
        try {
            co_await entry.enable();
        } catch (...) {
        }
        // Refreshed tells that a renewal was tried; an exception from enable() is swallowed and
        // gives the same result.
        co_return AutostartResult::Refreshed;
    }
    try {
        co_await entry.enable();
    } catch (...) {
    }
    co_return AutostartResult::Enabled;
}

} // namespace mondrivak

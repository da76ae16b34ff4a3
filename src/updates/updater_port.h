#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace mondrivak {

// The time limit that an install gives to the download, check and start of an update.
inline constexpr qint64 updateInstallTimeoutMs = 900000;
// The time limit of one check for an update.
inline constexpr qint64 updateCheckTimeoutMs = 30000;

// An offered update, as the port's check returned it.
struct PendingUpdate {
    // Bytes downloaded so far, and the total once the server has announced one.
    using Progress = std::function<void(qint64 downloaded, std::optional<qint64> total)>;

    QString version;
    std::optional<QString> body;
    // Downloads, verifies and installs the update within the time limit (milliseconds),
    // reporting progress as the download advances; fails with an Error. Where the install
    // hands the program over to an installer, it does not return.
    std::function<QCoro::Task<>(Progress progress, qint64 timeoutMs)> install;
};

// What the update controller needs of the updater service.
class UpdaterPort {
public:
    virtual ~UpdaterPort() = default;
    // The offered update, or none; fails with an Error when the check cannot be made.
    virtual QCoro::Task<std::optional<PendingUpdate>> check() = 0;
};

// Holds synchronisation around an install.
class SyncPauser {
public:
    virtual ~SyncPauser() = default;
    // Completes once no round runs (at once when none does); from the call on no round starts.
    // Never fails.
    virtual QCoro::Task<> pauseSync() = 0;
    // Ends the pause and carries out a trigger that came meanwhile.
    virtual void resumeSync() = 0;
};

// A SyncPauser over two plain operations, such as the sync controller's own.
std::unique_ptr<SyncPauser> makeSyncPauser(std::function<QCoro::Task<>()> pauseSync,
                                           std::function<void()> resumeSync);

} // namespace mondrivak

#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace mondrivak::platform {

// What a system watch hands on: the paths that changed since its last report, and how much it
// holds of the system for the watch.
struct FolderWatchReport {
    QStringList changed;
    qsizetype watchedCount = 0;
};

// The system's own watch of a folder path and everything below it. It is made, used and
// destroyed on one thread, the folder watcher's, whose event loop carries the system's
// notifications; the caller's thread never waits on it.
class SystemFolderWatch {
public:
    virtual ~SystemFolderWatch() = default;
    // Sets up the watch and reports once, whether anything changed or not.
    virtual void start() = 0;
    // Makes sure that what is watched is what is now at the path, and renews what is not,
    // reporting the files found in a folder taken up anew. Some changes raise no notice that
    // reaches the watch (a drive mounted again, or over a watched folder): the folder watcher's
    // keeper calls this after every round.
    virtual void check() = 0;
};

// The watch of `path` for this system, reporting through `report` on the calling thread. `top`
// is a folder above `path`, the highest on the way to it that the watch may hold anything on;
// outside it, it may also hold where the path or a link below it leads, and the folder that holds
// (or would hold) that.
std::unique_ptr<SystemFolderWatch>
makeSystemFolderWatch(QString path, QString top, std::function<void(FolderWatchReport)> report);

} // namespace mondrivak::platform

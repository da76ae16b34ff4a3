#pragma once

#include "foundation/clock.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace mondrivak {

// Watches a folder and everything below it, and reports the paths that changed once no change
// has come for the debounce time. Folders created later are watched as they appear. Paths use
// "/".
class FolderWatcher {
public:
    using Handler = std::function<void(const QStringList& paths)>;

    FolderWatcher(const QString& folder, Clock& clock, qint64 debounceMs, Handler handler);
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;
    ~FolderWatcher();

    // Changes noted and not yet reported.
    qsizetype pendingCount() const { return m_pending.size(); }
    qsizetype watchedCount() const;

private:
    void addTree(const QString& folder, bool reportFiles);
    void onDirectoryChanged(const QString& path);
    void onFileChanged(const QString& path);
    void note(const QString& path);
    void deliver();

    QFileSystemWatcher m_watcher;
    Clock& m_clock;
    qint64 m_debounceMs;
    Handler m_handler;
    // The entries last seen in each watched folder, to tell what a folder change was.
    QHash<QString, QSet<QString>> m_entries;
    QStringList m_pending;
    QSet<QString> m_pendingSet;
    Clock::Cancel m_cancelDelivery;
};

// The debounce of the game folder watchers.
inline constexpr qint64 folderWatchDebounceMs = 3000;

} // namespace mondrivak

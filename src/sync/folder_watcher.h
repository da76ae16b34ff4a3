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
// "/" and name what changed as it is reached from the watched folder.
//
// Links to folders (and junctions on Windows) are followed, since players keep their account or
// saved-variables folders elsewhere and link them into the game; each real folder is watched
// once, so a loop of links ends where it began. Links to files are not followed: the game
// replaces its files rather than writing through them.
class FolderWatcher {
public:
    using Handler = std::function<void(const QStringList& paths)>;

    // Throws Error when the folder cannot be watched, so that the caller tries again later.
    FolderWatcher(const QString& folder, Clock& clock, qint64 debounceMs, Handler handler);
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;
    ~FolderWatcher();

    // Changes noted and not yet reported.
    qsizetype pendingCount() const { return m_pending.size(); }
    qsizetype watchedCount() const;

private:
    struct Folder {
        // Where the folder really is, links resolved.
        QString real;
        // The entries last seen in it, to tell what a change of the folder was.
        QSet<QString> names;
    };

    struct Link {
        QString path;
        QString real;
    };

    bool watchTree(const QString& folder, const QString& real, bool reportFiles);
    bool addTree(const QString& folder, const QString& real, bool reportFiles, QList<Link>& links);
    void followLinks(QList<Link>& links, bool reportFiles);
    void dropTree(const QString& folder);
    void onDirectoryChanged(const QString& path);
    void onFileChanged(const QString& path);
    void note(const QString& path);
    void deliver();

    QFileSystemWatcher m_watcher;
    Clock& m_clock;
    qint64 m_debounceMs;
    Handler m_handler;
    // The watched folders by the path they are reached by.
    QHash<QString, Folder> m_folders;
    // The real folders among them.
    QSet<QString> m_realFolders;
    QStringList m_pending;
    QSet<QString> m_pendingSet;
    Clock::Cancel m_cancelDelivery;
};

// The debounce of the game folder watchers.
inline constexpr qint64 folderWatchDebounceMs = 3000;

} // namespace mondrivak

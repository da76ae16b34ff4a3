#pragma once

#include "foundation/clock.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QThread;

namespace mondrivak {

// Watches a folder path and everything below it, and reports the paths that changed once no
// change has come for the debounce time. Folders created later are watched as they appear. Paths
// use "/" and name what changed as it is reached from the watched folder.
//
// The watch keeps to the path, not to the folder that was there: players reset the game's
// settings by renaming `WTF` or `WTF/Account` away and letting the game make it anew. When the
// folder at the path, one above it or one below it is moved, removed, replaced or unmounted, the
// watch lets go of it and takes up whatever folder is at its path once one is there, reporting the
// files it finds in it (the game may have written them before the watch began). A folder made
// anew may take the identity of the one just removed: a watch that the system let go of is gone
// all the same.
//
// Links to folders (and junctions on Windows) are followed, since players keep their account or
// saved-variables folders elsewhere and link them into the game; each real folder is watched
// once, so a loop of links ends where it began; a link that leads nowhere for a while stays
// followed, and the folder it leads to is taken up once it is there again (on Windows, but for
// the accounts folder behind a junction, from the next check). Links to files are not followed:
// the game replaces its files rather than writing through them.
//
// The system's watch (platform/folder_watch.h) is held from the folder two levels above the path
// (the installation's folder, for `<installation>/WTF/Account`) and nothing above it, apart from
// where links lead. Some changes raise no notice at all (a drive mounted again): check() looks
// again. Listing folders and resolving links may wait on a slow or hung disk, so all of it runs
// on a thread of the watcher's own; the caller's thread only debounces and reports.
class FolderWatcher {
public:
    using Handler = std::function<void(const QStringList& paths)>;

    FolderWatcher(const QString& folder, Clock& clock, qint64 debounceMs, Handler handler);
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;
    ~FolderWatcher();

    // The first watch has been set up, or found no folder at the path yet.
    bool isReady() const { return m_ready; }
    // Changes noted and not yet reported, in the order they came.
    const QStringList& pending() const { return m_pending; }
    // What the system holds for the watch, as last reported: on Linux the folders and files
    // watched, on Windows the folders held open.
    qsizetype watchedCount() const { return m_watchedCount; }

    // Makes sure, on the watcher's thread, that the folders watched are those now at their paths
    // and, as far as the system has said, still watched by it, and renews the watch where they are
    // not, reporting the files found in a folder taken up anew. Does not wait.
    void check();

    // Runs `work` on the watcher's thread between two of its reads of the system's notifications:
    // a test holds the thread with it while it changes the folders.
    void runBetweenReads(std::function<void()> work);

private:
    class Home;

    void onReport(const QStringList& changed, qsizetype watchedCount);
    void deliver();

    Clock& m_clock;
    qint64 m_debounceMs;
    Handler m_handler;
    QThread* m_thread;
    // Lives on m_thread; the calls that reach the system's watch are made on it.
    Home* m_home;
    // Reports that come after the watcher has gone find this empty.
    std::shared_ptr<FolderWatcher*> m_self;
    bool m_ready = false;
    qsizetype m_watchedCount = 0;
    QStringList m_pending;
    QSet<QString> m_pendingSet;
    Clock::Cancel m_cancelDelivery;
};

// The debounce of the game folder watchers.
inline constexpr qint64 folderWatchDebounceMs = 3000;

} // namespace mondrivak

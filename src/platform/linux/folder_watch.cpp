#include "platform/folder_watch.h"

#include "foundation/native_file_system.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QSet>
#include <algorithm>
#include <utility>

namespace mondrivak::platform {

namespace {

// The folders, files and links in a folder. A link that leads nowhere for now is listed only with
// the system's entries, whose pipes, sockets and devices the game never writes.
QFileInfoList entriesOf(const QString& folder) {
    QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                       QDir::Hidden | QDir::System);
    entries.removeIf([](const QFileInfo& entry) {
        return !entry.isSymLink() && !entry.isDir() && !entry.isFile();
    });
    return entries;
}

// A link that leads to a folder, or nowhere for now: a folder may be made where it leads.
bool isFolderLink(const QFileInfo& info) {
    return info.isSymLink() && (info.isDir() || !info.exists());
}

// Where the folder at the path really is; empty when no folder is there.
QString folderAt(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

// The folder that holds an absolute path.
QString parentOf(const QString& path) {
    return QFileInfo(path).path();
}

// The folders from `top` (the file system's root when empty) down to the one that holds the
// path; none when `top` is not above it.
QStringList wayDown(const QString& path, const QString& top) {
    const QString highest = top.isEmpty() ? QStringLiteral("/") : top;
    QStringList way;
    for (QString at = path;;) {
        const QString parent = parentOf(at);
        if (parent == at)
            return {};
        way.prepend(parent);
        if (parent == highest)
            return way;
        at = parent;
    }
}

} // namespace

// The watch on inotify, through Qt's watcher: the folders and files at and below the path, and
// guards, folders watched only for their entries: those on the way from the top to the path, and
// the folder that holds where each followed link leads. A change of a guard's entries may mean
// that the folder at the path, or where a link leads, is another one now.
//
// Qt lets go of a path when inotify reports what it watched there deleted or unmounted (a file
// also when moved); a folder moved away keeps its watch under its old path. So a watch stands for
// what is at its path while the system holds it and the folder there is still the same one by its
// identity. Either alone misleads: a folder removed and made anew often gets the old one's number,
// and a folder moved away is still watched. What the system holds is read off Qt's list, which
// keeps a watch that the system let go of under a notice lost when its queue overflowed (Qt does
// not pass the overflow on as such): only another identity shows that one, at the next check() or
// at a notice from the folder above, and a folder made anew there with the old one's number stays
// unwatched until the watch is made anew.
class InotifyFolderWatch final : public SystemFolderWatch {
public:
    InotifyFolderWatch(QString root, const QString& top,
                       std::function<void(FolderWatchReport)> report)
        : m_root(std::move(root))
        , m_way(wayDown(m_root, top))
        , m_report(std::move(report)) {
        QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_watcher,
                         [this](const QString& path) { onDirectoryChanged(path); });
        QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_watcher,
                         [this](const QString& path) { onFileChanged(path); });
    }

    void start() override {
        renew();
        m_started = true;
        report(true);
    }

    void check() override;

private:
    struct Folder {
        // Where the folder really is, links resolved.
        QString real;
        // What was at the path when its watch began.
        FileIdentity identity;
        // The entries last seen in it, to tell what a change of the folder was.
        QSet<QString> names;
    };

    struct Guard {
        QString real;
        FileIdentity identity;
    };

    struct Link {
        QString path;
        QString real;
    };

    QSet<QString> heldFolders() const;
    bool stands(const QString& path, const FileIdentity& identity, const QSet<QString>& held) const;
    void renew();
    void retake(const QString& folder);
    bool addTree(const QString& folder, const QString& real, bool reportFiles, QList<Link>& links);
    void followLinks(QList<Link>& links, bool reportFiles);
    void dropTree(const QString& folder);
    QString leadsInto(const QString& link) const;
    void renewGuards(const QSet<QString>& held);
    void releaseGuard(const QString& real);
    void onDirectoryChanged(const QString& path);
    void update(const QString& folder);
    void onFileChanged(const QString& path);
    void note(const QString& path);
    void report(bool always = false);

    QFileSystemWatcher m_watcher;
    const QString m_root;
    const QStringList m_way;
    std::function<void(FolderWatchReport)> m_report;
    bool m_started = false;
    // The watched folders by the path they are reached by.
    QHash<QString, Folder> m_folders;
    // The real folders among them.
    QSet<QString> m_realFolders;
    // The links to folders met below the path, followed or not: one may lead nowhere for now, or
    // to a folder watched already.
    QSet<QString> m_links;
    // The guards watched, by path; none is a folder that the tree watches already.
    QHash<QString, Guard> m_guards;
    QStringList m_changed;
    QSet<QString> m_changedSet;
};

QSet<QString> InotifyFolderWatch::heldFolders() const {
    const QStringList held = m_watcher.directories();
    return QSet<QString>(held.begin(), held.end());
}

bool InotifyFolderWatch::stands(const QString& path, const FileIdentity& identity,
                                const QSet<QString>& held) const {
    return held.contains(path) && fileIdentity(path) == identity;
}

// What is at a path may change without a notice that reaches the watch: a drive mounted over a
// watched folder, or mounted again where it was, raises none. So every folder is asked again.
void InotifyFolderWatch::check() {
    const QSet<QString> held = heldFolders();
    QStringList folders = m_folders.keys();
    // A folder before those below it, which go with it.
    folders.sort();
    for (const QString& folder : folders) {
        const auto it = m_folders.constFind(folder);
        if (it != m_folders.cend() && !stands(folder, it->identity, held))
            retake(folder);
    }
    renew();
    report();
}

// Lets go of each guard, and of the folder at the path and each followed link, that no longer
// stands for what is at its path (moved, removed, replaced or unmounted, or a link leads elsewhere
// now), together with everything below it; then watches what is there now. A folder taken up
// after the start is new: its files are reported.
void InotifyFolderWatch::renew() {
    const QSet<QString> held = heldFolders();
    QStringList anchors = m_links.values();
    anchors.append(m_root);
    anchors.sort();
    for (const QString& anchor : anchors) {
        const auto it = m_folders.constFind(anchor);
        if (it == m_folders.cend() || stands(anchor, it->identity, held))
            continue;
        note(anchor);
        dropTree(anchor);
    }

    QList<Link> links;
    if (!m_folders.contains(m_root)) {
        links.append(Link{m_root, folderAt(m_root)});
        followLinks(links, m_started);
        if (m_started && m_folders.contains(m_root))
            note(m_root);
    }
    for (const QString& link : std::as_const(m_links)) {
        if (!m_folders.contains(link))
            links.append(Link{link, folderAt(link)});
    }
    followLinks(links, m_started);
    renewGuards(held);
}

// A folder below the path, or the folder at it, whose watch no longer stands: the folder at its
// path now is taken up in its place.
void InotifyFolderWatch::retake(const QString& folder) {
    note(folder);
    dropTree(folder);
    // renew() takes up the path and the links.
    if (folder != m_root && !m_links.contains(folder))
        update(parentOf(folder));
}

// Links are followed once every folder reached without one is watched, so that such a folder
// keeps the name the game knows it by even where a link leads to it as well.
void InotifyFolderWatch::followLinks(QList<Link>& links, bool reportFiles) {
    while (!links.isEmpty()) {
        const Link link = links.takeFirst();
        addTree(link.path, link.real, reportFiles, links);
    }
}

bool InotifyFolderWatch::addTree(const QString& folder, const QString& real, bool reportFiles,
                                 QList<Link>& links) {
    if (real.isEmpty() || m_folders.contains(folder) || m_realFolders.contains(real))
        return false;
    // Taken before the watch begins, so that a folder made at the path in between is told apart.
    const auto identity = fileIdentity(folder);
    if (!identity)
        return false;
    releaseGuard(real);
    if (!m_watcher.addPath(folder))
        return false;
    m_realFolders.insert(real);
    m_folders.insert(folder, Folder{real, *identity, {}});
    QSet<QString> names;
    for (const QFileInfo& child : entriesOf(folder)) {
        const QString name = child.fileName();
        names.insert(name);
        const QString path = folder + u'/' + name;
        if (isFolderLink(child)) {
            m_links.insert(path);
            links.append(Link{path, child.canonicalFilePath()});
            continue;
        }
        if (child.isDir()) {
            addTree(path, real + u'/' + name, reportFiles, links);
            continue;
        }
        if (child.isSymLink())
            continue;
        m_watcher.addPath(path);
        // Files that appeared with a new folder may have been written before its watch began.
        if (reportFiles)
            note(path);
    }
    m_folders[folder].names = std::move(names);
    return true;
}

void InotifyFolderWatch::dropTree(const QString& folder) {
    const QString prefix = folder + u'/';
    const auto under = [&](const QString& path) {
        return path == folder || path.startsWith(prefix);
    };
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        if (!under(it.key())) {
            ++it;
            continue;
        }
        m_realFolders.remove(it->real);
        it = m_folders.erase(it);
    }
    // A link at the folder's own path is still there; those below went with it.
    m_links.removeIf([&](const QString& link) { return link.startsWith(prefix); });
    // A watch reached through a link outlives the link, as what it led to is still there.
    QStringList watched;
    for (const QString& path : m_watcher.directories() + m_watcher.files()) {
        if (under(path) && !m_guards.contains(path))
            watched << path;
    }
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
}

// The folder that holds where a link (or the path) leads; empty when it is no link and not
// watched.
QString InotifyFolderWatch::leadsInto(const QString& link) const {
    if (const auto it = m_folders.constFind(link); it != m_folders.cend())
        return parentOf(it->real);
    const QFileInfo info(link);
    if (!info.isSymLink())
        return {};
    const QString real = info.canonicalFilePath();
    const QString target = real.isEmpty() ? info.symLinkTarget() : real;
    return target.isEmpty() ? QString() : parentOf(target);
}

// Lets go of the guards that no longer stand or are no longer needed, and watches those needed
// that no watch covers yet.
void InotifyFolderWatch::renewGuards(const QSet<QString>& held) {
    QStringList wanted = m_way;
    wanted << leadsInto(m_root);
    for (const QString& link : std::as_const(m_links))
        wanted << leadsInto(link);
    for (auto it = m_guards.begin(); it != m_guards.end();) {
        if (wanted.contains(it.key()) && stands(it.key(), it->identity, held)) {
            ++it;
            continue;
        }
        m_watcher.removePath(it.key());
        it = m_guards.erase(it);
    }
    for (const QString& path : std::as_const(wanted)) {
        const QString real = path.isEmpty() ? QString() : folderAt(path);
        if (real.isEmpty() || m_guards.contains(path) || m_realFolders.contains(real))
            continue;
        const bool covered = std::any_of(m_guards.cbegin(), m_guards.cend(),
                                         [&](const Guard& guard) { return guard.real == real; });
        const auto identity = fileIdentity(path);
        if (!covered && identity && m_watcher.addPath(path))
            m_guards.insert(path, Guard{real, *identity});
    }
}

// The tree takes over a folder that a guard watches, so that the system holds one watch on it.
void InotifyFolderWatch::releaseGuard(const QString& real) {
    for (auto it = m_guards.begin(); it != m_guards.end(); ++it) {
        if (it->real == real) {
            m_watcher.removePath(it.key());
            m_guards.erase(it);
            return;
        }
    }
}

void InotifyFolderWatch::onDirectoryChanged(const QString& path) {
    if (m_folders.contains(path)) {
        note(path);
        // Let go of by the system: the folder was removed or unmounted, whatever is there now.
        if (m_watcher.directories().contains(path))
            update(path);
        else
            retake(path);
    }
    renew();
    report();
}

// Brings one watched folder's watches in line with its entries now.
void InotifyFolderWatch::update(const QString& folder) {
    const auto found = m_folders.constFind(folder);
    if (found == m_folders.cend())
        return;
    const QString real = found->real;
    const QSet<QString> before = found->names;
    const QFileInfoList children = entriesOf(folder);
    QSet<QString> now;
    for (const QFileInfo& child : children)
        now.insert(child.fileName());
    // What is gone first: a link that is gone may free a folder that another link leads to.
    for (const QString& name : before) {
        if (now.contains(name))
            continue;
        const QString gone = folder + u'/' + name;
        note(gone);
        dropTree(gone);
        m_links.remove(gone);
    }

    const QSet<QString> held = heldFolders();
    const QStringList watchedList = m_watcher.files();
    const QSet<QString> watchedFiles(watchedList.begin(), watchedList.end());
    QList<Link> links;
    for (const QFileInfo& child : children) {
        const QString name = child.fileName();
        const QString childPath = folder + u'/' + name;
        const auto known = m_folders.constFind(childPath);
        if (isFolderLink(child))
            m_links.insert(childPath);
        else
            m_links.remove(childPath);
        if (child.isDir()) {
            const QString childReal =
                child.isSymLink() ? child.canonicalFilePath() : real + u'/' + name;
            // A link may lead elsewhere now, or a folder have taken another's name: the one
            // there is new, as when its removal is heard of first.
            if (known != m_folders.cend() &&
                (known->real != childReal || !stands(childPath, known->identity, held))) {
                note(childPath);
                dropTree(childPath);
            }
            if (child.isSymLink())
                links.append(Link{childPath, childReal});
            else
                addTree(childPath, childReal, true, links);
            continue;
        }
        if (known != m_folders.cend())
            dropTree(childPath);
        if (child.isSymLink())
            continue;
        // A file replaced by a rename drops its watch: put it back and report it.
        if (!before.contains(name) || !watchedFiles.contains(childPath)) {
            m_watcher.addPath(childPath);
            note(childPath);
        }
    }
    followLinks(links, true);
    if (auto it = m_folders.find(folder); it != m_folders.end())
        it->names = now;
}

void InotifyFolderWatch::onFileChanged(const QString& path) {
    note(path);
    // Written by replacement the file is new to the watcher; keep following it.
    if (QFileInfo::exists(path) && !m_watcher.files().contains(path))
        m_watcher.addPath(path);
    report();
}

void InotifyFolderWatch::note(const QString& path) {
    if (!m_changedSet.contains(path)) {
        m_changedSet.insert(path);
        m_changed << path;
    }
}

// Sends what was noted, if anything, with the count of watches at and below the path: every
// change of the watches notes what changed.
void InotifyFolderWatch::report(bool always) {
    if (!always && m_changed.isEmpty())
        return;
    const qsizetype count =
        m_watcher.directories().size() + m_watcher.files().size() - m_guards.size();
    m_changedSet.clear();
    m_report(FolderWatchReport{std::exchange(m_changed, {}), count});
}

std::unique_ptr<SystemFolderWatch>
makeSystemFolderWatch(QString path, QString top, std::function<void(FolderWatchReport)> report) {
    return std::make_unique<InotifyFolderWatch>(std::move(path), top, std::move(report));
}

} // namespace mondrivak::platform

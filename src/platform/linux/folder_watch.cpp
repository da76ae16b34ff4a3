#include "platform/folder_watch.h"

#include "foundation/native_file_system.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QSet>
#include <optional>
#include <utility>

namespace mondrivak::platform {

namespace {

QString slashes(QString path) {
    return path.replace(u'\\', u'/');
}

QFileInfoList entriesOf(const QString& folder) {
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A Windows shortcut is a file of its own, which the system does not follow.
bool isFolder(const QFileInfo& info) {
    return info.isDir() && !info.isShortcut();
}

// Qt tells a Windows junction apart from a symbolic link.
bool isLink(const QFileInfo& info) {
    return info.isSymLink() || info.isJunction();
}

// Where a folder really is. The canonical path resolves symbolic links but not a junction.
QString realFolder(const QFileInfo& info) {
    return (info.isJunction() ? QFileInfo(info.junctionTarget()) : info).canonicalFilePath();
}

// Where the folder at the path really is; empty when no folder is there.
QString folderAt(const QString& path) {
    const QFileInfo info(path);
    return isFolder(info) ? realFolder(info) : QString();
}

// The folders on the way to the path, from the top down.
QStringList ancestorsOf(const QString& path) {
    QStringList ancestors;
    for (QString at = path;;) {
        const QString parent = QFileInfo(at).path();
        if (parent == at || parent == u'.')
            return ancestors;
        ancestors.prepend(parent);
        at = parent;
    }
}

} // namespace

// The watch on inotify, through Qt's watcher: the folders and files watched below the path, and
// the folders on the way to it, whose changes tell when the folder at the path is another one.
class InotifyFolderWatch final : public SystemFolderWatch {
public:
    InotifyFolderWatch(QString root, std::function<void(FolderWatchReport)> report)
        : m_root(std::move(root))
        , m_ancestors(ancestorsOf(m_root))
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

    void check() override {
        renew();
        report();
    }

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

    void renew();
    bool watchTree(const QString& folder, const QString& real, bool reportFiles);
    bool addTree(const QString& folder, const QString& real, bool reportFiles, QList<Link>& links);
    void followLinks(QList<Link>& links, bool reportFiles);
    void dropTree(const QString& folder);
    void onDirectoryChanged(const QString& path);
    void update(const QString& folder);
    void onFileChanged(const QString& path);
    void note(const QString& path);
    void report(bool always = false);

    QFileSystemWatcher m_watcher;
    const QString m_root;
    const QStringList m_ancestors;
    std::function<void(FolderWatchReport)> m_report;
    // The folders on the way that are watched, each with the identity of the folder watched.
    QHash<QString, FileIdentity> m_watchedAncestors;
    // The folder watched at the path; nothing while none is.
    std::optional<FileIdentity> m_rootIdentity;
    bool m_started = false;
    // The watched folders by the path they are reached by.
    QHash<QString, Folder> m_folders;
    // The real folders among them.
    QSet<QString> m_realFolders;
    QStringList m_changed;
    QSet<QString> m_changedSet;
};

// Lets go of each watch on the way, and of the folder's, that no longer stands for what is at its
// path (the folder was moved, removed or replaced, or a link on the way leads elsewhere now),
// together with everything below it, which went with it; then watches what is there now. A
// folder taken up after the start is new: its files are reported.
void InotifyFolderWatch::renew() {
    bool gone = false;
    for (const QString& path : m_ancestors) {
        const auto it = m_watchedAncestors.find(path);
        if (it == m_watchedAncestors.end())
            continue;
        gone = gone || fileIdentity(path) != *it;
        if (!gone)
            continue;
        m_watcher.removePath(path);
        m_watchedAncestors.erase(it);
    }
    if (m_rootIdentity && (gone || fileIdentity(m_root) != m_rootIdentity)) {
        dropTree(m_root);
        m_rootIdentity.reset();
        note(m_root);
    }

    for (const QString& path : m_ancestors) {
        if (m_watchedAncestors.contains(path) || folderAt(path).isEmpty())
            continue;
        const auto identity = fileIdentity(path);
        if (identity && m_watcher.addPath(path))
            m_watchedAncestors.insert(path, *identity);
    }
    if (m_rootIdentity)
        return;
    const auto identity = fileIdentity(m_root);
    if (!identity || !watchTree(m_root, folderAt(m_root), m_started))
        return;
    m_rootIdentity = identity;
    if (m_started)
        note(m_root);
}

bool InotifyFolderWatch::watchTree(const QString& folder, const QString& real, bool reportFiles) {
    QList<Link> links;
    const bool watched = addTree(folder, real, reportFiles, links);
    followLinks(links, reportFiles);
    return watched;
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
    if (!m_watcher.addPath(folder))
        return false;
    m_realFolders.insert(real);
    m_folders.insert(folder, Folder{real, {}});
    QSet<QString> names;
    for (const QFileInfo& child : entriesOf(folder)) {
        const QString name = child.fileName();
        names.insert(name);
        const QString path = folder + u'/' + name;
        if (isFolder(child)) {
            if (isLink(child))
                links.append(Link{path, realFolder(child)});
            else
                addTree(path, real + u'/' + name, reportFiles, links);
            continue;
        }
        if (isLink(child))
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
    // A watch reached through a link outlives the link, as what it led to is still there.
    QStringList watched;
    for (const QString& path : m_watcher.directories() + m_watcher.files()) {
        if (under(path))
            watched << path;
    }
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
}

void InotifyFolderWatch::onDirectoryChanged(const QString& path) {
    const QString folder = slashes(path);
    if (const qsizetype at = m_ancestors.indexOf(folder); at >= 0) {
        // A folder on the way holds many other entries (a home folder, say): only a change of the
        // next one on the way matters, and asking it is cheap.
        const bool last = at + 1 == m_ancestors.size();
        const QString next = last ? m_root : m_ancestors[at + 1];
        const auto watched = last ? m_rootIdentity : m_watchedAncestors.value(next);
        if (!watched || fileIdentity(next) != watched)
            renew();
        report();
        return;
    }
    if (folder == m_root)
        renew();
    note(folder);
    update(folder);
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
    }

    const QStringList watchedList = m_watcher.files();
    const QSet<QString> watchedFiles(watchedList.begin(), watchedList.end());
    QList<Link> links;
    for (const QFileInfo& child : children) {
        const QString name = child.fileName();
        const QString childPath = folder + u'/' + name;
        const auto known = m_folders.constFind(childPath);
        if (isFolder(child)) {
            const QString childReal = isLink(child) ? realFolder(child) : real + u'/' + name;
            // A link may lead elsewhere now, or a folder have taken another's name.
            if (known != m_folders.cend() && known->real != childReal)
                dropTree(childPath);
            if (isLink(child))
                links.append(Link{childPath, childReal});
            else
                addTree(childPath, childReal, true, links);
            continue;
        }
        if (known != m_folders.cend())
            dropTree(childPath);
        if (isLink(child))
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
    const QString file = slashes(path);
    note(file);
    // Written by replacement the file is new to the watcher; keep following it.
    if (QFileInfo::exists(file) && !m_watcher.files().contains(file))
        m_watcher.addPath(file);
    report();
}

void InotifyFolderWatch::note(const QString& path) {
    if (!m_changedSet.contains(path)) {
        m_changedSet.insert(path);
        m_changed << path;
    }
}

// Sends what was noted, if anything, with the count of watches: every change of the watches
// notes what changed.
void InotifyFolderWatch::report(bool always) {
    if (!always && m_changed.isEmpty())
        return;
    const qsizetype count =
        m_watcher.directories().size() + m_watcher.files().size() - m_watchedAncestors.size();
    m_changedSet.clear();
    m_report(FolderWatchReport{std::exchange(m_changed, {}), count});
}

std::unique_ptr<SystemFolderWatch>
makeSystemFolderWatch(QString path, QString top, std::function<void(FolderWatchReport)> report) {
    Q_UNUSED(top);
    return std::make_unique<InotifyFolderWatch>(std::move(path), std::move(report));
}

} // namespace mondrivak::platform

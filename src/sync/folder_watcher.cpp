#include "sync/folder_watcher.h"

#include "foundation/error.h"
#include "sync/texts.h"

#include <QDir>
#include <QFileInfo>

namespace mondrivak {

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

} // namespace

FolderWatcher::FolderWatcher(const QString& folder, Clock& clock, qint64 debounceMs,
                             Handler handler)
    : m_clock(clock)
    , m_debounceMs(debounceMs)
    , m_handler(std::move(handler)) {
    QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_watcher,
                     [this](const QString& path) { onDirectoryChanged(path); });
    QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_watcher,
                     [this](const QString& path) { onFileChanged(path); });
    const QString root = QDir::cleanPath(folder);
    if (!watchTree(root, realFolder(QFileInfo(root)), false))
        throw Error(syncTexts::folderNotWatched(root));
}

FolderWatcher::~FolderWatcher() {
    if (m_cancelDelivery)
        m_cancelDelivery();
}

qsizetype FolderWatcher::watchedCount() const {
    return m_watcher.directories().size() + m_watcher.files().size();
}

bool FolderWatcher::watchTree(const QString& folder, const QString& real, bool reportFiles) {
    QList<Link> links;
    const bool watched = addTree(folder, real, reportFiles, links);
    followLinks(links, reportFiles);
    return watched;
}

// Links are followed once every folder reached without one is watched, so that such a folder
// keeps the name the game knows it by even where a link leads to it as well.
void FolderWatcher::followLinks(QList<Link>& links, bool reportFiles) {
    while (!links.isEmpty()) {
        const Link link = links.takeFirst();
        addTree(link.path, link.real, reportFiles, links);
    }
}

bool FolderWatcher::addTree(const QString& folder, const QString& real, bool reportFiles,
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

void FolderWatcher::dropTree(const QString& folder) {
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

void FolderWatcher::onDirectoryChanged(const QString& path) {
    const QString folder = slashes(path);
    note(folder);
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

void FolderWatcher::onFileChanged(const QString& path) {
    const QString file = slashes(path);
    note(file);
    // Written by replacement the file is new to the watcher; keep following it.
    if (QFileInfo::exists(file) && !m_watcher.files().contains(file))
        m_watcher.addPath(file);
}

void FolderWatcher::note(const QString& path) {
    if (!m_pendingSet.contains(path)) {
        m_pendingSet.insert(path);
        m_pending << path;
    }
    if (m_cancelDelivery)
        m_cancelDelivery();
    m_cancelDelivery = m_clock.setTimer([this] { deliver(); }, m_debounceMs);
}

void FolderWatcher::deliver() {
    m_cancelDelivery = nullptr;
    const QStringList paths = std::move(m_pending);
    m_pending.clear();
    m_pendingSet.clear();
    if (!paths.isEmpty())
        m_handler(paths);
}

} // namespace mondrivak

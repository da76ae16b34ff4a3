#include "sync/folder_watcher.h"

#include <QDir>
#include <QFileInfo>

namespace mondrivak {

namespace {

QString slashes(QString path) {
    return path.replace(u'\\', u'/');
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
    addTree(QDir::cleanPath(folder), false);
}

FolderWatcher::~FolderWatcher() {
    if (m_cancelDelivery)
        m_cancelDelivery();
}

qsizetype FolderWatcher::watchedCount() const {
    return m_watcher.directories().size() + m_watcher.files().size();
}

void FolderWatcher::addTree(const QString& folder, bool reportFiles) {
    if (m_entries.contains(folder))
        return;
    const QFileInfo info(folder);
    // Links are not followed: a link could lead the watch out of the game folder or round in a
    // circle.
    if (!info.isDir() || info.isSymLink())
        return;
    m_watcher.addPath(folder);
    QSet<QString>& names = m_entries[folder];
    const QFileInfoList children =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& child : children) {
        names.insert(child.fileName());
        // A watch on a link would watch what it leads to.
        if (child.isSymLink())
            continue;
        const QString path = folder + u'/' + child.fileName();
        if (child.isDir()) {
            addTree(path, reportFiles);
            continue;
        }
        m_watcher.addPath(path);
        // Files that appeared with a new folder may have been written before its watch began.
        if (reportFiles)
            note(path);
    }
}

void FolderWatcher::onDirectoryChanged(const QString& path) {
    const QString folder = slashes(path);
    note(folder);
    const QSet<QString> before = m_entries.value(folder);
    const QFileInfoList children =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QStringList watchedList = m_watcher.files();
    const QSet<QString> watchedFiles(watchedList.begin(), watchedList.end());
    QSet<QString> now;
    for (const QFileInfo& child : children) {
        now.insert(child.fileName());
        if (child.isSymLink())
            continue;
        const QString childPath = folder + u'/' + child.fileName();
        if (child.isDir()) {
            addTree(childPath, true);
            continue;
        }
        // A file replaced by a rename drops its watch: put it back and report it.
        if (!before.contains(child.fileName()) || !watchedFiles.contains(childPath)) {
            m_watcher.addPath(childPath);
            note(childPath);
        }
    }
    for (const QString& name : before) {
        if (now.contains(name))
            continue;
        const QString gone = folder + u'/' + name;
        note(gone);
        const QString prefix = gone + u'/';
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it.key() == gone || it.key().startsWith(prefix))
                it = m_entries.erase(it);
            else
                ++it;
        }
    }
    if (m_entries.contains(folder))
        m_entries[folder] = now;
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

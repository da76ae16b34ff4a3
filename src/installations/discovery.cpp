/*
 * Walks the game roots one at a time, takes the subfolders that flavorFolderOf accepts, reads a
 * flavour id from each one's marker and sorts the result. Exceptions from the file system end in
 * two small helpers, as no id or an empty list, so one unreadable folder or root does not stop the
 * walk.
 */
#include "installations/discovery.h"

#include "foundation/paths.h"
#include "installations/flavors.h"

#include <QCollator>
#include <QSet>
#include <algorithm>

namespace mondrivak {

namespace {

// Any failure to reach or read the marker means the folder is no installation.
QCoro::Task<std::optional<QString>> flavorIdAt(FileSystemPort& fs, QString marker) {
    try {
        const bool present = co_await fs.exists(marker);
        if (!present)
            co_return std::nullopt;
        const QString text = co_await fs.readText(marker);
        co_return readFlavorId(text);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QList<DirEntry>> listOrNothing(FileSystemPort& fs, QString root) {
    try {
        co_return co_await fs.listDir(root);
    } catch (...) {
        co_return QList<DirEntry>();
    }
}

void sortForDisplay(QList<Installation>& installations) {
    // The default locale is the user's, unless a test pins another.
    QCollator collator;
    const auto before = [&collator](const Installation& a, const Installation& b) {
        const qsizetype positionA = flavorPosition(a.flavor);
        const qsizetype positionB = flavorPosition(b.flavor);
        // Flavours outside the table share one position, the table's size, so they come last and
        // their ids decide among them.
        if (positionA != positionB)
            return positionA < positionB;
        if (const int order = collator.compare(a.flavor, b.flavor))
            return order < 0;
        return collator.compare(a.path, b.path) < 0;
    };
    // Entries that compare equal in all three steps keep the order in which they were found.
    std::stable_sort(installations.begin(), installations.end(), before);
}

} // namespace

QCoro::Task<QList<Installation>> discoverInstallations(FileSystemPort& fs, QStringList roots) {
    QList<Installation> found;
    QSet<QString> seen;
    for (const QString& given : roots) {
        const QString root = normalizePath(given);
        const QList<DirEntry> entries = co_await listOrNothing(fs, root);
        for (const DirEntry& entry : entries) {
            if (!entry.isDirectory)
                continue;
            const std::optional<FlavorFolder> folder = flavorFolderOf(root, entry.name);
            if (!folder)
                continue;
            const QString key = pathKey(folder->path);
            if (seen.contains(key))
                continue;
            const std::optional<QString> id = co_await flavorIdAt(fs, folder->marker);
            if (!id)
                continue;
            // An id outside the table becomes its own label and is off by default.
            const Flavor flavor = flavorOf(*id);
            // A folder counts as seen only once its id is read, so one whose marker failed gets
            // another try if a later root leads to it again.
            seen.insert(key);
            found.append(Installation{folder->path, *id, flavor.label, flavor.defaultEnabled});
        }
    }
    sortForDisplay(found);
    co_return found;
}

} // namespace mondrivak

#pragma once

#include "platform/linux/wine_registry.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>

namespace mondrivak::platform {

// The game roots of a Wine prefix's registry, scanned as the Windows registry would be, each
// path mapped into the prefix, then the fixed default folder mapped the same way.
QStringList wineWowRoots(const WineRegistry& registry, const QString& prefix);

// The game roots of each prefix, its `system.reg` read and scanned again only when the file's
// size or modification time changed since the last call. Safe to call from any thread; no call
// waits for another's reading of the disk.
class WineRootsCache {
public:
    QStringList roots(const QStringList& prefixes);

private:
    struct Entry {
        qint64 size = -1;
        QDateTime modified;
        QStringList roots;
    };

    QMutex m_mutex;
    QHash<QString, Entry> m_entries;
};

} // namespace mondrivak::platform

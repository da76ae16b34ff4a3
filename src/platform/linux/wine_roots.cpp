#include "platform/linux/wine_roots.h"

#include "platform/linux/wine_prefixes.h"
#include "platform/wow_registry.h"

#include <QFileInfo>

namespace mondrivak::platform {

namespace {

QString qt(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// An empty location stays empty rather than turning into the prefix itself.
QString mapped(const QString& prefix, const QString& location) {
    return location.isEmpty() ? location : wineToUnixPath(prefix, location);
}

} // namespace

QStringList wineWowRoots(const WineRegistry& registry, const QString& prefix) {
    QStringList roots;
    for (const std::u16string_view keyName : wowUninstallKeys) {
        const QString uninstallKey = qt(keyName);
        for (const QString& name : registry.subkeyNames(uninstallKey)) {
            const QString entry = uninstallKey + u'\\' + name;
            const auto uninstall = registry.readText(entry, qt(wowUninstallStringValue));
            if (!uninstall || !uninstall->contains(qt(wowUninstallMarker), Qt::CaseSensitive))
                continue;
            if (const auto location = registry.readText(entry, qt(wowInstallLocationValue)))
                roots.append(mapped(prefix, *location));
        }
    }
    if (const auto legacy = registry.readText(qt(wowLegacyKey), qt(wowLegacyValue)))
        roots.append(mapped(prefix, *legacy));
    roots.append(mapped(prefix, qt(wowDefaultRoot)));
    return roots;
}

QStringList WineRootsCache::roots(const QStringList& prefixes) {
    // The lock guards only the table: a registry file on a mount that stops answering holds up
    // its own caller, never another one waiting for the lock.
    QHash<QString, Entry> known;
    {
        const QMutexLocker lock(&m_mutex);
        known = m_entries;
    }
    // Only the prefixes of this call stay: a removed prefix's roots are not kept around.
    QHash<QString, Entry> entries;
    QStringList roots;
    for (const QString& prefix : prefixes) {
        const QFileInfo file(prefix + QStringLiteral("/system.reg"));
        Entry entry{file.exists() ? file.size() : -1, file.lastModified(), {}};
        const auto found = known.constFind(prefix);
        if (found != known.cend() && found->size == entry.size &&
            found->modified == entry.modified) {
            entry.roots = found->roots;
        } else {
            entry.roots = wineWowRoots(WineRegistry::load(file.filePath()), prefix);
        }
        roots += entry.roots;
        entries.insert(prefix, std::move(entry));
    }
    const QMutexLocker lock(&m_mutex);
    m_entries = std::move(entries);
    return roots;
}

QStringList registryWowRoots() {
    static WineRootsCache cache;
    return cache.roots(winePrefixes(UserFolders::fromEnvironment()));
}

} // namespace mondrivak::platform

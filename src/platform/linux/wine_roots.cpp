#include "platform/linux/wine_roots.h"

#include "platform/wow_registry.h"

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

QStringList registryWowRoots() {
    const QString prefix = winePrefix();
    return wineWowRoots(WineRegistry::load(prefix + QStringLiteral("/system.reg")), prefix);
}

} // namespace mondrivak::platform

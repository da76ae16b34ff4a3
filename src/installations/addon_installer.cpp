#include "installations/addon_installer.h"

#include "addon_data/toc.h"
#include "foundation/error.h"
#include "foundation/paths.h"
#include "installations/texts.h"

namespace mondrivak {

namespace {

QString tocName() {
    return addonFolderName + QStringLiteral(".toc");
}

struct Folders {
    QString addons;
    QString addon;
    QString staging;
    QString old;
    QString feed;
};

Folders foldersOf(const Installation& installation) {
    const QString addons = addonsDir(installation);
    return {addons, joinPath({addons, addonFolderName}), joinPath({addons, stagingFolderName}),
            joinPath({addons, oldFolderName}), joinPath({addons, feedFolderName})};
}

// The game matches addon folders without regard to case, so "mondrivak" is the addon too.
const DirEntry* findAddonEntry(const QList<DirEntry>& entries) {
    const QString wanted = addonFolderName.toLower();
    for (const DirEntry& entry : entries) {
        if (entry.name.toLower() == wanted)
            return &entry;
    }
    return nullptr;
}

bool hasEntry(const QList<DirEntry>& entries, const QString& name) {
    for (const DirEntry& entry : entries) {
        if (entry.name == name)
            return true;
    }
    return false;
}

// Puts back the previous copy of an interrupted swap and clears the temporary folders; the
// first failure ends the repair and is only a warning. Files that a failed removal leaves in
// the staging folder are inert: a copy made over them is still a complete addon.
QCoro::Task<QString> repairFolders(FileSystemPort& fs, Folders folders, bool putBack) {
    try {
        if (putBack)
            co_await fs.rename(folders.old, folders.addon);
        co_await fs.remove(folders.staging);
        co_await fs.remove(folders.old);
    } catch (...) {
        co_return describeError(std::current_exception());
    }
    co_return QString();
}

QCoro::Task<AddonState> removeAddon(FileSystemPort& fs, Folders folders) {
    const bool existed = co_await fs.exists(folders.addon);
    co_await fs.remove(folders.addon);
    co_await fs.remove(folders.feed);
    co_return existed ? AddonState::removed() : AddonState::absent();
}

QCoro::Task<bool> holdsVersion(FileSystemPort& fs, QString addon, QString version) {
    const QString toc = joinPath({addon, tocName()});
    const bool present = co_await fs.exists(toc);
    if (!present)
        co_return false;
    const QString text = co_await fs.readText(toc);
    co_return readTocVersion(text) == version;
}

// The new copy is built aside and swapped in with two renames, so the game never loads a
// partial addon, and the previous copy stays until the swap is complete.
QCoro::Task<AddonState> installShipped(FileSystemPort& fs, Folders folders, AddonBundle bundle,
                                       QString warning) {
    const QString shippedToc = joinPath({bundle.dir, tocName()});
    const bool shipped = co_await fs.exists(shippedToc);
    if (!shipped)
        co_return AddonState::error(installationTexts::shippedAddonMissingText);
    co_await copyDir(fs, bundle.dir, folders.staging);
    const bool present = co_await fs.exists(folders.addon);
    if (present)
        co_await fs.rename(folders.addon, folders.old);
    co_await fs.rename(folders.staging, folders.addon);
    try {
        co_await fs.remove(folders.old);
    } catch (...) {
        warning = describeError(std::current_exception());
    }
    co_return AddonState::installed(bundle.version, true, warning);
}

QCoro::Task<AddonState> reconcile(FileSystemPort& fs, Installation installation,
                                  Enablement enablement, AddonBundle bundle) {
    Folders folders = foldersOf(installation);
    const QList<DirEntry> entries = co_await fs.listDir(folders.addons);
    const DirEntry* addonEntry = findAddonEntry(entries);
    if (addonEntry && addonEntry->isLink)
        co_return AddonState::devLink();
    // On a file system that tells case apart, keep working on the folder that is there.
    if (addonEntry)
        folders.addon = joinPath({folders.addons, addonEntry->name});

    const bool putBack = !addonEntry && hasEntry(entries, oldFolderName);
    const QString warning = co_await repairFolders(fs, folders, putBack);

    switch (enablement) {
    case Enablement::OffDefault:
        co_return addonEntry ? AddonState::unmanaged() : AddonState::absent();
    case Enablement::OffUser:
        co_return co_await removeAddon(fs, folders);
    case Enablement::On:
        break;
    }

    const bool current = co_await holdsVersion(fs, folders.addon, bundle.version);
    if (current)
        co_return AddonState::installed(bundle.version, false, warning);
    co_return co_await installShipped(fs, folders, bundle, warning);
}

} // namespace

std::optional<QString> readTocVersion(const QString& text) {
    return readTocValue(text, u"## Version:");
}

QCoro::Task<AddonState> reconcileAddon(FileSystemPort& fs, Installation installation,
                                       Enablement enablement, AddonBundle bundle) {
    try {
        co_return co_await reconcile(fs, std::move(installation), enablement, std::move(bundle));
    } catch (...) {
        co_return AddonState::error(describeError(std::current_exception()));
    }
}

} // namespace mondrivak

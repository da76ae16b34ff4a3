#pragma once

#include "foundation/paths.h"

#include <QString>
#include <optional>

namespace mondrivak {

// The game's layout and the names that the program and the game addon agree on, for discovery,
// the folder grant, the installer, the outbox scan and the folder watchers alike.
inline const QString addonFolderName = QStringLiteral("Mondrivak");
inline const QString feedFolderName = QStringLiteral("Mondrivak_Feed");
inline const QString feedGlobalName = QStringLiteral("MondrivakFeed");
// The file in a flavour folder that makes it an installation and names its flavour.
inline const QString flavorInfoName = QStringLiteral(".flavor.info");
// An account's folder of saved variables, and the addon's file there.
inline const QString savedVariablesFolderName = QStringLiteral("SavedVariables");
inline const QString savedVariablesName = addonFolderName + QStringLiteral(".lua");

// A flavour folder of a game root, and the marker file in it.
struct FlavorFolder {
    QString path;
    QString marker;
};

// The entry of a game root as a flavour folder, when its name makes it one (isFlavorFolderName);
// nothing for any other name. A folder is a game root when the marker of one of its entries is a
// file, links followed (is_wow_root); discovery asks more of an installation: an entry that is a
// folder and no link, with a marker that names a flavour (discoverInstallations).
inline std::optional<FlavorFolder> flavorFolderOf(const QString& root, const QString& entryName) {
    if (!isFlavorFolderName(entryName))
        return std::nullopt;
    const QString path = joinPath({root, entryName});
    return FlavorFolder{path, joinPath({path, flavorInfoName})};
}

// One game installation: a flavour folder under a game root.
struct Installation {
    QString path; // normalised, "/" separators
    QString flavor;
    QString label;
    bool defaultEnabled = false;

    friend bool operator==(const Installation&, const Installation&) = default;
};

// The installation's AddOns folder.
inline QString addonsDir(const Installation& installation) {
    return joinPath({installation.path, QStringLiteral("Interface"), QStringLiteral("AddOns")});
}

// The installation's folder of accounts, one folder each.
inline QString accountsDir(const Installation& installation) {
    return joinPath({installation.path, QStringLiteral("WTF"), QStringLiteral("Account")});
}

// The addon's saved variables in one account's folder.
inline QString savedVariablesFile(const QString& accountDir) {
    return joinPath({accountDir, savedVariablesFolderName, savedVariablesName});
}

} // namespace mondrivak

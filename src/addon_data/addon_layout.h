#pragma once

#include "foundation/paths.h"

#include <QString>

namespace mondrivak {

// The folders that the program and the game addon agree on.
inline const QString addonFolderName = QStringLiteral("Mondrivak");
inline const QString feedFolderName = QStringLiteral("Mondrivak_Feed");
inline const QString feedGlobalName = QStringLiteral("MondrivakFeed");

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

} // namespace mondrivak

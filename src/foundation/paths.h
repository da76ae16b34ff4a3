#pragma once

#include <QString>
#include <QStringList>

namespace mondrivak {

// Paths inside the program use "/" as the only separator and carry no trailing "/"; nothing is
// resolved against the disk.
QString normalizePath(const QString& path);
QString joinPath(const QStringList& parts);
QString parentPath(const QString& path);
QString baseName(const QString& path);

// A game flavour folder name such as "_retail_": "_", at least one character that is not a line
// break, "_".
bool isFlavorFolderName(const QString& name);

// A folder the player chose, or that the registry named, to its game root.
QString rootOf(const QString& path);

// Lower-cased key for comparing paths case-insensitively, independent of the locale.
QString pathKey(const QString& path);

} // namespace mondrivak

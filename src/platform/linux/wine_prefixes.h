#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace mondrivak::platform {

// The folders of the user that the Wine prefixes are found from.
struct UserFolders {
    QString home;
    QString dataHome;   // $XDG_DATA_HOME, else ~/.local/share
    QString configHome; // $XDG_CONFIG_HOME, else ~/.config
    QString winePrefix; // $WINEPREFIX; empty when not set

    static UserFolders fromEnvironment();
};

// Every Wine prefix of the user, each once (the first place that names it counts), in this
// order:
//  1. $WINEPREFIX, then ~/.wine, both even when missing;
//  2. each Lutris game's prefix, from its game configuration files (`game:` `prefix:`) in
//     <data home>/lutris/games, <config home>/lutris/games and the Flatpak's
//     ~/.var/app/net.lutris.Lutris/data/lutris/games;
//  3. each Bottles bottle in <data home>/bottles/bottles and the Flatpak's
//     ~/.var/app/com.usebottles.bottles/data/bottles/bottles;
//  4. each Steam compatibility prefix (steamapps/compatdata/<id>/pfx) of the default Steam
//     library: <data home>/Steam, ~/.steam/steam and the Flatpak's
//     ~/.var/app/com.valvesoftware.Steam/.local/share/Steam.
// Within one folder, entries go in name order. A launcher's prefix counts only when it is a
// folder; a missing or unreadable folder or file, and one that is no regular file, is passed over.
QStringList winePrefixes(const UserFolders& folders);

// The `prefix` of the `game` section of a Lutris game configuration file, or absent when the file
// names none. Reads only the block-style mapping that Lutris writes, with plain, single-quoted or
// double-quoted values, a value going on over more deeply indented lines included.
std::optional<QString> lutrisGamePrefix(QByteArrayView yaml);

} // namespace mondrivak::platform

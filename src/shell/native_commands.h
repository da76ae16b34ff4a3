#pragma once

#include "foundation/file_scope.h"
#include "shell/commands.h"
#include "shell/credential_entry.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace mondrivak {

// The tooltip of a notification-area icon holds at most this many UTF-16 units on Windows; the
// same limit holds everywhere.
inline constexpr int trayTooltipLimit = 127;

// The text cut to at most `limit` UTF-16 units, at the end of a whole character, so that no
// surrogate pair or combining sequence is split.
QString cutTooltip(const QString& text, int limit = trayTooltipLimit);

// The candidate game roots: the registry's, then the fixed default folder.
QStringList wow_install_roots();
// A folder that holds a flavour folder (flavorFolderOf) whose marker is a file. Asked of a
// folder before it is granted to the file scope, so it asks the system directly, not the file
// port.
bool is_wow_root(const QString& folder);
// Grants the folder and everything below it when it is a game root. Lists the folder, which may
// hang on a share that stopped answering: the command runs it on a worker.
bool allow_wow_root(FileScope& scope, const QString& path);

// What the six native commands act on.
struct NativeCommandContext {
    std::shared_ptr<FileScope> scope;
    std::shared_ptr<KeychainPort> credential;
    // Replaces the tooltip of the tray icon `main-tray` (cut to the limit); does nothing before
    // the icon exists.
    std::function<void(const QString& text)> setTrayTooltip;
};

// Adds wow_install_roots, allow_wow_root, keychain_get, keychain_set, keychain_delete and
// set_tray_tooltip.
void addNativeCommands(CommandTable& table, NativeCommandContext context);

// The names of those six commands, sorted.
extern const QStringList nativeCommandNames;

} // namespace mondrivak

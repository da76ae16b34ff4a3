#pragma once

#include "foundation/file_scope.h"

#include <QString>
#include <memory>

namespace mondrivak {

// The program's own per-user folders and the folder of the resources installed beside it, in
// the system's form or with "/".
struct BaseFolders {
    QString config;
    // The roaming application data folder joined with the application identifier: state.json
    // and last-run-version.
    QString data;
    QString localData;
    QString cache;
    // Holds the shipped addon (addon/Mondrivak).
    QString resource;
};

// The folders of this user for the given application identifier; the resource folder is the
// program's own folder. Needs the application object for the latter. On Windows, a data folder
// that the system cannot give throws Error with its text.
BaseFolders standardBaseFolders(const QString& applicationIdentifier);

// The web view's data folder below the local data folder, which the file scope keeps out of
// reach. The window's web engine keeps its data in memory and writes nothing there.
QString webViewDataFolder(const BaseFolders& folders);

// The file port's live scope at start: every base folder and everything below it, except the
// web view's data. It grows only through grant_folder_scope.
std::shared_ptr<FileScope> makeFileScope(const BaseFolders& folders);

// Widens the live scope, under its lock, by the folder and everything below it, for the rest of
// the process. False, and nothing granted, for a relative path or one with a ".." segment.
bool grant_folder_scope(FileScope& scope, const QString& folder);

} // namespace mondrivak

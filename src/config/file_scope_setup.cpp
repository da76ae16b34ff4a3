/*
 * Works out the program's per-user folders and builds the file scope that covers them.
 * standardBaseFolders joins each system location with the application identifier, and
 * makeFileScope grants the resulting folders and then denies the web view's data folder. An empty
 * folder means the location is unknown and is passed over.
 */
#include "config/file_scope_setup.h"

#ifdef Q_OS_WIN
#include "platform/windows/known_folders.h"
#include "platform/windows/qt_glue.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace mondrivak {

namespace {

QString joined(const QString& folder, const QString& name) {
    // Without this check an empty folder and the name "a.b" would give "/a.b", a path at the root
    // of the file system.
    if (folder.isEmpty())
        return {};
    return QDir::cleanPath(folder + u'/' + name);
}

QString location(QStandardPaths::StandardLocation kind) {
    return QStandardPaths::writableLocation(kind);
}

// On Windows the known folders or nothing: a folder the system cannot give fails the start
// rather than moving the program's data somewhere else.
QString roamingDataRoot() {
#ifdef Q_OS_WIN
    return QDir::fromNativeSeparators(
        platform::fromWide(platform::translated(platform::roamingDataFolder)));
#else
    return location(QStandardPaths::GenericDataLocation);
#endif
}

QString localDataRoot() {
#ifdef Q_OS_WIN
    return QDir::fromNativeSeparators(
        platform::fromWide(platform::translated(platform::localDataFolder)));
#else
    return location(QStandardPaths::GenericDataLocation);
#endif
}

QString configRoot() {
#ifdef Q_OS_WIN
    // On Windows the config and data folders are therefore the same path, and makeFileScope grants
    // it twice.
    return roamingDataRoot();
#else
    return location(QStandardPaths::GenericConfigLocation);
#endif
}

} // namespace

BaseFolders standardBaseFolders(const QString& applicationIdentifier) {
    BaseFolders folders;
    folders.config = joined(configRoot(), applicationIdentifier);
    folders.data = joined(roamingDataRoot(), applicationIdentifier);
    folders.localData = joined(localDataRoot(), applicationIdentifier);
    folders.cache = joined(location(QStandardPaths::GenericCacheLocation), applicationIdentifier);
    // The only folder without the identifier, since it is where the executable lies.
    folders.resource = QDir::cleanPath(QCoreApplication::applicationDirPath());
    return folders;
}

QString webViewDataFolder(const BaseFolders& folders) {
    // BaseFolders may hold paths in the system's form, so separators are converted before joining.
    return joined(QDir::fromNativeSeparators(folders.localData), QStringLiteral("QtWebEngine"));
}

std::shared_ptr<FileScope> makeFileScope(const BaseFolders& folders) {
    auto scope = std::make_shared<FileScope>();
    for (const QString& folder :
         {folders.config, folders.data, folders.localData, folders.cache, folders.resource}) {
        if (!folder.isEmpty())
            grant_folder_scope(*scope, folder);
    }
    // This folder lies below localData, which the loop has just granted with everything in it, so
    // it has to be excluded separately.
    const QString webView = webViewDataFolder(folders);
    if (!webView.isEmpty())
        scope->deny(webView);
    return scope;
}

bool grant_folder_scope(FileScope& scope, const QString& folder) {
    return scope.grant(folder);
}

} // namespace mondrivak

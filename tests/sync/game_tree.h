#pragma once

#include "addon_data/addon_bundle.h"
#include "foundation/file_scope.h"
#include "foundation/native_file_system.h"
#include "support/temp_dir.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace mondrivak::test {

// A temporary game root with installations, the shipped addon and saved variables, reached
// through the program's own file port.
class GameTree {
public:
    GameTree();

    QString root() const { return m_dir(QStringLiteral("World of Warcraft")); }
    QString installation(const QString& flavorFolder) const;
    AddonBundle bundle() const;
    FileSystemPort& fs() { return *m_fs; }
    const TempDir& dir() const { return m_dir; }

    // A flavour folder with its marker: "_retail_" with "wow", "_classic_era_" with
    // "wow_classic_era".
    void addInstallation(const QString& flavorFolder, const QString& flavorId);
    // An account's saved variables whose outbox holds `count` actions with ids "act<first+i>"
    // padded to eight characters, for event "<event>", queued at first+i.
    void queueActions(const QString& flavorFolder, const QString& account, int first, int count,
                      const QString& event = QStringLiteral("7"));
    QString feedFile(const QString& flavorFolder, const QString& name = "Feed.lua") const;
    bool hasFeed(const QString& flavorFolder) const;

private:
    TempDir m_dir;
    std::shared_ptr<FileScope> m_scope = std::make_shared<FileScope>();
    std::unique_ptr<NativeFileSystem> m_fs;
};

QString actionId(int n);

} // namespace mondrivak::test

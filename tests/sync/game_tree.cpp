/*
 * Builds a throwaway game folder for the sync tests. The constructor writes a bundled addon and an
 * empty game root, and later calls add flavour folders and saved variables below that root.
 * Fixtures go in through the temp directory, while the code under test uses fs(), a
 * NativeFileSystem whose scope was granted that same directory.
 */
#include "game_tree.h"

#include <QFile>

namespace mondrivak::test {

// The number is zero-padded to five digits: 51 gives "act00051". From 100000 on the id simply
// grows longer.
QString actionId(int n) {
    return QStringLiteral("act%1").arg(n, 5, 10, QLatin1Char('0'));
}

GameTree::GameTree() {
    m_scope->grant(m_dir.path());
    m_fs = std::make_unique<NativeFileSystem>(m_scope);
    m_dir.write("bundle/Mondrivak/Mondrivak.toc",
                "## Interface: 110002\n## Title: Mondrivak\n## Version: 0.2.1\n\nMondrivak.lua\n");
    m_dir.write("bundle/Mondrivak/Mondrivak.lua", "-- addon\n");
    m_dir.mkdir("World of Warcraft");
}

QString GameTree::installation(const QString& flavorFolder) const {
    return root() + u'/' + flavorFolder;
}

AddonBundle GameTree::bundle() const {
    return AddonBundle{m_dir(QStringLiteral("bundle/Mondrivak")), QStringLiteral("0.2.1")};
}

void GameTree::addInstallation(const QString& flavorFolder, const QString& flavorId) {
    m_dir.write(QStringLiteral("World of Warcraft/%1/.flavor.info").arg(flavorFolder),
                ("Flavor\n" + flavorId + "\n").toUtf8());
}

void GameTree::queueActions(const QString& flavorFolder, const QString& account, int first,
                            int count, const QString& event) {
    QString outbox;
    for (int i = first; i < first + count; ++i) {
        // Id and event are filled in by one call, so the text of an id is not searched for
        // placeholders; the number then takes %3.
        outbox +=
            QStringLiteral(
                R"(    { id = "%1", eventId = "%2", kind = "SET", status = "SIGNED", queuedAt = %3 },
)")
                .arg(actionId(i), event)
                .arg(i);
    }
    m_dir.write(QStringLiteral("World of Warcraft/%1/WTF/Account/%2/SavedVariables/Mondrivak.lua")
                    .arg(flavorFolder, account),
                ("MondrivakDB = {\n  outbox = {\n" + outbox + "  },\n}\n").toUtf8());
}

QString GameTree::feedFile(const QString& flavorFolder, const QString& name) const {
    return installation(flavorFolder) + "/Interface/AddOns/Mondrivak_Feed/" + name;
}

// Looks for the folder alone, so an empty feed folder counts as a feed.
bool GameTree::hasFeed(const QString& flavorFolder) const {
    return QFile::exists(installation(flavorFolder) + "/Interface/AddOns/Mondrivak_Feed");
}

} // namespace mondrivak::test

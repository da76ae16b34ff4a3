#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <optional>

namespace mondrivak {

// The folders the program's file port may touch. It only grows: the program's own folders at
// start, then every game root the player's registry or choice names. Checked from worker
// threads, so it carries its own lock.
class FileScope {
public:
    // Adds the folder and everything below it; false for a relative path or one with a ".."
    // segment. Granting a folder twice changes nothing.
    bool grant(const QString& folder);
    // Refuses the folder and everything below it, whatever is granted.
    bool deny(const QString& folder);
    bool admits(const QString& path) const { return admittedPath(path).has_value(); }
    // The text under which the path was admitted, which is the text to open, so that the file
    // checked is the file reached; nothing when the path is not admitted.
    std::optional<QString> admittedPath(const QString& path) const;

    // Separators unified, "." and ".." resolved; nothing when the path is relative or climbs
    // above its root, and, where a backslash is no separator, when it holds one.
    static std::optional<QString> lexicalPath(const QString& path);

private:
    static bool within(const QString& path, const QString& folder);

    mutable QMutex m_mutex;
    QList<QString> m_allowed;
    QList<QString> m_denied;
};

} // namespace mondrivak

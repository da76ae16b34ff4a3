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
    bool admits(const QString& path) const;

    // The text with which a path outside the scope is refused (no error code).
    static QString refusal(const QString& path);

    // Separators unified, "." and ".." resolved; nothing when the path is relative or climbs
    // above its root.
    static std::optional<QString> lexicalPath(const QString& path);

private:
    static bool within(const QString& path, const QString& folder);

    mutable QMutex m_mutex;
    QList<QString> m_allowed;
    QList<QString> m_denied;
};

} // namespace mondrivak

#include "updates/release_notes.h"

#include <array>

namespace mondrivak {

namespace {

ReleaseNote noteOf(const QString& line) {
    static const std::array<QString, 2> scopes = {QStringLiteral("App"), QStringLiteral("Addon")};
    for (const QString& scope : scopes) {
        if (!line.startsWith(scope) || line.size() <= scope.size() || line[scope.size()] != u':')
            continue;
        qsizetype at = scope.size() + 1;
        while (at < line.size() && line[at].isSpace())
            ++at;
        // The line is trimmed, so anything after the colon ends in a non-space character.
        if (at < line.size())
            return {scope, line.mid(at)};
    }
    return {std::nullopt, line};
}

} // namespace

QList<ReleaseNote> parseReleaseNotes(const std::optional<QString>& body) {
    QList<ReleaseNote> notes;
    if (!body)
        return notes;
    // A lone carriage return stays inside its line; one before a line feed is part of the break
    // and goes with the trimming.
    for (const QString& raw : body->split(u'\n')) {
        const QString line = raw.trimmed();
        if (!line.isEmpty())
            notes.push_back(noteOf(line));
    }
    return notes;
}

} // namespace mondrivak

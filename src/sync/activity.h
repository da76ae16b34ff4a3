#pragma once

#include "foundation/value.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace mondrivak {

// How a line of the activity log is coloured.
namespace activityTone {
inline const QString ok = QStringLiteral("ok");
inline const QString error = QStringLiteral("error");
inline const QString info = QStringLiteral("info");
} // namespace activityTone

// One line of the activity log.
struct ActivityEntry {
    QString key;
    double at = 0; // milliseconds since the epoch
    QString tone;  // an activityTone for lines the program makes; read lines keep theirs
    QString text;
    // Every member of a line read from state.json, so that it goes back unchanged.
    std::optional<Record> stored;

    static ActivityEntry make(QString key, qint64 at, QString tone, QString text) {
        return {std::move(key), double(at), std::move(tone), std::move(text), std::nullopt};
    }
    // The line as a record: the stored members when it was read, else key, at, tone, text.
    Value toValue() const;

    friend bool operator==(const ActivityEntry&, const ActivityEntry&) = default;
};

// Newest first, at most activityLogLimit lines, keys unique.
using ActivityLog = std::vector<ActivityEntry>;

inline constexpr std::size_t activityLogLimit = 50;

// Merges the lines of one round (in the order made) into the log: an action's outcome is shown
// once, a problem that was already there in the previous round (`ongoing`) is not repeated, and
// any other line that comes back moves to the top.
ActivityLog mergeActivity(const ActivityLog& log, const std::vector<ActivityEntry>& incoming,
                          const QSet<QString>& ongoing);

// The Italian label of a signup status.
QString signupStatusLabel(const QString& status);

} // namespace mondrivak

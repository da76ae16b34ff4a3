/*
 * Merges a round's lines into the activity log and turns lines and signup statuses into what is
 * stored or shown. The merge first picks the lines to take, then builds a new log from them and
 * the old lines they do not replace.
 */
#include "sync/activity.h"

#include "sync/texts.h"

#include <algorithm>

namespace mondrivak {

Value ActivityEntry::toValue() const {
    if (stored)
        return *stored;
    Record record;
    record.set(QStringLiteral("key"), key);
    record.set(QStringLiteral("at"), at);
    record.set(QStringLiteral("tone"), tone);
    record.set(QStringLiteral("text"), text);
    return record;
}

ActivityLog mergeActivity(const ActivityLog& log, const std::vector<ActivityEntry>& incoming,
                          const QSet<QString>& ongoing) {
    QSet<QString> inLog;
    for (const ActivityEntry& entry : log)
        inLog.insert(entry.key);

    QSet<QString> accepted;
    QSet<QString> replaced;
    std::vector<const ActivityEntry*> fresh;
    for (const ActivityEntry& entry : incoming) {
        // Of several lines with one key in a round, the first accepted one wins.
        if (accepted.contains(entry.key))
            continue;
        if (entry.key.startsWith(u"action:")) {
            if (inLog.contains(entry.key))
                continue;
        } else {
            // Skipped without being marked as replaced, so its old line keeps its place in the
            // log.
            if (ongoing.contains(entry.key))
                continue;
            replaced.insert(entry.key);
        }
        accepted.insert(entry.key);
        fresh.push_back(&entry);
    }

    ActivityLog merged;
    merged.reserve(activityLogLimit);
    // Walked backwards to put the newest first: a log of b, a with incoming a, c becomes c, a, b.
    for (auto it = fresh.rbegin(); it != fresh.rend() && merged.size() < activityLogLimit; ++it)
        merged.push_back(**it);
    for (const ActivityEntry& entry : log) {
        if (merged.size() >= activityLogLimit)
            break;
        if (!replaced.contains(entry.key))
            merged.push_back(entry);
    }
    return merged;
}

QString signupStatusLabel(const QString& status) {
    if (status == u"SIGNED")
        return syncTexts::signed_;
    if (status == u"TENTATIVE")
        return syncTexts::tentative;
    if (status == u"DECLINED")
        return syncTexts::declined;
    return status;
}

} // namespace mondrivak

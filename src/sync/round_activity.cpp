/*
 * Turns the result of one round into lines for the activity log. The lines come in a fixed order:
 * addon installs and errors, problems, answers to posted actions, then feed failures. Each line
 * gets a key built from what happened, and the same time. Except for installs, whose key holds the
 * time, the same happening in a later round yields the same key.
 */
#include "sync/round_activity.h"

#include "foundation/text.h"
#include "sync/texts.h"

namespace mondrivak {

QString outcomeText(const OutboxAction& action, const SignupResult& result,
                    const Record& eventTitles) {
    const Value& title = eventTitles.get(action.eventId);
    const QString event =
        title.isText() ? cutText(title.toText(), maxPortalTextInLine) : syncTexts::missingEvent;
    // Only actions other than CLEAR have their status looked at; an absent one is passed on as an
    // empty text.
    const QString asked = action.kind == u"CLEAR" ? syncTexts::clearAction
                                                  : signupStatusLabel(action.status.value_or(""));
    QString answer = syncTexts::applied;
    if (!result.ok) {
        // A refusal without a reason still says what happened rather than ending in nothing.
        answer = result.error && !result.error->isEmpty()
                     ? cutText(*result.error, maxPortalTextInLine)
                     : syncTexts::refusedWithoutReason;
    }
    return event + syncTexts::lineSeparator + asked + syncTexts::lineSeparator + answer;
}

std::vector<ActivityEntry> roundActivity(const RoundResult& result, const Record& eventTitles,
                                         qint64 now) {
    std::vector<ActivityEntry> lines;
    const QString at = QString::number(now);
    for (const InstallationEntry& entry : result.installations) {
        const Installation& installation = entry.installation;
        const AddonState& addon = entry.addon;
        // An addon that was already up to date gives no line. The time in the key keeps two
        // installs of the same version apart, whereas the error key below leaves it out and
        // repeats while the message stays the same.
        if (addon.kind == AddonState::Kind::Installed && addon.updated) {
            lines.push_back(ActivityEntry::make(
                QStringLiteral("addon:%1:%2:%3").arg(installation.path, addon.version, at), now,
                activityTone::info, syncTexts::addonInstalled(addon.version, installation.label)));
        } else if (addon.kind == AddonState::Kind::Error) {
            lines.push_back(ActivityEntry::make(
                QStringLiteral("error:%1:%2").arg(installation.path, addon.message), now,
                activityTone::error,
                syncTexts::addonNotInstalled(installation.label, addon.message)));
        }
    }
    for (const QString& problem : result.problems) {
        lines.push_back(ActivityEntry::make(QStringLiteral("problem:") + problem, now,
                                            activityTone::error, problem));
    }
    for (const SignupOutcome& outcome : result.outcomes) {
        const bool ok = outcome.result.ok;
        // The answer is part of the key: an action 7 refused in one round and accepted in a later
        // one gives action:7:false and action:7:true, two separate lines.
        lines.push_back(ActivityEntry::make(
            QStringLiteral("action:%1:%2")
                .arg(outcome.action.id, ok ? QStringLiteral("true") : QStringLiteral("false")),
            now, ok ? activityTone::ok : activityTone::error,
            outcomeText(outcome.action, outcome.result, eventTitles)));
    }
    // A second pass over the installations, so that feed failures follow the answers. The key has
    // the same form as that of an addon error, so for one path only the message tells them apart.
    for (const InstallationEntry& entry : result.installations) {
        if (!entry.feedError || entry.feedError->isEmpty())
            continue;
        lines.push_back(ActivityEntry::make(
            QStringLiteral("error:%1:%2").arg(entry.installation.path, *entry.feedError), now,
            activityTone::error,
            syncTexts::feedNotWritten(entry.installation.label, *entry.feedError)));
    }
    return lines;
}

} // namespace mondrivak

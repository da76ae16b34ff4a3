#pragma once

#include "sync/activity.h"
#include "sync/round.h"

namespace mondrivak {

// The longest text of the portal's (an event's title, the reason for a refusal) that an activity
// line holds; a longer one is cut. A real title or reason is a short line; the bound keeps a
// runaway answer out of the log and of state.json, which holds up to fifty lines.
inline constexpr qsizetype maxPortalTextInLine = 500;

// The line for one posted action: the event, what was asked and the portal's answer, the
// portal's texts cut to maxPortalTextInLine.
QString outcomeText(const OutboxAction& action, const SignupResult& result,
                    const Record& eventTitles);

// The lines of one round, in the order made, all at `now`.
std::vector<ActivityEntry> roundActivity(const RoundResult& result, const Record& eventTitles,
                                         qint64 now);

} // namespace mondrivak

#pragma once

#include "sync/activity.h"
#include "sync/round.h"

namespace mondrivak {

// The line for one posted action: the event, what was asked and the portal's answer.
QString outcomeText(const OutboxAction& action, const SignupResult& result,
                    const Record& eventTitles);

// The lines of one round, in the order made, all at `now`.
std::vector<ActivityEntry> roundActivity(const RoundResult& result, const Record& eventTitles,
                                         qint64 now);

} // namespace mondrivak

#include "sync/round_activity.h"

#include <gtest/gtest.h>

using namespace mondrivak;

namespace {

OutboxAction signup() {
    OutboxAction action;
    action.id = QStringLiteral("A1b2C3d4");
    action.eventId = QStringLiteral("evt-1");
    action.kind = QStringLiteral("SET");
    action.status = QStringLiteral("SIGNED");
    action.queuedAt = 1;
    return action;
}

} // namespace

// The portal's texts reach the activity log, and state.json with it, cut to their bound.
TEST(OutcomeText, CutsThePortalsTextsToTheirBound) {
    const QString emoji = QStringLiteral("😀");
    const struct {
        QString portal;
        QString shown;
    } cases[] = {
        {QString(maxPortalTextInLine, u'r'), QString(maxPortalTextInLine, u'r')},
        {QString(maxPortalTextInLine + 1, u'r'),
         QString(maxPortalTextInLine - 1, u'r') + QStringLiteral("…")},
        // A character of two code units is never split.
        {QString(maxPortalTextInLine - 2, u'r') + emoji + u'r',
         QString(maxPortalTextInLine - 2, u'r') + QStringLiteral("…")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.portal.size());
        Record titles;
        titles.set(QStringLiteral("evt-1"), c.portal);
        EXPECT_EQ(outcomeText(signup(), {QStringLiteral("A1b2C3d4"), false, c.portal}, titles),
                  c.shown + QStringLiteral(" · Presente · ") + c.shown);
    }
}

/*
 * Checks how the result of a sync round becomes lines for the activity log. Small builders make
 * installations and signup outcomes, one test compares the full list that roundActivity returns
 * for a mixed round, and another checks how outcomeText shortens long titles and errors. The
 * comparison covers order, keys, tones and wording, so changing a text or the order of the lines
 * breaks it.
 */
#include "sync/round_activity.h"

#include <gtest/gtest.h>
#include <ostream>

namespace mondrivak {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of ActivityEntry. Without it a failed comparison would not show readable entries.
void PrintTo(const ActivityEntry& entry, std::ostream* os) {
    *os << entry.key.toStdString() << " | " << entry.at << " | " << entry.tone.toStdString()
        << " | " << entry.text.toStdString();
}

} // namespace mondrivak

using namespace mondrivak;

namespace {

// The folder ends up in the path, and the path in the keys: "_retail_" gives "C:/WoW/_retail_", as
// in the expected "addon:" and "error:" keys.
InstallationEntry entry(const QString& folder, const QString& label, AddonState addon,
                        std::optional<QString> feedError = std::nullopt) {
    return {{QStringLiteral("C:/WoW/") + folder, QStringLiteral("wow"), label, true},
            true,
            std::move(addon),
            std::move(feedError)};
}

// Action and result share one id, as they do for a pair matched after a post.
SignupOutcome outcome(const QString& id, const QString& eventId, const QString& kind,
                      const QString& status, bool ok, std::optional<QString> error = {}) {
    OutboxAction action;
    action.id = id;
    action.eventId = eventId;
    action.kind = kind;
    action.status = status;
    return {action, {id, ok, std::move(error)}};
}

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

// Every kind of line of one round, with its key, tone and text, in the order made.
TEST(RoundActivity, LinesOfARound) {
    RoundResult result;
    // An installed addon gets a line when its second argument is true, even if it also carries a
    // message, as Classic Era does. Kept has false there and gets none, message or not. Unmanaged,
    // absent and removed addons add no addon line, yet Gone still reports its feed error.
    result.installations = {
        entry("_retail_", "Retail", AddonState::installed("0.2.1", true), "disco pieno"),
        entry("_classic_era_", "Classic Era",
              AddonState::installed("0.2.1", true, QStringLiteral("file in uso"))),
        entry("_kept_", "Kept", AddonState::installed("0.2.1", false, QStringLiteral("w"))),
        entry("_classic_", "Classic (MoP)", AddonState::error(QStringLiteral("accesso negato"))),
        entry("_dev_", "Dev", AddonState::devLink(), QString()),
        entry("_own_", "Own", AddonState::unmanaged()),
        entry("_off_", "Off", AddonState::absent()),
        entry("_gone_", "Gone", AddonState::removed(), QStringLiteral("file non trovato")),
    };
    result.problems = {QStringLiteral("Outbox illeggibile"), QStringLiteral("secondo")};
    // A success reads "applicata", a failure shows its own error, and a failure without one falls
    // back to "rifiutata dal portale". For d4 the kind CLEAR decides the wording, "Ritiro",
    // although its status is SIGNED.
    result.outcomes = {
        outcome("a1", "7", "SET", "SIGNED", true),
        outcome("b2", "8", "SET", "TENTATIVE", false, QStringLiteral("Evento chiuso")),
        outcome("c3", "9", "SET", "DECLINED", true),
        outcome("d4", "7", "CLEAR", "SIGNED", false, QStringLiteral("troppo tardi")),
        outcome("e5", "7", "SET", "SIGNED", false),
    };
    Record titles;
    titles.set(QStringLiteral("7"), QStringLiteral("Raid"));
    titles.set(QStringLiteral("8"), QString());
    // An event whose title is a default Value gets the fallback text "Evento non più disponibile".
    titles.set(QStringLiteral("9"), Value());

    const qint64 now = 1700000000123;
    // Addon lines come first, then problems, outcomes and finally feed errors, so Retail appears
    // at both ends. Only the addon keys contain the time; the other keys are the same whenever the
    // same thing happens again.
    const std::vector<ActivityEntry> expected = {
        ActivityEntry::make("addon:C:/WoW/_retail_:0.2.1:1700000000123", now, "info",
                            "Addon 0.2.1 installato in Retail · fai /reload in gioco"),
        ActivityEntry::make("addon:C:/WoW/_classic_era_:0.2.1:1700000000123", now, "info",
                            "Addon 0.2.1 installato in Classic Era · fai /reload in gioco"),
        ActivityEntry::make("error:C:/WoW/_classic_:accesso negato", now, "error",
                            "Classic (MoP): addon non installato (accesso negato)"),
        ActivityEntry::make("problem:Outbox illeggibile", now, "error", "Outbox illeggibile"),
        ActivityEntry::make("problem:secondo", now, "error", "secondo"),
        ActivityEntry::make("action:a1:true", now, "ok", "Raid · Presente · applicata"),
        ActivityEntry::make("action:b2:false", now, "error", " · Forse · Evento chiuso"),
        ActivityEntry::make("action:c3:true", now, "ok",
                            "Evento non più disponibile · Assente · applicata"),
        ActivityEntry::make("action:d4:false", now, "error", "Raid · Ritiro · troppo tardi"),
        ActivityEntry::make("action:e5:false", now, "error",
                            "Raid · Presente · rifiutata dal portale"),
        ActivityEntry::make("error:C:/WoW/_retail_:disco pieno", now, "error",
                            "Retail: dati non scritti (disco pieno)"),
        ActivityEntry::make("error:C:/WoW/_gone_:file non trovato", now, "error",
                            "Gone: dati non scritti (file non trovato)"),
    };
    EXPECT_EQ(roundActivity(result, titles, now), expected);
}

// The portal's texts reach the activity log, and state.json with it, cut to their bound.
TEST(OutcomeText, CutsThePortalsTextsToTheirBound) {
    const QString emoji = QStringLiteral("😀");
    // The ellipsis counts towards the bound: one unit too many leaves bound - 1 letters plus the
    // ellipsis. In the last case the emoji fills units bound - 2 and bound - 1, so a cut after
    // bound - 1 units would keep half of it; the whole emoji goes instead.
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
        // The same text serves as event title and as error, so one call checks the cut on both
        // sides of the line.
        EXPECT_EQ(outcomeText(signup(), {QStringLiteral("A1b2C3d4"), false, c.portal}, titles),
                  c.shown + QStringLiteral(" · Presente · ") + c.shown);
    }
}

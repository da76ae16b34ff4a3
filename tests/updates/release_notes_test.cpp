/*
 * Checks how the body of a release becomes a list of notes, each with an optional scope and a
 * text, by comparing parsed bodies with lists built by three small helpers.
 */
#include "printers.h"
#include "updates/release_notes.h"

#include <gtest/gtest.h>

using namespace mondrivak;

namespace {

ReleaseNote app(const char* text) {
    return {QStringLiteral("App"), QString::fromUtf8(text)};
}
ReleaseNote addon(const char* text) {
    return {QStringLiteral("Addon"), QString::fromUtf8(text)};
}
// For a line without a recognised scope, where the whole line is the text.
ReleaseNote plain(const char* text) {
    return {std::nullopt, QString::fromUtf8(text)};
}

struct NotesCase {
    const char* name;
    std::optional<QString> body;
    QList<ReleaseNote> notes;
};

} // namespace

TEST(ReleaseNotes, Table) {
    // A scope counts only when "App" or "Addon", in this case, is followed directly by a colon and
    // then by some text. Otherwise the trimmed line stays whole: "Addon:   " becomes a plain
    // "Addon:". Blank lines yield no note, and just the first colon splits, so "Addon: ore 20:30"
    // keeps its time.
    const std::vector<NotesCase> cases = {
        {"null body", std::nullopt, {}},
        {"empty body", QString(), {}},
        {"only blank lines", QStringLiteral("\n  \n\t\r\n"), {}},
        {"scopes and plain lines",
         QStringLiteral("App: Nuova finestra\nAddon:Calendario più veloce\nCorrezioni varie"),
         {app("Nuova finestra"), addon("Calendario più veloce"), plain("Correzioni varie")}},
        {"carriage return and line feed as line feed",
         QStringLiteral("App: uno\r\n\r\nAddon: due\r\n"),
         {app("uno"), addon("due")}},
        {"lone carriage return stays in the line", QStringLiteral("App: a\rb"), {app("a\rb")}},
        {"leading spaces before the scope", QStringLiteral("   App:   spazi  "), {app("spazi")}},
        {"scope word and colon only",
         QStringLiteral("App:\nAddon:   "),
         {plain("App:"), plain("Addon:")}},
        {"other case, no colon, longer word",
         QStringLiteral("app: minuscolo\nApp senza due punti\nApplicazione: no\nADDON: no"),
         {plain("app: minuscolo"), plain("App senza due punti"), plain("Applicazione: no"),
          plain("ADDON: no")}},
        {"space before the colon", QStringLiteral("App : testo"), {plain("App : testo")}},
        {"colon inside the text kept", QStringLiteral("Addon: ore 20:30"), {addon("ore 20:30")}},
    };
    // Notes are compared as a list, so their order has to follow the lines of the body.
    for (const NotesCase& c : cases)
        EXPECT_EQ(parseReleaseNotes(c.body), c.notes) << c.name;
}

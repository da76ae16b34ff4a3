#pragma once

#include "foundation/text.h"

#include <QString>

// The user-visible texts of the addon data exchange, kept together as the user reads them.
namespace mondrivak::addonDataTexts {

// Reader of saved-variables files: token faults, followed by " alla posizione <n>".
inline QString unclosedComment() {
    return QStringLiteral("Commento non chiuso");
}
inline QString invalidNumber() {
    return QStringLiteral("Numero non valido");
}
inline QString unclosedString() {
    return QStringLiteral("Stringa non chiusa");
}
inline QString lineBreakInString() {
    return QStringLiteral("A capo dentro una stringa");
}
inline QString escapeOutOfRange() {
    return QStringLiteral("Escape fuori intervallo");
}
inline QString invalidEscape() {
    return QStringLiteral("Escape non valido");
}
inline QString unexpectedCharacter(QChar c) {
    return QStringLiteral("Carattere inatteso \"") + c + u'"';
}
inline QString atPosition(const QString& message, qsizetype position) {
    return message + QStringLiteral(" alla posizione ") + QString::number(position);
}

// Reader of saved-variables files: grammar faults.
inline QString expectedEquals() {
    return QStringLiteral("Atteso \"=\"");
}
inline QString expectedCloseBracket() {
    return QStringLiteral("Atteso \"]\"");
}
inline QString expectedCommaOrBrace() {
    return QStringLiteral("Atteso \",\" o \"}\"");
}
inline QString expectedVariableName() {
    return QStringLiteral("Atteso un nome di variabile");
}
inline QString minusOnlyBeforeNumber() {
    return QStringLiteral("Il segno meno vale solo davanti a un numero");
}
// A name runs as far as the file lets it, and the message goes into the activity log and
// state.json: a name longer than any real one is cut.
inline constexpr qsizetype maxNameInMessage = 64;
inline QString referenceNotAllowed(const QString& name) {
    return QStringLiteral("Riferimento non ammesso: ") + cutText(name, maxNameInMessage);
}
inline QString valueNotAllowed() {
    return QStringLiteral("Valore non ammesso");
}
inline QString keyNotAllowed() {
    return QStringLiteral("Chiave non ammessa");
}
inline QString nestedTooDeep() {
    return QStringLiteral("Tabelle Lua troppo annidate");
}

// Outbox scan problems.
inline QString folderUnreadable(const QString& label, const QString& error) {
    return QStringLiteral("Cartella non leggibile (%1): %2").arg(label, error);
}
inline QString fileIgnored(const QString& label, const QString& account, const QString& error) {
    return QStringLiteral("File ignorato (%1, %2): %3").arg(label, account, error);
}
inline QString fileUnreadable(const QString& label, const QString& account, const QString& error) {
    return QStringLiteral("File non leggibile (%1, %2): %3").arg(label, account, error);
}
inline QString invalidActionIgnored(const QString& label, const QString& account) {
    return QStringLiteral("Azione non valida ignorata (%1, %2)").arg(label, account);
}
inline QString statusRequiredForSet() {
    return QStringLiteral("status è obbligatorio per SET");
}
inline QString invalidField() {
    return QStringLiteral("valore non valido");
}

// Lua writer and feed addon.
inline QString numberNotInLua(const QString& number) {
    return QStringLiteral("Numero non rappresentabile in Lua: ") + number;
}
// A feed that the game's Lua could not load; shown after "dati non scritti".
inline QString feedTooDeepForGame() {
    return QStringLiteral("il gioco non potrebbe caricarli: troppi livelli annidati");
}
inline QString feedTooManyValuesForGame() {
    return QStringLiteral("il gioco non potrebbe caricarli: troppi valori diversi");
}
inline QString luaTextTooLong() {
    return QStringLiteral("dati del portale troppo grandi da scrivere");
}
inline QString tocWithoutInterface() {
    return QStringLiteral("Mondrivak.toc non ha una riga ## Interface");
}
inline QString feedTocNotes() {
    return QStringLiteral(
        "## Notes: Dati del portale scritti da Mondrivak Companion. Non modificare a mano.");
}
inline QString feedLuaHeader() {
    return QStringLiteral("-- Scritto da Mondrivak Companion: non modificare a mano.");
}

} // namespace mondrivak::addonDataTexts

/*
 * Holds the wording of portal failures as inline functions, so that several source files can
 * include them without clashing definitions.
 */
#pragma once

#include <QString>

// The portal client's own texts, in one place.
namespace mondrivak::portalTexts {

// An answer outside 200..299; never shown, only its kind counts.
inline QString apiError(int status) {
    // The status goes in as decimal digits: 503 gives "API error 503".
    return QStringLiteral("API error %1").arg(status);
}
inline QString unreachable() {
    return QStringLiteral("Portale non raggiungibile");
}
inline QString answerInterrupted() {
    return QStringLiteral("Risposta del portale interrotta");
}
inline QString requestCancelled() {
    return QStringLiteral("Richiesta al portale annullata");
}
inline QString timedOut() {
    return QStringLiteral("Il portale non ha risposto in tempo");
}
inline QString answerTooLarge() {
    return QStringLiteral("Risposta del portale troppo grande");
}
// The checks in wire_records.cpp throw this as the text of their Error, for example when
// `interval` is negative or `deviceCode` is not a text.
inline QString malformedAnswer() {
    return QStringLiteral("Risposta del portale non valida");
}
inline QString addressRefused() {
    return QStringLiteral("Indirizzo del portale non ammesso");
}
inline QString verificationUrlRefused() {
    return QStringLiteral("Indirizzo di verifica non ammesso");
}
inline QString malformedHeader() {
    return QStringLiteral("Intestazione della richiesta non valida");
}

} // namespace mondrivak::portalTexts

#pragma once

#include <QString>

// The portal client's own texts, in one place.
namespace mondrivak::portalTexts {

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

/*
 * Holds the fixed texts as inline constants and builds the variable ones with small functions that
 * fill numbered placeholders. Being inline, each constant is one object however many translation
 * units include the header. Some constants are whole lines, while others are pieces that carry
 * their own spaces or separators, so joining them needs no extra punctuation.
 */
#pragma once

#include <QString>

// Every Italian text that the sync engine shows, in one place.
namespace mondrivak::syncTexts {

// Activity lines.
inline const QString missingEvent = QStringLiteral("Evento non più disponibile");
inline const QString clearAction = QStringLiteral("Ritiro");
// The trailing underscore is needed because `signed` is a C++ keyword.
inline const QString signed_ = QStringLiteral("Presente");
inline const QString tentative = QStringLiteral("Forse");
inline const QString declined = QStringLiteral("Assente");
inline const QString applied = QStringLiteral("applicata");
// A refused action whose answer carries no reason of its own.
inline const QString refusedWithoutReason = QStringLiteral("rifiutata dal portale");
// The spaces on both sides belong to the separator, so the joined pieces need none of their own.
inline const QString lineSeparator = QStringLiteral(" · ");

// Both values go into one arg call, which replaces the markers in a single pass: a "%2" inside
// `version` stays as it is, where chained calls would replace it with the label.
inline QString addonInstalled(const QString& version, const QString& label) {
    return QStringLiteral("Addon %1 installato in %2 · fai /reload in gioco").arg(version, label);
}
inline QString addonNotInstalled(const QString& label, const QString& message) {
    return QStringLiteral("%1: addon non installato (%2)").arg(label, message);
}
// As above, one arg call keeps percent signs in `error` intact.
inline QString feedNotWritten(const QString& label, const QString& error) {
    return QStringLiteral("%1: dati non scritti (%2)").arg(label, error);
}

// Round problems.
inline const QString refusedSlice =
    QStringLiteral("Il portale ha rifiutato un invio di iscrizioni (richiesta non valida)");
inline const QString feedNotAnObject = QStringLiteral("risposta del portale senza dati");
inline const QString noResults = QStringLiteral("risposta del portale senza risultati");

// Controller.
inline const QString roundFailedPrefix = QStringLiteral("Sincronizzazione non riuscita: ");
// The text quotes a label between the guillemets, so it has to change together with that label.
inline const QString revokedLine = QStringLiteral(
    "Collegamento revocato dal portale: premi «Collega il tuo account» per ricollegare l'app");
inline const QString linkFailed = QStringLiteral("Portale non raggiungibile: riprova tra poco");
inline const QString unlinkedLine = QStringLiteral("App scollegata dal tuo account");
inline const QString linkDenied = QStringLiteral("Collegamento rifiutato sul portale");
inline const QString linkExpired = QStringLiteral("Codice scaduto: riprova");

// Last problem, by round status.
inline const QString problemNetwork = QStringLiteral("portale non raggiungibile");
// These problem texts start in lower case, unlike the status lines below for the same conditions,
// so the two sets are not interchangeable even where the words match.
inline const QString problemRateLimited = QStringLiteral("troppe richieste al portale");
inline const QString problemRevoked = QStringLiteral("collegamento revocato dal portale");
inline const QString problemForbidden = QStringLiteral("account non autorizzato a usare l'app");
inline const QString problemOutdated =
    QStringLiteral("app da aggiornare: il portale usa un formato più recente");

// Status line.
inline const QString statusLinkPending = QStringLiteral("In attesa dell'approvazione sul portale");
inline const QString statusSyncing = QStringLiteral("Sincronizzazione…");
inline const QString statusStarting = QStringLiteral("Avvio…");
inline const QString statusUnlinked = QStringLiteral("Non collegata al portale");
inline const QString statusUpdatedPrefix = QStringLiteral("Aggiornato ");
inline const QString statusLinked = QStringLiteral("Collegata");
inline const QString statusNetwork = QStringLiteral("Portale non raggiungibile");
// Starts with its own separator and ends in a space, so it fits between a status and a relative
// time: statusNetwork, this and inSeconds(30) give "Portale non raggiungibile · nuovo tentativo
// tra 30 s".
inline const QString statusRetryPrefix = QStringLiteral(" · nuovo tentativo ");
inline const QString statusRateLimited =
    QStringLiteral("Troppe richieste · riprovo al prossimo giro");
inline const QString statusRevoked = QStringLiteral("Scollegata dal portale · ricollega l'app");
inline const QString statusForbidden = QStringLiteral("Account non autorizzato a usare l'app");
inline const QString statusOutdated =
    QStringLiteral("App da aggiornare: il portale usa un formato più recente");

// Tray tooltip.
inline const QString tooltipPrefix = QStringLiteral("Mondrivak · ");
// Already contains the text of tooltipPrefix; putting both together would show the name twice.
inline const QString tooltipUpdatedAt = QStringLiteral("Mondrivak · aggiornato alle ");

// Relative times.
inline const QString now = QStringLiteral("adesso");
// Takes whole minutes and neither rounds nor checks them: 0 gives "0 min fa", not the text of
// `now`.
inline QString minutesAgo(qint64 minutes) {
    return QStringLiteral("%1 min fa").arg(minutes);
}
inline QString hoursAgo(qint64 hours) {
    return QStringLiteral("%1 h fa").arg(hours);
}
// A negative count is printed as it is, "tra -5 s", so a moment already past has to be handled
// before the call.
inline QString inSeconds(qint64 seconds) {
    return QStringLiteral("tra %1 s").arg(seconds);
}
inline QString inMinutes(qint64 minutes) {
    return QStringLiteral("tra %1 min").arg(minutes);
}

// Indexed from 0 while QDate::month() counts from 1: March is month 3 and monthNames[2]. The 0
// that an invalid date returns would give index -1, outside the array.
inline const QString monthNames[12] = {
    QStringLiteral("gennaio"), QStringLiteral("febbraio"), QStringLiteral("marzo"),
    QStringLiteral("aprile"),  QStringLiteral("maggio"),   QStringLiteral("giugno"),
    QStringLiteral("luglio"),  QStringLiteral("agosto"),   QStringLiteral("settembre"),
    QStringLiteral("ottobre"), QStringLiteral("novembre"), QStringLiteral("dicembre"),
};

} // namespace mondrivak::syncTexts

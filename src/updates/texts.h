#pragma once

#include <QString>

// Every text that the self-update shows, in one place: Italian, but for the updater service's
// one fixed English wording and the log's line on a failed install below.
namespace mondrivak::updateTexts {

// Update controller.
inline const QString checkFailed =
    QStringLiteral("Controllo degli aggiornamenti non riuscito: riprova più tardi");
inline const QString checkFailedWarning =
    QStringLiteral("Controllo degli aggiornamenti non riuscito");
inline const QString installFailedPrefix = QStringLiteral("Aggiornamento non riuscito: ");

// Updater service: the endings of "Aggiornamento non riuscito: …". A download that the server
// refuses is told in the updater service's fixed wording.
inline const QString downloadStatusPrefix = QStringLiteral("Download request failed with status: ");
inline const QString timedOut = QStringLiteral("tempo scaduto");
inline QString networkFailed(const QString& detail) {
    return QStringLiteral("connessione non riuscita (%1)").arg(detail);
}
inline const QString redirectRefused =
    QStringLiteral("il server ha rimandato a un indirizzo non sicuro");
inline QString packageTooLarge(qint64 bound) {
    return QStringLiteral("pacchetto troppo grande (oltre %1 MiB)").arg(bound / (1024 * 1024));
}
inline const QString packageAddressRefused =
    QStringLiteral("indirizzo del pacchetto non valido o non sicuro");
inline const QString notNewer =
    QStringLiteral("la versione offerta non è più recente di quella installata");
inline const QString signatureUnreadable = QStringLiteral("firma del pacchetto illeggibile");
inline const QString signatureOtherKey =
    QStringLiteral("il pacchetto è firmato con una chiave diversa da quella del programma");
inline const QString signatureInvalid = QStringLiteral("firma del pacchetto non valida");
inline const QString signatureCommentInvalid =
    QStringLiteral("commento firmato del pacchetto non valido");
inline const QString signatureWithoutVersion =
    QStringLiteral("la firma del pacchetto non indica la versione");
inline QString signatureOtherVersion(const QString& signedFor, const QString& offered) {
    return QStringLiteral("il pacchetto è firmato per la versione %1, non per la %2")
        .arg(signedFor, offered);
}

// Check failures: never shown to the player, only logged.
inline const QString publicKeyInvalid =
    QStringLiteral("chiave pubblica degli aggiornamenti non valida");
inline QString manifestStatus(int status) {
    return QStringLiteral("il server degli aggiornamenti ha risposto %1").arg(status);
}
inline QString manifestTooLarge(qint64 bound) {
    return QStringLiteral("descrizione dell'aggiornamento troppo grande (oltre %1 MiB)")
        .arg(bound / (1024 * 1024));
}
inline QString manifestInvalid(const QString& detail) {
    return QStringLiteral("descrizione dell'aggiornamento non valida: %1").arg(detail);
}
// What is wrong with the manifest, after manifestInvalid.
inline QString manifestMissing(const QString& key) {
    return QStringLiteral("manca \"%1\"").arg(key);
}
inline const QString manifestNotObject = QStringLiteral("non è un oggetto JSON");
inline const QString manifestNotesNotText = QStringLiteral("\"notes\" non è un testo");
inline const QString manifestPlatformsNotObject = QStringLiteral("\"platforms\" non è un oggetto");
inline QString manifestNoPackage(const QString& platform) {
    return QStringLiteral("nessun pacchetto per %1").arg(platform);
}
inline const QString manifestUrlInvalid = QStringLiteral("\"url\" non è un indirizzo");
inline const QString manifestVersionInvalid = QStringLiteral("\"version\" non valida");

// The log's line, in English, when the update's waiter started the program again after an
// install that did not succeed: msiexec's status, and what it means for the statuses that a
// player meets, as Windows Installer words them.
inline QString installFailedWarning(quint32 status) {
    const QString line = QStringLiteral("The update was not installed: msiexec ended with %1");
    switch (status) {
    case 1602:
        return line.arg(status) + QStringLiteral(" (the install was cancelled)");
    case 1603:
        return line.arg(status) + QStringLiteral(" (a fatal error during the install)");
    case 1618:
        return line.arg(status) + QStringLiteral(" (another installation was in progress)");
    case 1619:
    case 1620:
        return line.arg(status) + QStringLiteral(" (the package could not be opened)");
    case 1625:
        return line.arg(status) + QStringLiteral(" (system policy forbids the install)");
    default:
        return line.arg(status);
    }
}

} // namespace mondrivak::updateTexts

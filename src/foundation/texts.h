#pragma once

#include <QString>
#include <QtGlobal>

// The foundation's texts that reach the user, in one place.
namespace mondrivak::foundationTexts {

// describeError: the fixed texts of Windows error codes (osErrorText), and its fallbacks.
inline const QString fileNotFound = QStringLiteral("file non trovato");
inline const QString folderNotFound = QStringLiteral("cartella non trovata");
inline const QString accessDenied = QStringLiteral(
    "accesso negato: chiudi i programmi che usano la cartella o controlla i permessi");
inline const QString fileInUse =
    QStringLiteral("file in uso da un altro programma (WoW, un antivirus o Esplora file)");
inline const QString diskFull = QStringLiteral("disco pieno");
inline const QString folderNotEmpty = QStringLiteral("la cartella non è vuota");
inline const QString nameTaken = QStringLiteral("esiste già un file con questo nome");
inline QString systemError(const QString& code) {
    return QStringLiteral("errore di sistema ") + code;
}
inline const QString unknownError = QStringLiteral("errore sconosciuto");

// The file port's refusals of what readText does not read.
inline QString notRegularFile(const QString& path) {
    return QStringLiteral("non è un file normale (una pipe, un dispositivo o un socket): %1")
        .arg(path);
}
inline QString fileTooLarge(qint64 bound, const QString& path) {
    return QStringLiteral("file troppo grande (oltre %1 MiB): %2")
        .arg(bound / (1024 * 1024))
        .arg(path);
}

// The file scope's refusal of a path outside it (no error code).
inline QString pathRefused(const QString& path) {
    return QStringLiteral("percorso non consentito: %1").arg(path);
}

// JSON: a text that is not JSON, and a value nested past the limit either way.
inline const QString jsonInvalid = QStringLiteral("JSON non valido");
inline const QString jsonTooDeep = QStringLiteral("JSON troppo annidato");

// A program version that does not read as a semantic version.
inline QString invalidVersion(const QString& version) {
    return QStringLiteral("versione del programma non valida: %1").arg(version);
}

} // namespace mondrivak::foundationTexts

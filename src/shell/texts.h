#pragma once

#include "platform/texts.h"

#include <QString>
#include <cstddef>
#include <string_view>

// The desktop shell's own texts, in one place.
namespace mondrivak::shellTexts {

// Tray menu.
inline const QString menuOpen = QStringLiteral("Apri");
inline const QString menuSync = QStringLiteral("Sincronizza ora");
inline const QString menuQuit = QStringLiteral("Esci");

// Reports on the error stream when the program cannot start or go on.
inline QString threadFailed(std::size_t stackBytes) {
    return QStringLiteral("unable to create thread with %1MiB stack")
        .arg(stackBytes / (1024 * 1024));
}
inline const QString contextFailed =
    QStringLiteral("the generated application context failed during its creation");
inline const QString runFailed = QStringLiteral("error while running Mondrivak Companion");
// Why the window could not be made, for the log: its process did not start, or ended at once.
inline QString windowNotStarted(const QString& detail) {
    return QStringLiteral("the window process could not start: %1").arg(detail);
}
inline const QString windowCrashed = QStringLiteral("the window process crashed");
inline QString windowEnded(int status) {
    return QStringLiteral("the window process ended with status %1").arg(status);
}

// Set-up steps that found nothing to work with: the first two reach the page, the others end
// the start with their report.
inline const QString noDataFolder =
    QStringLiteral("cartella dei dati dell'applicazione non disponibile");
inline const QString startWithSystemMissing =
    QStringLiteral("avvio con il sistema non ancora registrato");
inline const QString noTrayIcon = QStringLiteral("no default window icon for the tray icon");
inline const QString noUpdateEndpoint = QStringLiteral("no update endpoint");

// The window that the user asked for could not be made; the reason goes to the log.
inline const QString windowNotOpened = QStringLiteral("Impossibile aprire la finestra.");

// Rejections of commands.
inline QString commandNotFound(const QString& name) {
    return QStringLiteral("Command %1 not found").arg(name);
}
inline QString invalidArgs(const QString& key, const QString& command, const QString& reason) {
    return QStringLiteral("invalid args `%1` for command `%2`: %3").arg(key, command, reason);
}
inline QString missingKey(const QString& command, const QString& key) {
    return QStringLiteral("command %1 missing required key %2").arg(command, key);
}
inline QString bytesPayload(const QString& command, const QString& key) {
    return QStringLiteral("command %1 expected a value for key %2 but the IPC call used a bytes "
                          "payload")
        .arg(command, key);
}
inline QString invalidType(const QString& found, const QString& expected) {
    return QStringLiteral("invalid type: %1, expected %2").arg(found, expected);
}

// Credential store.
inline QString credentialText(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}
inline const QString credentialNotFound = credentialText(platformTexts::credentialNotFound);
inline QString credentialNoAccess(const QString& detail) {
    return credentialText(platformTexts::credentialNoAccess) + detail;
}
inline QString credentialPlatformFailure(const QString& detail) {
    return credentialText(platformTexts::credentialPlatformFailure) + detail;
}
inline const QString credentialNotUtf8 = credentialText(platformTexts::credentialNotUtf8);
inline const QString credentialTooLong = credentialText(platformTexts::credentialTooLongBefore) +
                                         QString::number(platformTexts::maxSecretUnits * 2) +
                                         credentialText(platformTexts::credentialTooLongAfter);
// Linux: nothing on the session bus keeps secrets, so there is no store to ask.
inline const QString credentialNoSecretService = QStringLiteral(
    "manca il portachiavi del sistema: nessun programma offre il servizio Secret Service "
    "(org.freedesktop.secrets); installa gnome-keyring o un altro portachiavi");

} // namespace mondrivak::shellTexts

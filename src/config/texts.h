#pragma once

#include <QString>

// The texts of the configuration and access control, kept together: Italian, but for the
// refusal of a command, which keeps the English wording of the bridge's refusals.
namespace mondrivak::configTexts {

// A command that the caller may not call, whether a native command or one of the table's.
inline QString commandNotAllowed(const QString& command) {
    return QStringLiteral("Command %1 not allowed by ACL").arg(command);
}

inline QString addressRefused(const QString& url) {
    return QStringLiteral("indirizzo non consentito: %1").arg(url);
}

inline QString invalidPortalAddress(const QString& url) {
    return QStringLiteral("indirizzo del portale non valido: %1").arg(url);
}

inline QString invalidUpdateAddress(const QString& url) {
    return QStringLiteral("indirizzo degli aggiornamenti non valido: %1").arg(url);
}

inline QString invalidApplicationIdentifier(const QString& identifier) {
    return QStringLiteral("identificativo dell'applicazione non valido: %1").arg(identifier);
}

} // namespace mondrivak::configTexts

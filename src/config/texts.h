#pragma once

#include <QString>

// The Italian texts of the configuration and access control, kept together.
namespace mondrivak::configTexts {

inline QString operationRefused(const QString& operation) {
    return QStringLiteral("operazione non consentita: %1").arg(operation);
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

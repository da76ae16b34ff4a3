#pragma once

#include "foundation/async.h"
#include "foundation/error.h"
#include "foundation/ports.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#ifndef Q_OS_WIN
#include <qt6keychain/keychain.h>
#endif

namespace mondrivak {

inline const QString tokenCredentialUser = QStringLiteral("companion-token");

#ifndef Q_OS_WIN
// The store's failure with its display text. Only "not found" is told apart by the callers.
Error credentialStoreError(QKeychain::Error error, const QString& detail);
#endif

// The one credential that holds the portal token: service = the application identifier, user
// "companion-token", in the system's credential store and nowhere else. Operations run one at a
// time; failures throw Error with the store's display text.
class TokenCredential final : public KeychainPort {
public:
    explicit TokenCredential(QString service);

    QCoro::Task<std::optional<QString>> get() override;
    QCoro::Task<> set(QString token) override;
    QCoro::Task<> remove() override;

    const QString& service() const { return m_service; }

private:
    QString m_service;
    AsyncLock m_lock;
};

} // namespace mondrivak

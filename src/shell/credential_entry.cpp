#include "shell/credential_entry.h"

#include "foundation/error.h"
#include "shell/texts.h"

#ifdef Q_OS_WIN
#include "platform/windows/credential_store.h"
#include "platform/windows/qt_glue.h"
#else
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QStringDecoder>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>
#endif

namespace mondrivak {

TokenCredential::TokenCredential(QString service)
    : m_service(std::move(service)) {}

#ifdef Q_OS_WIN

namespace {

// The Credential Manager's own entry, with the texts of its failures; each call opens it afresh.
platform::CredentialEntry tokenEntry(const QString& service) {
    return {platform::toWide(service), platform::toWide(tokenCredentialUser)};
}

} // namespace

QCoro::Task<std::optional<QString>> TokenCredential::get() {
    const auto guard = co_await m_lock.lock();
    auto work = [service = m_service] {
        return platform::translated([&]() -> std::optional<QString> {
            const auto secret = tokenEntry(service).read();
            if (!secret)
                return std::nullopt;
            return platform::fromWide(*secret);
        });
    };
    co_return co_await onWorker(std::move(work));
}

QCoro::Task<> TokenCredential::set(QString token) {
    const auto guard = co_await m_lock.lock();
    auto work = [service = m_service, token = std::move(token)] {
        platform::translated([&] { tokenEntry(service).write(platform::toWide(token)); });
    };
    co_await onWorker(std::move(work));
}

QCoro::Task<> TokenCredential::remove() {
    const auto guard = co_await m_lock.lock();
    auto work = [service = m_service] {
        platform::translated([&] { tokenEntry(service).remove(); });
    };
    co_await onWorker(std::move(work));
}

#else

namespace {

// What keeps secrets on the session bus: the Secret Service, or KDE's wallet, which the store uses
// on a KDE desktop.
const QStringList keychainServiceNames = {
    QStringLiteral("org.freedesktop.secrets"),
    QStringLiteral("org.kde.kwalletd5"),
    QStringLiteral("org.kde.kwalletd"),
};

// Whether the session bus has a keychain running or can start one; a bus that cannot be asked
// has none. An answer that does not come counts as one there, so that the store's own failure
// is told instead.
bool keychainOffered() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface* names = bus.interface();
    const QDBusReply<QStringList> startable = names->activatableServiceNames();
    for (const QString& name : keychainServiceNames) {
        const QDBusReply<bool> running = names->isServiceRegistered(name);
        if (!running.isValid() || running.value())
            return true;
        if (!startable.isValid() || startable.value().contains(name))
            return true;
    }
    return false;
}

// The failure of a finished job with its display text. Where nothing on the bus keeps secrets,
// the store's own text (a D-Bus message) would not tell the player what is missing; any other
// failure, a refused wallet among them, keeps the store's text.
QCoro::Task<Error> storeError(const QKeychain::Job& job) {
    Error error = credentialStoreError(job.error(), job.errorString());
    auto ask = [] { return keychainOffered(); };
    const bool offered = co_await onWorker(std::move(ask));
    if (!offered)
        error = Error(shellTexts::credentialNoSecretService);
    co_return error;
}

template <typename JobType> void prepare(JobType& job) {
    job.setAutoDelete(false);
    // The token lives in the system's store or nowhere: never in a plain settings file.
    job.setInsecureFallback(false);
    job.setKey(tokenCredentialUser);
}

} // namespace

Error credentialStoreError(QKeychain::Error error, const QString& detail) {
    switch (error) {
    case QKeychain::EntryNotFound:
        return Error(shellTexts::credentialNotFound);
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::NoBackendAvailable:
        return Error(shellTexts::credentialNoAccess(detail));
    default:
        return Error(shellTexts::credentialPlatformFailure(detail));
    }
}

QCoro::Task<std::optional<QString>> TokenCredential::get() {
    const auto guard = co_await m_lock.lock();
    QKeychain::ReadPasswordJob job(m_service);
    prepare(job);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError) {
        const Error failure = co_await storeError(job);
        throw failure;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString token = decoder.decode(job.binaryData());
    if (decoder.hasError())
        throw Error(shellTexts::credentialNotUtf8);
    co_return token;
}

QCoro::Task<> TokenCredential::set(QString token) {
    if (std::size_t(token.size()) > platformTexts::maxSecretUnits)
        throw Error(shellTexts::credentialTooLong);
    const auto guard = co_await m_lock.lock();
    QKeychain::WritePasswordJob job(m_service);
    prepare(job);
    job.setTextData(token);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() != QKeychain::NoError) {
        const Error failure = co_await storeError(job);
        throw failure;
    }
}

QCoro::Task<> TokenCredential::remove() {
    const auto guard = co_await m_lock.lock();
    QKeychain::DeletePasswordJob job(m_service);
    prepare(job);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) {
        const Error failure = co_await storeError(job);
        throw failure;
    }
}

#endif

} // namespace mondrivak

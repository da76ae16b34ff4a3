#include "shell/credential_entry.h"

#include "foundation/error.h"
#include "shell/texts.h"

#include <QStringDecoder>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace mondrivak {

namespace {

// The store's failure as its display text. Only "not found" is told apart by the callers.
Error storeError(const QKeychain::Job& job) {
    switch (job.error()) {
    case QKeychain::EntryNotFound:
        return Error(shellTexts::credentialNotFound);
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::NoBackendAvailable:
        return Error(shellTexts::credentialNoAccess(job.errorString()));
    default:
        return Error(shellTexts::credentialPlatformFailure(job.errorString()));
    }
}

template <typename JobType> void prepare(JobType& job) {
    job.setAutoDelete(false);
    // The token lives in the system's store or nowhere: never in a plain settings file.
    job.setInsecureFallback(false);
    job.setKey(tokenCredentialUser);
}

} // namespace

TokenCredential::TokenCredential(QString service)
    : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> TokenCredential::get() {
    const auto guard = co_await m_lock.lock();
    QKeychain::ReadPasswordJob job(m_service);
    prepare(job);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw storeError(job);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString token = decoder.decode(job.binaryData());
    if (decoder.hasError())
        throw Error(shellTexts::credentialNotUtf8);
    co_return token;
}

QCoro::Task<> TokenCredential::set(QString token) {
    if (token.size() > maxTokenUnits)
        throw Error(shellTexts::credentialTooLong(QStringLiteral("password encoded as UTF-16"),
                                                  maxTokenUnits * 2));
    const auto guard = co_await m_lock.lock();
    QKeychain::WritePasswordJob job(m_service);
    prepare(job);
    job.setTextData(token);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() != QKeychain::NoError)
        throw storeError(job);
}

QCoro::Task<> TokenCredential::remove() {
    const auto guard = co_await m_lock.lock();
    QKeychain::DeletePasswordJob job(m_service);
    prepare(job);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw storeError(job);
}

} // namespace mondrivak

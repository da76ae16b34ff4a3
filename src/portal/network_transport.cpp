#include "portal/network_transport.h"

#include "foundation/completion.h"
#include "foundation/error.h"
#include "portal/texts.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <brotli/decode.h>

namespace mondrivak {

namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;
using ManagerPtr = std::shared_ptr<QNetworkAccessManager>;

// Failures of the exchange itself, as opposed to the codes that Qt derives from an HTTP status.
// (A 407 from the server reads as ProxyAuthenticationRequiredError and stays an answer.)
bool isExchangeFailure(QNetworkReply::NetworkError error) {
    const int code = int(error);
    if (code >= 1 && code <= 99)
        return true;
    if (error == QNetworkReply::ProxyAuthenticationRequiredError)
        return false;
    return (code >= 101 && code <= 199) || error == QNetworkReply::ContentReSendError ||
           error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

Error exchangeError(QNetworkReply::NetworkError error, bool answerStarted) {
    if (error == QNetworkReply::OperationCanceledError)
        return Error(portalTexts::requestCancelled());
    return Error(answerStarted ? portalTexts::answerInterrupted() : portalTexts::unreachable());
}

bool isSafeHeader(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

QNetworkRequest makeRequest(const HttpRequest& request) {
    QNetworkRequest out(QUrl(request.url, QUrl::StrictMode));
    // The token must reach the portal only, so no redirect is followed at all.
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    out.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    out.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    out.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    out.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    out.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The caller's deadline covers the whole exchange; Qt's own limit is an inactivity limit.
    out.setTransferTimeout(0);
    // The body is decoded here, not by Qt, whose decoder (6.4) can end a highly compressible
    // answer early without an error, and refuses one that expands much from 10 MiB on: the
    // bound must count the whole answer as decoded, within it or past it. A server without
    // Brotli answers plainly.
    out.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("br"));
    for (const auto& [name, value] : request.headers.entries()) {
        if (!isSafeHeader(name) || !isSafeHeader(value))
            throw Error(portalTexts::malformedHeader());
        out.setRawHeader(name, value);
    }
    return out;
}

// Resumes from the event loop once more of the body has come or the exchange has ended.
QCoro::Task<> moreOfTheBody(QNetworkReply* reply) {
    Completion<> woken;
    const auto wake = [woken]() mutable { woken.complete(); };
    const auto arrived =
        QObject::connect(reply, &QNetworkReply::readyRead, reply, wake, Qt::QueuedConnection);
    const auto ended =
        QObject::connect(reply, &QNetworkReply::finished, reply, wake, Qt::QueuedConnection);
    co_await woken;
    QObject::disconnect(arrived);
    QObject::disconnect(ended);
}

// A Brotli body decoded as it comes, onto the end of the body read so far and never past one byte
// over the bound, so that an answer that expands without end costs no more than that.
class BrotliBody {
public:
    BrotliBody()
        : m_decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr),
                    &BrotliDecoderDestroyInstance) {
        if (!m_decoder)
            throw std::bad_alloc();
    }

    // False for a broken stream, or for bytes after its end.
    bool take(QByteArrayView coded, QByteArray& body) {
        if (m_ended)
            return coded.isEmpty();
        auto in = reinterpret_cast<const std::uint8_t*>(coded.data());
        std::size_t inLeft = std::size_t(coded.size());
        for (;;) {
            const qsizetype had = body.size();
            // The body at most doubles at each step, so that growing it copies no more than its
            // size in all.
            const qsizetype room = qsizetype(
                std::min<qint64>(maxAnswerBytes + 1 - had, std::max<qsizetype>(had, 64 * 1024)));
            if (room == 0)
                return true; // past the bound, which the caller sees
            body.resize(had + room);
            auto out = reinterpret_cast<std::uint8_t*>(body.data() + had);
            std::size_t outLeft = std::size_t(room);
            const BrotliDecoderResult result = BrotliDecoderDecompressStream(
                m_decoder.get(), &inLeft, &in, &outLeft, &out, nullptr);
            body.truncate(had + room - qsizetype(outLeft));
            switch (result) {
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                return true;
            case BROTLI_DECODER_RESULT_SUCCESS:
                m_ended = true;
                return inLeft == 0;
            case BROTLI_DECODER_RESULT_ERROR:
                return false;
            }
            return false;
        }
    }
    bool ended() const { return m_ended; }

private:
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> m_decoder;
    bool m_ended = false;
};

class NetworkResponse final : public HttpResponse {
public:
    NetworkResponse(ManagerPtr manager, ReplyPtr reply, int status, AbortSignalPtr signal,
                    AbortSignal::ListenerId listener)
        : m_manager(std::move(manager))
        , m_reply(std::move(reply))
        , m_status(status)
        , m_signal(std::move(signal))
        , m_listener(listener) {}
    NetworkResponse(const NetworkResponse&) = delete;
    NetworkResponse& operator=(const NetworkResponse&) = delete;
    ~NetworkResponse() override {
        if (m_signal)
            m_signal->removeListener(m_listener);
        if (!m_reply->isFinished())
            m_reply->abort();
    }

    int status() const override { return m_status; }

    // Read as it comes, so that an answer past the bound is dropped before it is all in memory.
    QCoro::Task<QByteArray> readBody() override {
        QNetworkReply* reply = m_reply.get();
        const QByteArray coding = reply->rawHeader(QByteArrayLiteral("Content-Encoding"));
        std::optional<BrotliBody> brotli;
        if (coding.compare(QByteArrayLiteral("br"), Qt::CaseInsensitive) == 0) {
            brotli.emplace();
        } else if (!coding.isEmpty() &&
                   coding.compare(QByteArrayLiteral("identity"), Qt::CaseInsensitive) != 0) {
            reply->abort();
            throw Error(portalTexts::malformedAnswer());
        }
        QByteArray body;
        // Room for the announced length at once, and each piece read straight into it: a body
        // of megabytes grown piece by piece would be copied into ever larger fresh buffers.
        if (!brotli) {
            const qint64 announced =
                reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            body.reserve(qsizetype(std::clamp<qint64>(announced, 0, maxAnswerBytes + 1)));
        }
        for (;;) {
            if (!brotli) {
                takePlain(body);
            } else if (!takeCoded(*brotli, body)) {
                reply->abort();
                throw Error(portalTexts::malformedAnswer());
            }
            if (body.size() > maxAnswerBytes) {
                reply->abort();
                throw Error(portalTexts::answerTooLarge());
            }
            if (reply->isFinished() && reply->bytesAvailable() == 0)
                break;
            co_await moreOfTheBody(reply);
        }
        if (isExchangeFailure(reply->error()))
            throw exchangeError(reply->error(), true);
        if (brotli && !brotli->ended())
            throw Error(portalTexts::malformedAnswer());
        co_return body;
    }

private:
    // What has come, up to one byte past the bound.
    void takePlain(QByteArray& body) {
        QNetworkReply* reply = m_reply.get();
        const qsizetype had = body.size();
        const qint64 wanted = std::min(reply->bytesAvailable(), maxAnswerBytes + 1 - had);
        body.resize(had + qsizetype(wanted));
        body.truncate(had + qsizetype(std::max<qint64>(reply->read(body.data() + had, wanted), 0)));
    }

    // What has come, a piece at a time, until the body passes the bound; false for a broken
    // stream.
    bool takeCoded(BrotliBody& brotli, QByteArray& body) {
        QNetworkReply* reply = m_reply.get();
        while (reply->bytesAvailable() > 0 && body.size() <= maxAnswerBytes) {
            const QByteArray coded = reply->read(64 * 1024);
            if (!brotli.take(coded, body))
                return false;
        }
        return true;
    }

    ManagerPtr m_manager; // outlives the reply, which it parents
    ReplyPtr m_reply;
    int m_status;
    AbortSignalPtr m_signal;
    AbortSignal::ListenerId m_listener;
};

class NetworkTransport final : public HttpTransport {
public:
    NetworkTransport()
        : m_manager(std::make_shared<QNetworkAccessManager>()) {
        m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }

    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override {
        if (request.signal && request.signal->isRaised())
            throw Error(portalTexts::requestCancelled());
        const QNetworkRequest networkRequest = makeRequest(request);
        const QByteArray body = request.body ? request.body->toUtf8() : QByteArray();
        const auto manager = m_manager;
        ReplyPtr reply(manager->sendCustomRequest(networkRequest, request.method.toLatin1(), body));

        AbortSignal::ListenerId listener = 0;
        if (request.signal) {
            listener = request.signal->addListener([guard = QPointer<QNetworkReply>(reply.get())] {
                if (guard)
                    guard->abort();
            });
        }

        // Resumed from the event loop, not from inside the reply's own signal.
        Completion<> arrived;
        const auto onProgress = [raw = reply.get(), arrived]() mutable {
            if (raw->isFinished() ||
                raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                arrived.complete();
        };
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), onProgress,
                         Qt::QueuedConnection);
        QObject::connect(reply.get(), &QNetworkReply::finished, reply.get(), onProgress,
                         Qt::QueuedConnection);
        co_await arrived;

        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Once a status has come, a failure later in the exchange shows when the body is read.
        if (!status.isValid()) {
            if (request.signal)
                request.signal->removeListener(listener);
            const auto error = reply->error();
            throw exchangeError(error == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError
                                                                : error,
                                false);
        }
        co_return std::make_unique<NetworkResponse>(manager, std::move(reply), status.toInt(),
                                                    request.signal, listener);
    }

private:
    ManagerPtr m_manager;
};

} // namespace

HttpTransportPtr makeNetworkTransport() {
    return std::make_shared<NetworkTransport>();
}

} // namespace mondrivak

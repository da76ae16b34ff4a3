/*
 * Runs one GET as a coroutine and turns its outcome into an answer or an Error. The reply's
 * signals and a deadline timer record what happens in a shared Exchange and end the request early
 * by aborting the reply. The finished signal then completes the wait, and the coroutine reads the
 * flags in a fixed order to choose the result. The flags have no lock, so the handlers and the
 * timer must run in one thread.
 */
#include "updates/http_get.h"

#include "foundation/completion.h"
#include "foundation/error.h"
#include "updates/texts.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace mondrivak {

namespace {

constexpr int maxRedirects = 10;

// An abort leaves the same error code on the reply whatever its cause, so the cause is kept here.
struct Exchange {
    bool headSeen = false;
    bool success = false;
    int status = 0;
    bool timedOut = false;
    bool redirectRefused = false;
    bool tooLarge = false;
    QByteArray body;
};

QNetworkRequest makeRequest(const HttpGetRequest& request) {
    QNetworkRequest r(request.url);
    r.setRawHeader("Accept", request.accept);
    // Under this policy Qt holds each redirect until redirectAllowed is emitted, which leaves the
    // decision to the handler in httpGet.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   QNetworkRequest::UserVerifiedRedirectPolicy);
    r.setMaximumRedirectsAllowed(maxRedirects);
    r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The deadline below covers the whole exchange; Qt's own limit only counts idle time.
    r.setTransferTimeout(0);
    return r;
}

// Without a status attribute this gives 0, which takeHead counts as a failure.
int statusOf(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The final answer's head, seen once: a successful one announces its length.
void takeHead(QNetworkReply* reply, Exchange& exchange, const HttpGetRequest& request) {
    if (exchange.headSeen)
        return;
    exchange.headSeen = true;
    exchange.status = statusOf(reply);
    exchange.success = exchange.status >= 200 && exchange.status <= 299;
    if (!exchange.success) {
        // Nothing of a failed answer's body is wanted.
        reply->abort();
        return;
    }
    std::optional<qint64> total;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) {
        total = length.toLongLong();
        // Compared before the reserve below, so that an announced length cannot ask for more
        // memory than maxBytes.
        if (*total > request.maxBytes) {
            // Set before the abort, because abort can emit finished before it returns, and the
            // takeBody call in that handler must find the flag and stop.
            exchange.tooLarge = true;
            reply->abort();
            return;
        }
        // Room for the whole body at once: grown as it comes, a package of megabytes would be
        // copied into ever larger buffers and hold up to twice its size.
        exchange.body.reserve(qsizetype(*total));
    }
    if (request.onStart)
        request.onStart(total);
}

// Runs for each readyRead and once more at the end, to collect what is still buffered. Taking the
// head first means that no byte is read before the status and length are judged.
void takeBody(QNetworkReply* reply, Exchange& exchange, const HttpGetRequest& request) {
    takeHead(reply, exchange, request);
    if (!exchange.success || exchange.tooLarge)
        return;
    // At most one byte past the bound is ever read.
    const QByteArray chunk = reply->read(request.maxBytes + 1 - exchange.body.size());
    if (chunk.isEmpty())
        return;
    exchange.body += chunk;
    // With maxBytes 100 and 80 bytes held, the read asks for at most 21: 20 fill the body exactly
    // and pass, 21 make 101 and fail.
    if (exchange.body.size() > request.maxBytes) {
        exchange.tooLarge = true;
        exchange.body.clear();
        reply->abort();
        return;
    }
    if (request.onChunk)
        request.onChunk(chunk.size());
}

} // namespace

QCoro::Task<HttpGetAnswer> httpGet(QNetworkAccessManager& network, Clock& clock,
                                   HttpGetRequest request) {
    // Deleted through the event loop, because this coroutine may resume inside one of the reply's
    // own signals, where a direct delete would destroy the sender in the middle of emitting.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        network.get(makeRequest(request)), [](QNetworkReply* r) { r->deleteLater(); });
    QNetworkReply* raw = reply.get();
    auto exchange = std::make_shared<Exchange>();
    Completion<> finished;

    const QMetaObject::Connection onRedirect =
        QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, exchange](const QUrl& target) {
            // Both ends must be https: a request that starts on http is refused even a redirect to
            // https.
            const bool safe = raw->url().scheme() == u"https" && target.scheme() == u"https";
            if (safe) {
                emit raw->redirectAllowed();
                return;
            }
            exchange->redirectRefused = true;
            raw->abort();
        });
    const QMetaObject::Connection onData =
        QObject::connect(raw, &QNetworkReply::readyRead, raw,
                         [raw, exchange, &request] { takeBody(raw, *exchange, request); });
    const QMetaObject::Connection onFinished = QObject::connect(
        raw, &QNetworkReply::finished, raw, [raw, exchange, &request, finished]() mutable {
            // Without a status there was no answer, and taking the head would record one with
            // status 0. Skipping it leaves headSeen false, which becomes the connection error
            // below.
            if (!exchange->redirectRefused && !exchange->timedOut &&
                raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                takeBody(raw, *exchange, request);
            finished.complete();
        });
    Clock::Cancel cancelDeadline = clock.setTimer(
        [raw, exchange] {
            exchange->timedOut = true;
            raw->abort();
        },
        request.timeoutMs);

    co_await finished;
    // The timer's callback holds a plain pointer to the reply, so it must be cancelled before the
    // reply is deleted.
    cancelDeadline();
    // The handlers refer to this frame, which ends here; the reply itself lives a little longer.
    QObject::disconnect(onRedirect);
    QObject::disconnect(onData);
    QObject::disconnect(onFinished);

    // The flags are checked before the reply's error, since each of these aborts also sets that
    // error and its text would hide the real reason.
    if (exchange->timedOut)
        throw Error(updateTexts::timedOut);
    if (exchange->redirectRefused)
        throw Error(updateTexts::redirectRefused);
    if (exchange->tooLarge)
        throw Error(request.tooLarge);
    if (!exchange->headSeen)
        throw Error(updateTexts::networkFailed(raw->errorString()));
    // In a 2xx answer an error means that the body is incomplete. For other statuses an error is
    // expected, from the status itself or from takeHead's abort, so a 404 is returned as 404 with
    // an empty body.
    if (exchange->success && raw->error() != QNetworkReply::NoError)
        throw Error(updateTexts::networkFailed(raw->errorString()));
    co_return HttpGetAnswer{exchange->status, exchange->success ? exchange->body : QByteArray()};
}

} // namespace mondrivak

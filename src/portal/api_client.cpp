/*
 * Turns a path and a RequestInit into one HTTP exchange. The client's options complete the request
 * before the single send; afterwards the status decides whether the body becomes the result or
 * travels inside a thrown ApiError.
 */
#include "portal/api_client.h"

#include "foundation/json.h"
#include "portal/texts.h"

namespace mondrivak {

namespace {

const QByteArray contentTypeHeader = QByteArrayLiteral("Content-Type");
const QByteArray authorizationHeader = QByteArrayLiteral("Authorization");

} // namespace

ApiError::ApiError(int status, Value body)
    : Error(portalTexts::apiError(status))
    , m_status(status)
    , m_body(std::move(body)) {}

ApiClient::ApiClient(ApiClientOptions options)
    : m_options(std::move(options)) {}

QCoro::Task<Value> ApiClient::request(QString path, RequestInit init) const {
    HttpRequest request;
    request.url = m_options.baseUrl + path;
    request.method = init.method;
    request.headers = std::move(init.headers);
    request.body = std::move(init.body);
    request.signal = std::move(init.signal);

    if (!request.headers.contains(contentTypeHeader) && request.body && !request.body->isEmpty())
        request.headers.set(contentTypeHeader, QByteArrayLiteral("application/json"));
    if (m_options.authHeader) {
        const QString auth = m_options.authHeader();
        if (!auth.isEmpty())
            request.headers.set(authorizationHeader, auth.toUtf8());
    }
    // Depends on the callback being set, not on its result: an empty string sends no Authorization
    // value from here and still turns credentials off.
    request.includeCredentials = !m_options.authHeader;

    // Copied into the coroutine's frame, so nothing after the suspension reads the client's
    // members.
    const auto transport = m_options.transport;
    std::unique_ptr<HttpResponse> response = co_await transport->send(std::move(request));

    // A 404 with an HTML page fails in parseJson, leaves the body absent and still ends as
    // ApiError 404.
    if (!response->ok()) {
        Value body;
        try {
            const QByteArray bytes = co_await response->readBody();
            body = parseJson(bytes);
        } catch (...) {
            // An unreadable error body changes nothing: the status is what counts.
        }
        throw ApiError(response->status(), std::move(body));
    }
    // Must come before parseJson, which fails on empty bytes.
    if (response->status() == 204)
        co_return Value();
    const QByteArray bytes = co_await response->readBody();
    co_return parseJson(bytes);
}

} // namespace mondrivak

#pragma once

#include "foundation/error.h"
#include "foundation/value.h"
#include "portal/http_transport.h"

#include <functional>

namespace mondrivak {

// An answer whose status lies outside 200..299.
class ApiError : public Error {
public:
    ApiError(int status, Value body);

    int status() const { return m_status; }
    // The answer's body read as JSON, or absent when it was empty or no JSON.
    const Value& body() const { return m_body; }

private:
    int m_status;
    Value m_body;
};

// What a caller gives `request`: everything of the request but the address and the credentials.
struct RequestInit {
    QString method = QStringLiteral("GET");
    HttpHeaders headers;
    std::optional<QString> body;
    AbortSignalPtr signal;
};

struct ApiClientOptions {
    QString baseUrl;
    HttpTransportPtr transport;
    // The value of the Authorization header; empty for none. When set at all, requests never
    // carry ambient credentials.
    std::function<QString()> authHeader;
};

// A generic JSON request function over a transport.
class ApiClient {
public:
    explicit ApiClient(ApiClientOptions options);

    // One request to baseUrl + path. The answer's body read as JSON, or absent for a 204.
    // Fails with ApiError for a status outside 200..299, with another Error when the transport
    // fails or an ok body is empty or no JSON.
    QCoro::Task<Value> request(QString path, RequestInit init) const;

private:
    ApiClientOptions m_options;
};

} // namespace mondrivak

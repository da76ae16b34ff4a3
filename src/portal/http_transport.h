#pragma once

#include "foundation/abort.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

namespace mondrivak {

// Request headers; names compare case-insensitively, a later set() replaces an earlier one.
class HttpHeaders {
public:
    void set(const QByteArray& name, const QByteArray& value);
    bool contains(const QByteArray& name) const { return find(name) != nullptr; }
    // The value of the header, or an empty array.
    QByteArray value(const QByteArray& name) const;
    const std::vector<std::pair<QByteArray, QByteArray>>& entries() const { return m_entries; }

private:
    const std::pair<QByteArray, QByteArray>* find(const QByteArray& name) const;

    std::vector<std::pair<QByteArray, QByteArray>> m_entries;
};

// One request as handed to a transport.
struct HttpRequest {
    QString url;
    QString method = QStringLiteral("GET");
    HttpHeaders headers;
    std::optional<QString> body; // sent as UTF-8
    // Whether ambient credentials (cookies) may go along; the portal client never asks for them.
    bool includeCredentials = false;
    // Ends the exchange early, the reading of the body included; may be null.
    AbortSignalPtr signal;
};

// The largest answer body that is read. The largest answer is the feed: a community's events
// with their titles and sign-ups come to some hundred kilobytes, so the bound is far above any
// real feed, and it keeps the memory that one answer can take (the body, then its parsed tree,
// then the text of Feed.lua) to a few hundred megabytes at worst.
inline constexpr qint64 maxAnswerBytes = 16 * 1024 * 1024;

// An answer whose status and headers have arrived; the body is read separately, so a caller can
// leave it unread (a 204) and a deadline can cover its reading.
class HttpResponse {
public:
    virtual ~HttpResponse() = default;
    virtual int status() const = 0;
    bool ok() const { return status() >= 200 && status() <= 299; }
    // The whole body, decoded; fails when the exchange cannot be completed or is aborted first,
    // when the body does not decode, and as soon as the body, decoded, grows past maxAnswerBytes.
    virtual QCoro::Task<QByteArray> readBody() = 0;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Fails (never with an ApiError) when no answer arrives or the signal fires first.
    virtual QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) = 0;
};

using HttpTransportPtr = std::shared_ptr<HttpTransport>;

} // namespace mondrivak

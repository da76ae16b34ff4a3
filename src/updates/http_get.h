#pragma once

#include "foundation/clock.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace mondrivak {

struct HttpGetRequest {
    QUrl url;
    QByteArray accept;
    // For the whole exchange, redirects and body included.
    qint64 timeoutMs = 0;
    // The largest body that is taken. A successful answer that announces a larger one, or whose
    // body grows past it, fails the request with `tooLarge` before more of it is read.
    qint64 maxBytes = 0;
    QString tooLarge;
    // Called once for a successful answer, before its body, with its Content-Length if any.
    std::function<void(std::optional<qint64> total)> onStart;
    // Called for every chunk of a successful answer's body, with its length.
    std::function<void(qint64 length)> onChunk;
};

struct HttpGetAnswer {
    int status = 0;
    // Only the body of a successful (2xx) answer is read.
    QByteArray body;
};

// One GET request without cookies that follows a redirect only from https to https. An answer
// with any status is returned; a request that gets no answer fails with Error (connection
// failures, a refused redirect, the deadline, a body past the bound).
QCoro::Task<HttpGetAnswer> httpGet(QNetworkAccessManager& network, Clock& clock,
                                   HttpGetRequest request);

} // namespace mondrivak

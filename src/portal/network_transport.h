#pragma once

#include "portal/http_transport.h"

namespace mondrivak {

// The transport over QNetworkAccessManager: redirects are never followed (a 3xx comes back as
// the answer), no cookie is stored or sent, no cache is used, TLS certificates are verified,
// answers are asked for in Brotli and decoded here, and nothing of a request or an answer is
// logged. Lives on the thread that makes it.
HttpTransportPtr makeNetworkTransport();

} // namespace mondrivak

#pragma once

#include "foundation/clock.h"
#include "portal/http_transport.h"

namespace mondrivak {

// Wraps a transport with a time limit for each exchange, counted from handing over the request
// to the last byte of the answer's body. A request's own abort signal still ends it earlier.
// When the limit strikes, the exchange fails with an Error saying so.
HttpTransportPtr withDeadline(HttpTransportPtr inner, qint64 timeoutMs,
                              std::shared_ptr<Clock> clock);

} // namespace mondrivak

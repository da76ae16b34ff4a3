#pragma once

#include "addon_data/outbox_action.h"
#include "foundation/clock.h"
#include "foundation/value.h"
#include "portal/http_transport.h"
#include "portal/wire_records.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace mondrivak {

// The default time limit of one request, from handing it over to the last byte of its answer.
inline constexpr qint64 portalTimeoutMs = 30000;

// The portal's addon API, for one token or for none. Every operation fails as
// ApiClient::request does, and with Error on an answer of a shape that cannot be used. A client
// must outlive the operations it runs.
class PortalClient {
public:
    virtual ~PortalClient() = default;

    // POST /api/addon/v1/signups. The answer's `results`, or nullopt when it has none.
    virtual QCoro::Task<std::optional<std::vector<SignupResult>>>
    postSignups(qint64 clientNow, std::vector<OutboxAction> actions) = 0;
    // GET /api/addon/v1/feed. The whole answer, unknown members included; absent for a 204.
    virtual QCoro::Task<Value> getFeed() = 0;
    // POST /api/addon/v1/device.
    virtual QCoro::Task<DeviceStartResponse> startDevice(QString label) = 0;
    // POST /api/addon/v1/device/token.
    virtual QCoro::Task<DevicePollResponse> pollDevice(QString deviceCode) = 0;
    // DELETE /api/addon/v1/tokens/current.
    virtual QCoro::Task<> revokeCurrent() = 0;

    // The portal origin this client talks to, or empty when it has none.
    virtual QString origin() const { return {}; }
};

using PortalClientPtr = std::shared_ptr<PortalClient>;

// A client bound to `token` (none when absent or empty). A base address that
// isAllowedPortalBaseUrl refuses makes every operation fail without sending anything.
// `clock` times the requests; the system clock when null.
PortalClientPtr makePortalClient(QString baseUrl, HttpTransportPtr transport,
                                 std::optional<QString> token, qint64 timeoutMs = portalTimeoutMs,
                                 std::shared_ptr<Clock> clock = nullptr);

} // namespace mondrivak

/*
 * Implements the portal's operations over HTTP. Each one goes through call(), directly or by way
 * of post(), and those that return data convert the answer with a reader function. call() is the
 * single gate to the API client and refuses to send when the base address failed the check made at
 * construction. The transport is wrapped with the deadline once, yet each request gets a time
 * limit of its own.
 */
#include "portal/portal_client.h"

#include "config/build_settings.h"
#include "config/url_scope.h"
#include "foundation/error.h"
#include "foundation/json.h"
#include "portal/api_client.h"
#include "portal/deadline_transport.h"
#include "portal/texts.h"

namespace mondrivak {

namespace {

// The portal's addon API.
const QString signupsPath = QStringLiteral("/api/addon/v1/signups");
const QString feedPath = QStringLiteral("/api/addon/v1/feed");
const QString devicePath = QStringLiteral("/api/addon/v1/device");
const QString deviceTokenPath = QStringLiteral("/api/addon/v1/device/token");
const QString currentTokenPath = QStringLiteral("/api/addon/v1/tokens/current");

class PortalHttpClient final : public PortalClient {
public:
    // Members are initialised in the order they are declared, and m_api moves from baseUrl, so
    // m_baseUrl and m_allowed must stay declared before it.
    PortalHttpClient(QString baseUrl, HttpTransportPtr transport, std::optional<QString> token,
                     qint64 timeoutMs, std::shared_ptr<Clock> clock)
        : m_baseUrl(baseUrl)
        , m_allowed(isAllowedPortalBaseUrl(baseUrl, compiledBuildSettings().developmentBuild))
        , m_api(ApiClientOptions{
              std::move(baseUrl),
              withDeadline(std::move(transport), timeoutMs, std::move(clock)),
              [token = std::move(token)] {
                  // A missing and an empty token both give an empty string, so a bare Bearer
                  // prefix is never produced.
                  return token && !token->isEmpty() ? QStringLiteral("Bearer ") + *token
                                                    : QString();
              },
          }) {}

    QCoro::Task<std::optional<std::vector<SignupResult>>>
    postSignups(qint64 clientNow, std::vector<OutboxAction> actions) override {
        Value::List list;
        list.reserve(actions.size());
        for (const OutboxAction& action : actions)
            list.push_back(action.toValue());
        Record body;
        body.set(QStringLiteral("clientNow"), Value(clientNow));
        body.set(QStringLiteral("actions"), Value(std::move(list)));
        const Value answer = co_await post(signupsPath, std::move(body));
        co_return signupResultsFrom(answer);
    }

    QCoro::Task<Value> getFeed() override { co_return co_await call(feedPath, RequestInit{}); }

    QCoro::Task<DeviceStartResponse> startDevice(QString label) override {
        Record body;
        body.set(QStringLiteral("label"), label);
        const Value answer = co_await post(devicePath, std::move(body));
        co_return deviceStartFrom(answer);
    }

    QCoro::Task<DevicePollResponse> pollDevice(QString deviceCode) override {
        Record body;
        body.set(QStringLiteral("deviceCode"), deviceCode);
        const Value answer = co_await post(deviceTokenPath, std::move(body));
        co_return devicePollFrom(answer);
    }

    // The answer is discarded, so success shows only as completion without an exception.
    QCoro::Task<> revokeCurrent() override {
        RequestInit init;
        init.method = QStringLiteral("DELETE");
        co_await call(currentTokenPath, std::move(init));
    }

    // Empty for a refused address, so callers never compare against one that call() would not
    // contact.
    QString origin() const override { return m_allowed ? m_baseUrl : QString(); }

private:
    // Parameters are taken by value because a coroutine can outlive the caller's arguments once it
    // suspends.
    QCoro::Task<Value> post(QString path, Record body) {
        RequestInit init;
        init.method = QStringLiteral("POST");
        init.body = toJson(Value(std::move(body)));
        co_return co_await call(std::move(path), std::move(init));
    }

    QCoro::Task<Value> call(QString path, RequestInit init) {
        // Thrown inside the coroutine, so a refused address surfaces when an operation is awaited,
        // not when the client is made.
        if (!m_allowed)
            throw Error(portalTexts::addressRefused());
        co_return co_await m_api.request(std::move(path), std::move(init));
    }

    QString m_baseUrl;
    // Settled once; the base address does not change afterwards, so one check covers each call.
    bool m_allowed;
    ApiClient m_api;
};

} // namespace

PortalClientPtr makePortalClient(QString baseUrl, HttpTransportPtr transport,
                                 std::optional<QString> token, qint64 timeoutMs,
                                 std::shared_ptr<Clock> clock) {
    // Filled in before the client is built, because Deadline uses its clock without a null check.
    if (!clock)
        clock = std::make_shared<SystemClock>();
    return std::make_shared<PortalHttpClient>(std::move(baseUrl), std::move(transport),
                                              std::move(token), timeoutMs, std::move(clock));
}

} // namespace mondrivak

#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace mondrivak::test {

// One request that the development portal received.
struct ReceivedRequest {
    QString method;
    QString path;
    QString target; // path and query as sent
    std::vector<std::pair<QString, QString>> headers;
    QByteArray body;

    // The first header of that name (any case), or nullopt.
    std::optional<QString> header(QStringView name) const;
};

// A scripted answer for one path. Without a status the portal answers as usual and the delivery
// settings still apply.
struct ScriptedAnswer {
    explicit ScriptedAnswer(QString forPath = {})
        : path(std::move(forPath)) {}

    QString path;
    std::optional<QString> method;
    std::optional<int> status;
    std::optional<QByteArray> body;
    QString contentType = QStringLiteral("application/json");
    std::vector<std::pair<QString, QString>> headers;
    int delayHeadersMs = 0;
    int stallBodyMs = 0; // sends the first half of the body, then waits
    bool closeMidBody = false;
    int times = -1; // -1: every request
};

struct PendingDevice {
    QString deviceCode;
    QString userCode;
    QString label;
};

// The development portal, started on a free loopback port for the life of this object and
// scripted through its control API. Failures to start or to script it throw
// std::runtime_error.
class DevPortal {
public:
    DevPortal();
    ~DevPortal();
    DevPortal(const DevPortal&) = delete;
    DevPortal& operator=(const DevPortal&) = delete;

    // The development portal's executable.
    static QString program();

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>", no trailing "/".
    QString baseUrl() const;

    // Forgets scripts, received requests, tokens, devices and settings.
    void reset();

    void script(const ScriptedAnswer& answer);
    void answerWith(const QString& path, int status, std::optional<QByteArray> body = {});
    void redirect(const QString& path, const QString& location, int status = 302);
    void clearScripts();

    std::vector<ReceivedRequest> requests() const;
    // The received requests for one path.
    std::vector<ReceivedRequest> requestsTo(const QString& path) const;
    void clearRequests();

    // A fresh valid bearer token.
    QString issueToken();

    void setDeviceTiming(double expiresIn, double interval, bool enforceInterval = true);
    std::vector<PendingDevice> pendingDevices() const;
    // Approves or denies a pending code as the approval page would; false when not pending.
    bool decideDevice(const QString& userCode, bool approve);

    // The answer for one action id: {"ok": ok} plus "error" when given.
    void setSignupAnswer(const QString& actionId, bool ok, std::optional<QString> error = {});

    // Sends SIGTERM and waits; true when the portal ended on its own with status 0.
    bool stop();

private:
    QByteArray control(const char* method, const QString& what, const QByteArray& body = {},
                       int* status = nullptr) const;

    QProcess m_process;
    int m_port = 0;
};

} // namespace mondrivak::test

/*
 * Runs the development portal as a child process and steers it over HTTP. The constructor starts
 * the program and learns its port from the first line it prints; after that the scripting and
 * query methods all go through control(), which opens a new client for each call. This side keeps
 * just the process and the port, while scripts, tokens, devices and received requests live in the
 * portal. A failed control request throws, so a test stops at the step that went wrong.
 */
#include "dev_portal_fixture.h"

#include "support/process.h"

#include <QTemporaryFile>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#endif

namespace mondrivak::test {

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString& text) {
    return text.toStdString();
}

// A value that is not a string, such as null or a number, gives a null QString instead of the
// exception that get would throw.
QString text(const Json& json) {
    return json.is_string() ? QString::fromStdString(json.get<std::string>()) : QString();
}

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("development portal: " + what);
}

} // namespace

std::optional<QString> ReceivedRequest::header(QStringView name) const {
    for (const auto& [key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// The path is fixed when the tests are built. The macro has to expand to a string literal, since
// the constructor also joins it to an error text.
QString DevPortal::program() {
    return QStringLiteral(MONDRIVAK_DEV_PORTAL_PATH);
}

// If this throws, the destructor does not run, but m_process is still destroyed, and QProcess
// kills a program that is still running.
DevPortal::DevPortal() {
    m_process.setProgram(program());
    // Port 0 lets the system pick a free port, so portals started side by side don't collide; the
    // real number is read back below.
    m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
    // Errors go straight to the test's own error output. Standard output stays piped, because the
    // port line is read from it.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // A test that dies does not leave the portal running.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    m_process.start();
    // Generous, as below, for a loaded machine.
    if (!m_process.waitForStarted(60000))
        fail("cannot start " MONDRIVAK_DEV_PORTAL_PATH);
    // Data may arrive before the line is complete, so this waits until a whole line can be read.
    // The 60 seconds apply to each wait, and the wait also fails if the program ends.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(60000))
            fail("no port announced");
    }
    bool ok = false;
    // Text that is not a number leaves ok false; zero or a negative number is refused as well.
    m_port = m_process.readLine().trimmed().toInt(&ok);
    if (!ok || m_port <= 0)
        fail("bad port line");
}

DevPortal::~DevPortal() {
    stopProcess(m_process);
}

QString DevPortal::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Without a status pointer any answer but 200 throws. With one the caller gets the status and
// judges it, though a request that gets no answer still throws.
QByteArray DevPortal::control(const char* method, const QString& what, const QByteArray& body,
                              int* status) const {
    httplib::Client client("127.0.0.1", m_port);
    // A script can carry an answer of many megabytes.
    client.set_connection_timeout(30);
    client.set_read_timeout(60);
    const std::string path = "/_control/" + utf8(what);
    const std::string payload = body.toStdString();
    const std::string type = "application/json";
    // A method other than GET or DELETE is sent as POST, and only POST carries the body.
    httplib::Result result = std::string(method) == "GET"      ? client.Get(path)
                             : std::string(method) == "DELETE" ? client.Delete(path)
                                                               : client.Post(path, payload, type);
    if (!result)
        fail("control request failed: " + path);
    if (status)
        *status = result->status;
    else if (result->status != 200)
        fail("control request refused: " + path + " " + std::to_string(result->status));
    return QByteArray::fromStdString(result->body);
}

void DevPortal::reset() {
    control("POST", QStringLiteral("reset"));
}

void DevPortal::script(const ScriptedAnswer& answer) {
    Json rule{{"path", utf8(answer.path)}};
    if (answer.method)
        rule["method"] = utf8(*answer.method);
    if (answer.status)
        rule["status"] = *answer.status;
    // JSON carries only text: the body, any bytes, goes through a file that the portal reads
    // when the rule is set.
    QTemporaryFile bodyFile;
    if (answer.body) {
        // The file gets its name when it is opened, and the flush matters because another process
        // reads it. It is deleted when this function returns, by which time the POST below has
        // been answered and the portal has read it.
        if (!bodyFile.open() || bodyFile.write(*answer.body) != answer.body->size() ||
            !bodyFile.flush())
            fail("cannot write a scripted body");
        rule["bodyFile"] = utf8(bodyFile.fileName());
    }
    rule["contentType"] = utf8(answer.contentType);
    // Starts as an object so that no headers are sent as {} and not as null. A name given twice
    // keeps its last value.
    Json headers = Json::object();
    for (const auto& [name, value] : answer.headers)
        headers[utf8(name)] = utf8(value);
    rule["headers"] = headers;
    rule["delayHeadersMs"] = answer.delayHeadersMs;
    rule["stallBodyMs"] = answer.stallBodyMs;
    rule["closeMidBody"] = answer.closeMidBody;
    rule["times"] = answer.times;
    control("POST", QStringLiteral("script"), QByteArray::fromStdString(rule.dump()));
}

// The remaining fields keep their defaults: no method is set, the type is JSON and the rule holds
// for every request.
void DevPortal::answerWith(const QString& path, int status, std::optional<QByteArray> body) {
    ScriptedAnswer answer;
    answer.path = path;
    answer.status = status;
    answer.body = std::move(body);
    script(answer);
}

void DevPortal::redirect(const QString& path, const QString& location, int status) {
    ScriptedAnswer answer;
    answer.path = path;
    answer.status = status;
    answer.headers.emplace_back(QStringLiteral("Location"), location);
    script(answer);
}

void DevPortal::clearScripts() {
    control("DELETE", QStringLiteral("script"));
}

std::vector<ReceivedRequest> DevPortal::requests() const {
    const Json answer = Json::parse(control("GET", QStringLiteral("requests")).toStdString());
    std::vector<ReceivedRequest> list;
    for (const Json& entry : answer["requests"]) {
        ReceivedRequest request;
        request.method = text(entry["method"]);
        request.path = text(entry["path"]);
        request.target = text(entry["target"]);
        for (const Json& header : entry["headers"])
            request.headers.emplace_back(text(header[0]), text(header[1]));
        // The portal sends bodies as Base64 so that any bytes survive JSON: "aGk=" comes back as
        // "hi".
        request.body = QByteArray::fromBase64(text(entry["bodyBase64"]).toLatin1());
        list.push_back(std::move(request));
    }
    return list;
}

// Compares the path and not the target, which also carries the query. The list was fetched for
// this call alone, so matches can be moved out of it.
std::vector<ReceivedRequest> DevPortal::requestsTo(const QString& path) const {
    std::vector<ReceivedRequest> matching;
    for (auto& request : requests()) {
        if (request.path == path)
            matching.push_back(std::move(request));
    }
    return matching;
}

void DevPortal::clearRequests() {
    control("DELETE", QStringLiteral("requests"));
}

QString DevPortal::issueToken() {
    const Json answer = Json::parse(control("POST", QStringLiteral("tokens")).toStdString());
    return text(answer["token"]);
}

void DevPortal::setDeviceTiming(double expiresIn, double interval, bool enforceInterval) {
    const Json settings{
        {"expiresIn", expiresIn}, {"interval", interval}, {"enforceInterval", enforceInterval}};
    control("POST", QStringLiteral("device-settings"), QByteArray::fromStdString(settings.dump()));
}

std::vector<PendingDevice> DevPortal::pendingDevices() const {
    const Json answer = Json::parse(control("GET", QStringLiteral("devices")).toStdString());
    std::vector<PendingDevice> list;
    for (const Json& device : answer["devices"])
        list.push_back(
            {text(device["deviceCode"]), text(device["userCode"]), text(device["label"])});
    return list;
}

// Asks control() for the status, so a refused decision comes back as false instead of throwing.
bool DevPortal::decideDevice(const QString& userCode, bool approve) {
    const Json decision{{"userCode", utf8(userCode)}, {"decision", approve ? "approve" : "deny"}};
    int status = 0;
    control("POST", QStringLiteral("device/decide"), QByteArray::fromStdString(decision.dump()),
            &status);
    return status == 200;
}

void DevPortal::setSignupAnswer(const QString& actionId, bool ok, std::optional<QString> error) {
    Json answer{{"ok", ok}};
    if (error)
        answer["error"] = utf8(*error);
    // The inner pair makes an object keyed by the action id: for the id "a1" it reads
    // {"a1":{"ok":true}}.
    const Json answers{{utf8(actionId), answer}};
    control("POST", QStringLiteral("signup-answers"), QByteArray::fromStdString(answers.dump()));
}

// Being ended by the signal itself counts as a crash exit, so true means that the portal handled
// it and returned 0. After 5 seconds without an end this gives false and leaves the process to the
// destructor.
bool DevPortal::stop() {
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        return false;
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

} // namespace mondrivak::test

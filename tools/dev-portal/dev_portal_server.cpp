/*
 * Runs a small HTTP portal on loopback that stands in for a real one and can be steered while it
 * runs. Each request enters through handle, which sends paths under the control prefix to
 * handleControl and lets a script rule or the route table answer the rest. Control requests change
 * the same scripts, request log and portal state that later portal requests use. Compression is
 * the last step for both kinds. bind must succeed before listen, which then serves until stop is
 * called.
 */
#include "dev_portal_server.h"

#include "device_page.h"
#include "sample_feed.h"

#include <cmath>

namespace devportal {

namespace {

const std::string jsonType = "application/json";
// The pages hold accented Italian text, so the charset is named. AnswerCompression looks at how
// the type begins, and compresses only "text/" and "application/json".
const std::string htmlType = "text/html; charset=utf-8";
// The closing slash is part of the prefix, so handleControl is left with the bare name:
// "/_control/reset" becomes "reset". A plain "/_control" counts as a portal path.
const std::string controlPrefix = "/_control/";

void answerJson(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(body.dump(), jsonType);
}

void answerError(httplib::Response& response, int status, const std::string& error) {
    answerJson(response, status, Json{{"error", error}});
}

// The request body as a JSON object, or nullopt.
std::optional<Json> jsonObjectBody(const httplib::Request& request) {
    // With exceptions switched off, malformed or empty text comes back as a discarded value, which
    // the next line turns into nullopt.
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return std::nullopt;
    return body;
}

// Whole seconds go out as integers, as a real portal writes them.
Json seconds(double value) {
    // 5.0 goes out as 5, while 2.5 stays 2.5. The bound keeps the cast well inside the range of
    // long long.
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return Json(static_cast<long long>(value));
    return Json(value);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    // A text shorter than the prefix compares as different, so it needs no length check of its
    // own.
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

DevPortalServer::DevPortalServer() {
    // One handler takes every path of the five methods below, so that handle sees each request
    // first and the 404 and 405 answers are decided here rather than by the library. It captures
    // this, so the server object must stay where it is.
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    m_server.Get(".*", handler);
    m_server.Post(".*", handler);
    m_server.Put(".*", handler);
    m_server.Patch(".*", handler);
    m_server.Delete(".*", handler);
    // Room for a scripted answer past the program's own bound on answers (16 MiB), sent as JSON.
    m_server.set_payload_max_length(40 * 1024 * 1024);
    // No SO_REUSEPORT: a second portal on a port that is taken must fail, not share it.
    // Headers and body leave in separate writes; without this the body waits for the client's
    // delayed acknowledgement of the headers. Accepted sockets inherit it from the listening one.
    m_server.set_tcp_nodelay(true);
    // This callback takes the place of the library's own socket options. SO_REUSEADDR lets a new
    // portal bind a port whose old connections are still in TIME_WAIT.
    m_server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // Whatever a handler throws ends here as a JSON 500, for instance the JSON library's exception
    // for a member that cannot be converted to the wanted type.
    m_server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            answerError(response, 500, "internal_error");
        });
}

// Returns the port in use, or -1 when binding fails. Port 0 asks the system for a free one, so
// callers must use the returned number and not the one they passed.
int DevPortalServer::bind(int port) {
    const std::string host = "127.0.0.1";
    int bound = port;
    if (port == 0)
        bound = m_server.bind_to_any_port(host);
    else if (!m_server.bind_to_port(host, port))
        bound = -1;
    if (bound > 0)
        m_origin = "http://" + host + ":" + std::to_string(bound);
    return bound;
}

bool DevPortalServer::listen() {
    // Blocks the calling thread until the server stops, so stop has to come from another thread.
    return m_server.listen_after_bind();
}

void DevPortalServer::stop() {
    // The flag is raised before the server is told to stop. handle passes it to shapeDelivery, so
    // a delivery under way can learn of the stop.
    m_stopping = true;
    m_server.stop();
}

// The library calls this from its worker threads, so several requests can be in here at once,
// sharing the scripts, the log and the portal state.
void DevPortalServer::handle(const httplib::Request& request, httplib::Response& response) {
    if (startsWith(request.path, controlPrefix)) {
        // Control requests return before the log and the scripts are touched, so steering the
        // portal neither shows up among the recorded requests nor uses up a rule.
        handleControl(request, response);
        m_compression.apply(request, response);
        return;
    }
    // Recorded before a rule is looked up, so the log also holds requests that a script answers.
    m_log.record(request);
    const std::optional<ScriptRule> rule = m_scripts.take(request.method, request.path);
    // A rule with a status replaces the portal's answer entirely: no token is checked and no
    // portal state changes. A rule without one lets the portal answer as usual and then only adds
    // its headers and delivery.
    if (rule && rule->status) {
        response.status = *rule->status;
        if (rule->body)
            response.set_content(*rule->body, rule->contentType);
    } else {
        handlePortal(request, response);
    }
    if (rule) {
        for (const auto& [name, value] : rule->headers)
            response.set_header(name, value);
        // Runs once the answer is complete, whichever branch wrote it, and before compression,
        // which leaves a streamed body alone.
        shapeDelivery(*rule, response, m_stopping);
    }
    // Has to stay last: it moves the body out of the response into a content provider, so a later
    // step would find response.body empty.
    m_compression.apply(request, response);
}

void DevPortalServer::handlePortal(const httplib::Request& request, httplib::Response& response) {
    const std::string& path = request.path;
    const std::string& method = request.method;
    struct Route {
        const char* method;
        const char* path;
        void (DevPortalServer::*handler)(const httplib::Request&, httplib::Response&);
    };
    static const Route routes[] = {
        {"POST", "/api/addon/v1/signups", &DevPortalServer::postSignups},
        {"GET", "/api/addon/v1/feed", &DevPortalServer::getFeed},
        {"POST", "/api/addon/v1/device", &DevPortalServer::startDevice},
        {"POST", "/api/addon/v1/device/token", &DevPortalServer::pollDevice},
        {"DELETE", "/api/addon/v1/tokens/current", &DevPortalServer::revokeCurrent},
        {"GET", "/device", &DevPortalServer::devicePageGet},
        {"POST", "/device", &DevPortalServer::devicePagePost},
    };
    // Tells a wrong method from an unknown path. The loop goes on after a path match because
    // "/device" has two rows: PUT "/device" matches both paths but neither method and gets 405,
    // while GET "/nowhere" gets 404.
    bool knownPath = false;
    for (const Route& route : routes) {
        if (path != route.path)
            continue;
        knownPath = true;
        if (method == route.method) {
            (this->*route.handler)(request, response);
            return;
        }
    }
    answerError(response, knownPath ? 405 : 404, knownPath ? "method_not_allowed" : "not_found");
}

// Returns the valid token, or an empty string once the 401 is already written; a caller that gets
// an empty string must return without touching the response. The scheme is matched exactly, so
// "bearer" in lower case is refused.
std::string DevPortalServer::requireToken(const httplib::Request& request,
                                          httplib::Response& response) {
    const std::string header = request.get_header_value("Authorization");
    const std::string scheme = "Bearer ";
    if (startsWith(header, scheme)) {
        std::string token = header.substr(scheme.size());
        if (m_state.isValidToken(token))
            return token;
    }
    // HTTP requires a 401 to name the scheme it expects.
    response.set_header("WWW-Authenticate", "Bearer");
    answerError(response, 401, "unauthorized");
    return {};
}

void DevPortalServer::postSignups(const httplib::Request& request, httplib::Response& response) {
    if (requireToken(request, response).empty())
        return;
    const std::optional<Json> body = jsonObjectBody(request);
    if (!body || !(*body)["clientNow"].is_number() || !(*body)["actions"].is_array()) {
        answerError(response, 400, "invalid_request");
        return;
    }
    // Starts as an array, since a default Json is null and a request with no actions would
    // otherwise be answered with null in place of an empty list. The results keep the order of the
    // actions.
    Json results = Json::array();
    for (const Json& action : (*body)["actions"]) {
        if (!action.is_object() || !action["id"].is_string() || !action["eventId"].is_string()) {
            answerError(response, 400, "invalid_request");
            return;
        }
        results.push_back(m_state.signupResult(action["id"].get<std::string>(),
                                               action["eventId"].get<std::string>()));
    }
    answerJson(response, 200, Json{{"results", results}});
}

void DevPortalServer::getFeed(const httplib::Request& request, httplib::Response& response) {
    if (requireToken(request, response).empty())
        return;
    // The feed is the same sample for every valid token; a script rule on this path can put
    // another in its place.
    answerJson(response, 200, sampleFeed());
}

// Asks for no token, because this exchange is how a client comes to have one. The user code goes
// out twice, on its own and inside the address of the page where the user decides.
void DevPortalServer::startDevice(const httplib::Request& request, httplib::Response& response) {
    const std::optional<Json> body = jsonObjectBody(request);
    if (!body || !(*body)["label"].is_string()) {
        answerError(response, 400, "invalid_request");
        return;
    }
    const auto started = m_state.startDevice((*body)["label"].get<std::string>());
    answerJson(response, 200,
               Json{
                   {"deviceCode", started.deviceCode},
                   {"userCode", started.userCode},
                   {"verificationUrl", m_origin + "/device?code=" + started.userCode},
                   {"expiresIn", seconds(started.expiresIn)},
                   {"interval", seconds(started.interval)},
               });
}

void DevPortalServer::pollDevice(const httplib::Request& request, httplib::Response& response) {
    const std::optional<Json> body = jsonObjectBody(request);
    if (!body || !(*body)["deviceCode"].is_string()) {
        answerError(response, 400, "invalid_request");
        return;
    }
    const std::optional<Json> answer = m_state.pollDevice((*body)["deviceCode"].get<std::string>());
    if (!answer) {
        answerError(response, 400, "invalid_grant");
        return;
    }
    // Any answer the state gives leaves with status 200, so a client has to read the body to learn
    // how its request stands. Only a missing answer becomes an error.
    answerJson(response, 200, *answer);
}

void DevPortalServer::revokeCurrent(const httplib::Request& request, httplib::Response& response) {
    const std::string token = requireToken(request, response);
    if (token.empty())
        return;
    // The token revoked is the one that authorised this request, so a client cannot name another.
    // The 204 has no body, and compression returns early on an empty one.
    m_state.revokeToken(token);
    response.status = 204;
}

void DevPortalServer::devicePageGet(const httplib::Request& request, httplib::Response& response) {
    // A missing parameter reads as an empty string, so the page is built without a code rather
    // than refused.
    const std::string code = request.get_param_value("code");
    response.set_content(devicePage(code, m_state.pendingLabel(code)), htmlType);
}

void DevPortalServer::devicePagePost(const httplib::Request& request, httplib::Response& response) {
    // The library adds the fields of a URL-encoded form to the parameters, so the code and the
    // decision are read the same way from a form or from the query.
    const std::string code = request.get_param_value("code");
    const std::string decision = request.get_param_value("decision");
    // Checked before the state is touched, so an unknown word cannot pass for a denial in the
    // two-way choice below.
    if (decision != "approve" && decision != "deny") {
        response.status = 400;
        response.set_content(decisionPage("Richiesta non valida", "Scegli Approva o Nega."),
                             htmlType);
        return;
    }
    const bool approve = decision == "approve";
    if (!m_state.decide(code, approve ? PortalState::Decision::Approved
                                      : PortalState::Decision::Denied)) {
        response.status = 404;
        response.set_content(
            decisionPage("Codice non valido", "Il codice è sconosciuto, scaduto o già usato."),
            htmlType);
        return;
    }
    response.set_content(
        approve ? decisionPage("Dispositivo collegato", "Puoi tornare al programma.")
                : decisionPage("Collegamento rifiutato", "Il dispositivo non è stato collegato."),
        htmlType);
}

// Chooses by name and method together, so a known name with the wrong method falls through to 404,
// not 405: GET "/_control/reset" is simply not found. No token is asked for.
void DevPortalServer::handleControl(const httplib::Request& request, httplib::Response& response) {
    const std::string what = request.path.substr(controlPrefix.size());
    const std::string& method = request.method;
    // Parsed for every control request, though many carry no body; the branches that need one
    // check for nullopt themselves.
    const std::optional<Json> body = jsonObjectBody(request);

    if (what == "reset" && method == "POST") {
        m_scripts.clear();
        m_log.clear();
        m_state.reset();
        answerJson(response, 200, Json::object());
    } else if (what == "script" && method == "POST") {
        const std::optional<ScriptRule> rule = body ? ScriptRule::fromJson(*body) : std::nullopt;
        if (!rule) {
            answerError(response, 400, "invalid_rule");
            return;
        }
        m_scripts.add(*rule);
        answerJson(response, 200, Json::object());
    } else if (what == "script" && method == "DELETE") {
        m_scripts.clear();
        answerJson(response, 200, Json::object());
    } else if (what == "requests" && method == "GET") {
        answerJson(response, 200, Json{{"requests", m_log.toJson()}});
    } else if (what == "requests" && method == "DELETE") {
        m_log.clear();
        answerJson(response, 200, Json::object());
    } else if (what == "tokens" && method == "POST") {
        // Hands out a token directly, without the device exchange and its decision.
        answerJson(response, 200, Json{{"token", m_state.issueToken()}});
    } else if (what == "devices" && method == "GET") {
        answerJson(response, 200, Json{{"devices", m_state.pendingDevices()}});
    } else if (what == "device-settings" && method == "POST") {
        // Starts from the defaults of the struct, not from the settings in force. Posting only an
        // interval therefore puts the other two back to their defaults.
        PortalState::DeviceSettings settings;
        if (!body) {
            answerError(response, 400, "invalid_settings");
            return;
        }
        settings.expiresIn = body->value("expiresIn", settings.expiresIn);
        settings.interval = body->value("interval", settings.interval);
        settings.enforceInterval = body->value("enforceInterval", settings.enforceInterval);
        m_state.setDeviceSettings(settings);
        answerJson(response, 200, Json::object());
    } else if (what == "device/decide" && method == "POST") {
        if (!body || !(*body)["userCode"].is_string() || !(*body)["decision"].is_string()) {
            answerError(response, 400, "invalid_decision");
            return;
        }
        const std::string decision = (*body)["decision"].get<std::string>();
        if (decision != "approve" && decision != "deny") {
            answerError(response, 400, "invalid_decision");
            return;
        }
        // Takes the same path through the state as the page's form, so a device can be approved or
        // denied without a browser. A code that cannot be decided gives 404.
        const bool found = m_state.decide((*body)["userCode"].get<std::string>(),
                                          decision == "approve" ? PortalState::Decision::Approved
                                                                : PortalState::Decision::Denied);
        answerJson(response, found ? 200 : 404, Json::object());
    } else if (what == "signup-answers" && method == "POST") {
        if (!body) {
            answerError(response, 400, "invalid_answers");
            return;
        }
        // Each member pairs an id with the object to store for it. Values that are not objects are
        // refused.
        for (const auto& [id, answer] : body->items()) {
            if (!answer.is_object()) {
                answerError(response, 400, "invalid_answers");
                return;
            }
            m_state.setSignupAnswer(id, answer);
        }
        answerJson(response, 200, Json::object());
    } else {
        answerError(response, 404, "not_found");
    }
}

} // namespace devportal

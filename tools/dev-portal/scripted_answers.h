#pragma once

#include <atomic>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace devportal {

using Json = nlohmann::ordered_json;

// One scripted answer for a path, set by a test. Without a status the portal answers as usual,
// and the delivery settings still shape how that answer goes out.
struct ScriptRule {
    std::string path;
    std::optional<std::string> method; // any method when absent
    std::optional<int> status;
    std::optional<std::string> body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    int delayHeadersMs = 0; // before the status line
    int stallBodyMs = 0;    // after the first half of the body
    bool closeMidBody = false;
    int times = -1; // how many requests it answers; -1 for all

    // Reads a rule from the control API's JSON; nullopt when malformed.
    static std::optional<ScriptRule> fromJson(const Json& json);
};

// The scripted rules, first match wins.
class ScriptBook {
public:
    void add(ScriptRule rule);
    void clear();
    // The rule for this request, counting one use of it.
    std::optional<ScriptRule> take(const std::string& method, const std::string& path);

private:
    std::mutex m_mutex;
    std::vector<ScriptRule> m_rules;
};

// Applies a rule's delivery settings to a response that is otherwise ready. Waits are cut short
// when `stopping` becomes true.
void shapeDelivery(const ScriptRule& rule, httplib::Response& response,
                   const std::atomic<bool>& stopping);

// Sleeps up to `ms`, returning early once `stopping` is true.
void interruptibleSleep(int ms, const std::atomic<bool>& stopping);

// Every request the portal received outside the control API, in arrival order.
class RequestLog {
public:
    void record(const httplib::Request& request);
    void clear();
    Json toJson() const;

private:
    mutable std::mutex m_mutex;
    Json m_entries = Json::array();
};

} // namespace devportal

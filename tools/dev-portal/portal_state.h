#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace devportal {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Everything the development portal remembers: tokens, device codes and per-action signup
// answers. Safe to use from the server's worker threads.
class PortalState {
public:
    struct DeviceSettings {
        double expiresIn = 600;
        double interval = 5;
        // Polls closer together than the interval get slow_down.
        bool enforceInterval = true;
    };

    struct StartedDevice {
        std::string deviceCode;
        std::string userCode;
        double expiresIn;
        double interval;
    };

    enum class Decision { Pending, Approved, Denied };

    void reset();

    std::string issueToken();
    bool isValidToken(const std::string& token) const;
    void revokeToken(const std::string& token);

    void setDeviceSettings(DeviceSettings settings);
    StartedDevice startDevice(const std::string& label);
    // Unknown device code gives nullopt; otherwise the poll answer.
    std::optional<Json> pollDevice(const std::string& deviceCode);
    // False when no pending device has this user code.
    bool decide(const std::string& userCode, Decision decision);
    // The label of a pending device, or nullopt.
    std::optional<std::string> pendingLabel(const std::string& userCode) const;
    Json pendingDevices() const;

    void setSignupAnswer(const std::string& actionId, Json answer);
    // The result element for one posted action.
    Json signupResult(const std::string& actionId, const std::string& eventId) const;

private:
    struct Device {
        std::string userCode;
        std::string label;
        Decision decision = Decision::Pending;
        Clock::time_point expiresAt;
        double interval = 0;
        std::optional<Clock::time_point> lastPoll;
    };

    std::string randomText(const char* alphabet, std::size_t length);
    std::string issueTokenLocked();

    mutable std::mutex m_mutex;
    std::set<std::string> m_tokens;
    std::map<std::string, Device> m_devices; // by device code
    DeviceSettings m_settings;
    std::map<std::string, Json> m_signupAnswers;
    unsigned long long m_counter = 0;
};

} // namespace devportal

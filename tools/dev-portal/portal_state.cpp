/*
 * Keeps tokens, devices waiting for approval and scripted signup answers in memory behind one
 * mutex, which each public method holds for its whole run. A device is created by startDevice,
 * settled by decide under its user code and collected by pollDevice under its device code; on
 * approval that poll issues the token which isValidToken then accepts. The mutex is not recursive,
 * so code that already holds it must use issueTokenLocked and not issueToken. No timer runs here:
 * an overdue device is dropped when it is next polled.
 */
#include "portal_state.h"

#include "sample_feed.h"

#include <random>

namespace devportal {

namespace {

// The clock counts in whole ticks, so a floating-point duration needs the explicit cast. Fractions
// survive it: 0.5 gives half a second.
Clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

} // namespace

// The token counter is left running, so a token issued after a reset cannot equal one issued
// before it.
void PortalState::reset() {
    std::lock_guard lock(m_mutex);
    m_tokens.clear();
    m_devices.clear();
    m_settings = DeviceSettings{};
    m_signupAnswers.clear();
}

// Each thread seeds its own engine on first use, so the engine needs no lock. The alphabet must
// not be empty: the distribution includes both ends, and its upper one is the size minus one.
std::string PortalState::randomText(const char* alphabet, std::size_t length) {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    const std::string letters(alphabet);
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += letters[pick(engine)];
    return text;
}

// The caller must hold m_mutex. The counter keeps tokens distinct even if the random digits were
// to repeat; the first token is dev_1_ followed by 32 hex digits.
std::string PortalState::issueTokenLocked() {
    std::string token =
        "dev_" + std::to_string(++m_counter) + "_" + randomText("0123456789abcdef", 32);
    m_tokens.insert(token);
    return token;
}

std::string PortalState::issueToken() {
    std::lock_guard lock(m_mutex);
    return issueTokenLocked();
}

bool PortalState::isValidToken(const std::string& token) const {
    std::lock_guard lock(m_mutex);
    return m_tokens.count(token) > 0;
}

void PortalState::revokeToken(const std::string& token) {
    std::lock_guard lock(m_mutex);
    m_tokens.erase(token);
}

// Expiry and interval are copied into a device when it starts, so new values reach later devices
// only. enforceInterval is read at each poll and so also affects devices already started.
void PortalState::setDeviceSettings(DeviceSettings settings) {
    std::lock_guard lock(m_mutex);
    m_settings = settings;
}

PortalState::StartedDevice PortalState::startDevice(const std::string& label) {
    std::lock_guard lock(m_mutex);
    // No 0/O or 1/I, so that a code read off the screen types back right.
    const char* codeLetters = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string userCode = randomText(codeLetters, 4) + "-" + randomText(codeLetters, 4);
    std::string deviceCode = randomText("0123456789abcdef", 40);
    Device device;
    device.userCode = userCode;
    device.label = label;
    device.expiresAt = Clock::now() + seconds(m_settings.expiresIn);
    device.interval = m_settings.interval;
    m_devices.emplace(deviceCode, device);
    return {deviceCode, userCode, m_settings.expiresIn, m_settings.interval};
}

// Expiry is checked first, then the pace, then the decision, so a poll that comes too early gets
// slow_down even if the device is already approved. Expired, approved and denied are final: the
// device is erased with the answer, and a further poll with the same code gives nullopt.
std::optional<Json> PortalState::pollDevice(const std::string& deviceCode) {
    std::lock_guard lock(m_mutex);
    const auto found = m_devices.find(deviceCode);
    if (found == m_devices.end())
        return std::nullopt;
    Device& device = found->second;
    const auto now = Clock::now();
    if (now >= device.expiresAt) {
        m_devices.erase(found);
        return Json{{"status", "expired"}};
    }
    // The first poll has no predecessor and is never too soon. Early polls move the reference time
    // as well: with an interval of 5, polls at 0, 3 and 12 seconds give a slow_down at 3, which
    // raises the interval to 10, and another at 12, only 9 seconds after the last poll.
    const bool tooSoon = device.lastPoll && now - *device.lastPoll < seconds(device.interval);
    device.lastPoll = now;
    if (m_settings.enforceInterval && tooSoon) {
        device.interval += 5;
        return Json{{"status", "slow_down"}};
    }
    switch (device.decision) {
    case Decision::Approved: {
        // This ends the life of the entry that device refers to, so nothing below may read device.
        m_devices.erase(found);
        return Json{{"status", "approved"}, {"token", issueTokenLocked()}};
    }
    case Decision::Denied:
        m_devices.erase(found);
        return Json{{"status", "denied"}};
    case Decision::Pending:
        break;
    }
    return Json{{"status", "pending"}};
}

// The map is keyed by device code, so the user code is searched for one by one and must match
// exactly, dash included. Only a pending, unexpired device is changed, so the first approval or
// denial stands and a second one returns false.
bool PortalState::decide(const std::string& userCode, Decision decision) {
    std::lock_guard lock(m_mutex);
    for (auto& [code, device] : m_devices) {
        if (device.userCode == userCode && device.decision == Decision::Pending &&
            Clock::now() < device.expiresAt) {
            device.decision = decision;
            return true;
        }
    }
    return false;
}

// An empty label still comes back as a value, so callers must test for nullopt and not for empty
// text.
std::optional<std::string> PortalState::pendingLabel(const std::string& userCode) const {
    std::lock_guard lock(m_mutex);
    for (const auto& [code, device] : m_devices) {
        if (device.userCode == userCode && device.decision == Decision::Pending)
            return device.label;
    }
    return std::nullopt;
}

// Gives an empty array, not null, when nothing is pending.
Json PortalState::pendingDevices() const {
    std::lock_guard lock(m_mutex);
    Json list = Json::array();
    for (const auto& [code, device] : m_devices) {
        if (device.decision != Decision::Pending)
            continue;
        list.push_back(
            {{"deviceCode", code}, {"userCode", device.userCode}, {"label", device.label}});
    }
    return list;
}

void PortalState::setSignupAnswer(const std::string& actionId, Json answer) {
    std::lock_guard lock(m_mutex);
    m_signupAnswers[actionId] = std::move(answer);
}

Json PortalState::signupResult(const std::string& actionId, const std::string& eventId) const {
    std::lock_guard lock(m_mutex);
    Json result{{"id", actionId}};
    const auto answer = m_signupAnswers.find(actionId);
    if (answer != m_signupAnswers.end()) {
        // A scripted answer takes the place of the event check: its members are copied as they
        // are, and ok is present only if the script has it. An id in the script overwrites the
        // action's own.
        for (const auto& [key, value] : answer->second.items())
            result[key] = value;
        return result;
    }
    if (isSampleEvent(eventId)) {
        result["ok"] = true;
    } else {
        result["ok"] = false;
        result["error"] = "Evento non trovato";
    }
    return result;
}

} // namespace devportal

/*
 * Replaces or distorts the server's answers by script and records the requests that arrive.
 * ScriptRule::fromJson turns JSON into a rule, the ScriptBook keeps rules in the order they were
 * added and hands out the first match, and shapeDelivery applies a rule's delays and cut to a
 * response that already has its body. Book and log guard their contents with a mutex and give out
 * copies, so a caller works on the result without holding a lock.
 */
#include "scripted_answers.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace devportal {

namespace {

// Each three bytes become four letters of six bits; a shorter tail is filled with zero bits and
// padded to four characters. For example, Hi is 0x4869, which gives the indexes 18, 6 and 36 and
// so SGk=. The casts to unsigned char keep bytes above 127 from turning negative and setting the
// higher bits.
std::string base64(const std::string& bytes) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Adding to i, and not subtracting from the size, avoids an unsigned wrap when there are fewer
    // than two bytes.
    while (i + 2 < bytes.size()) {
        const unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                           (unsigned char)bytes[i + 2];
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += alphabet[n >> 6 & 63];
        out += alphabet[n & 63];
        i += 3;
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const unsigned n = (unsigned char)bytes[i] << 16;
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += "==";
    } else if (rest == 2) {
        const unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += alphabet[n >> 6 & 63];
        out += '=';
    }
    return out;
}

// A missing key counts as success and leaves the target as it was. False means that the key is
// there with a value that does not convert, which includes null.
template <typename T> bool readOptional(const Json& json, const char* key, T& into) {
    if (!json.contains(key))
        return true;
    try {
        into = json.at(key).get<T>();
        return true;
    } catch (const Json::exception&) {
        return false;
    }
}

} // namespace

std::optional<ScriptRule> ScriptRule::fromJson(const Json& json) {
    if (!json.is_object() || !json.contains("path") || !json["path"].is_string())
        return std::nullopt;
    ScriptRule rule;
    rule.path = json["path"].get<std::string>();
    // These go through locals and are copied only if their key exists, so an absent key leaves the
    // rule's own default in place and not an empty text or a zero.
    std::string method;
    int status = 0;
    std::string body;
    std::string bodyFile;
    bool ok = readOptional(json, "method", method) && readOptional(json, "status", status) &&
              readOptional(json, "body", body) && readOptional(json, "bodyFile", bodyFile) &&
              readOptional(json, "contentType", rule.contentType) &&
              readOptional(json, "delayHeadersMs", rule.delayHeadersMs) &&
              readOptional(json, "stallBodyMs", rule.stallBodyMs) &&
              readOptional(json, "closeMidBody", rule.closeMidBody) &&
              readOptional(json, "times", rule.times);
    if (!ok)
        return std::nullopt;
    if (json.contains("method"))
        rule.method = method;
    if (json.contains("status"))
        rule.status = status;
    if (json.contains("body"))
        rule.body = body;
    // A body of bytes that JSON cannot carry, such as a package, read once when the rule is set.
    if (json.contains("bodyFile")) {
        std::ifstream file(bodyFile, std::ios::binary);
        if (!file)
            return std::nullopt;
        // This replaces a body given inline, so bodyFile wins when both keys are present.
        rule.body.emplace(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    if (json.contains("headers")) {
        if (!json["headers"].is_object())
            return std::nullopt;
        for (const auto& [name, value] : json["headers"].items()) {
            // One value that is not a string refuses the whole rule, not just that header.
            if (!value.is_string())
                return std::nullopt;
            rule.headers.emplace_back(name, value.get<std::string>());
        }
    }
    return rule;
}

void ScriptBook::add(ScriptRule rule) {
    std::lock_guard lock(m_mutex);
    m_rules.push_back(std::move(rule));
}

void ScriptBook::clear() {
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

// Rules are tried in the order they were added; the path must be equal, and a rule without a
// method fits any. A rule with times 2 answers two requests and is then removed, while one with
// times 0 or less stays until clear. A rule with times 1 ahead of a lasting one thus answers first
// and then gives way to it.
std::optional<ScriptRule> ScriptBook::take(const std::string& method, const std::string& path) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if (it->path != path || (it->method && *it->method != method))
            continue;
        // Copied before the erase below, which would leave the iterator invalid.
        ScriptRule rule = *it;
        if (it->times > 0 && --it->times == 0)
            m_rules.erase(it);
        return rule;
    }
    return std::nullopt;
}

// Sleeps in slices of 10 ms, so a stop is noticed after about one slice. Zero or a negative time
// returns at once.
void interruptibleSleep(int ms, const std::atomic<bool>& stopping) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Body and Content-Type must be set before this call, since both are taken over from the response.
// The stopping flag is captured by reference and read while the body is being sent, after this
// function has returned, so it must outlive the delivery.
void shapeDelivery(const ScriptRule& rule, httplib::Response& response,
                   const std::atomic<bool>& stopping) {
    if (rule.delayHeadersMs > 0)
        interruptibleSleep(rule.delayHeadersMs, stopping);
    if (rule.stallBodyMs <= 0 && !rule.closeMidBody)
        return;

    // The provider must be copyable and runs later, so the body lives behind a shared pointer that
    // the lambda keeps alive.
    auto body = std::make_shared<std::string>(std::move(response.body));
    response.body.clear();
    const std::string contentType = response.get_header_value("Content-Type");
    // set_content_provider adds this header itself; leaving the old one would send it twice.
    response.headers.erase("Content-Type");
    // Rounds down: 5 bytes are split into 2 and 3, and a single byte is held back entirely until
    // after the stall.
    const std::size_t half = body->size() / 2;
    const int stallMs = rule.stallBodyMs;
    const bool close = rule.closeMidBody;
    response.set_content_provider(
        body->size(), contentType,
        [body, half, stallMs, close, &stopping](std::size_t offset, std::size_t,
                                                httplib::DataSink& sink) {
            if (offset == 0 && half > 0 && !sink.write(body->data(), half))
                return false;
            // Returning false makes the server drop the connection before the declared length.
            if (close)
                return false;
            interruptibleSleep(stallMs, stopping);
            if (stopping)
                return false;
            // A call at offset 0 has just sent the first half and goes on from there: with 10
            // bytes it writes 0 to 4, stalls, then writes 5 to 9. A call at a later offset sends
            // all that remains from that offset.
            const std::size_t from = offset == 0 ? half : offset;
            return sink.write(body->data() + from, body->size() - from);
        });
}

void RequestLog::record(const httplib::Request& request) {
    // Pairs in an array, and not an object, keep headers that occur more than once. They are
    // gathered before the lock is taken, so other threads wait less.
    Json headers = Json::array();
    for (const auto& [name, value] : request.headers)
        headers.push_back(Json::array({name, value}));
    std::lock_guard lock(m_mutex);
    m_entries.push_back({
        {"method", request.method},
        {"path", request.path},
        {"target", request.target},
        {"headers", headers},
        {"bodyBase64", base64(request.body)},
    });
}

void RequestLog::clear() {
    std::lock_guard lock(m_mutex);
    // An explicit array, since a default Json is null and toJson would then return null.
    m_entries = Json::array();
}

Json RequestLog::toJson() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

} // namespace devportal

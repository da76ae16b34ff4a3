/*
 * Builds the same three events afresh at each call, and tells whether an id belongs to one of them
 * by searching that very feed. An event added to the feed is therefore known to the lookup without
 * a second list to maintain.
 */
#include "sample_feed.h"

namespace devportal {

nlohmann::ordered_json sampleFeed() {
    using Json = nlohmann::ordered_json;
    Json events = Json::array();
    // The events differ in shape: this one has an organizer and questions, the second has tags and
    // a filled mySignup, and the third has only the members common to all three.
    events.push_back({
        {"id", "evt-1001"},
        {"title", "Incursione: Cripta dei Sussurri"},
        {"startsAt", "2026-03-12T20:30:00Z"},
        {"durationMinutes", 180},
        {"organizer", {{"name", "Aldric"}, {"realm", "Pozzo dell'Eternità"}}},
        {"questions", Json::array({{{"id", "role"},
                                    {"label", "Ruolo"},
                                    {"options", Json::array({"Tank", "Cura", "Danno"})}}})},
        {"mySignup", nullptr},
    });
    events.push_back({
        {"id", "evt-1002"},
        {"title", "Serata di spedizioni mitiche"},
        {"startsAt", "2026-03-14T21:00:00Z"},
        {"durationMinutes", 120},
        {"tags", Json::array({"mitiche", "casual"})},
        {"mySignup", {{"status", "TENTATIVE"}, {"note", "Arrivo tardi"}}},
    });
    events.push_back({
        {"id", "evt-1003"},
        {"title", "Raduno della gilda"},
        {"startsAt", "2026-03-20T19:00:00Z"},
        {"durationMinutes", 60},
        {"mySignup", nullptr},
    });
    return Json{
        {"schema", 1},
        {"generatedAt", "2026-03-10T08:00:00Z"},
        {"user", {{"battleTag", "Viandante#2817"}, {"displayName", "Viandante"}}},
        {"community", {{"name", "Mondrivak"}, {"motd", "Benvenuti!"}}},
        {"events", events},
    };
}

bool isSampleEvent(const std::string& eventId) {
    // The feed is kept in a local because the loop below refers into it.
    const auto feed = sampleFeed();
    for (const auto& event : feed["events"]) {
        if (event["id"] == eventId)
            return true;
    }
    return false;
}

} // namespace devportal

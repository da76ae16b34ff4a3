#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace devportal {

// The feed served to every valid token: a BattleTag, a few events and members that the
// companion passes through without reading.
nlohmann::ordered_json sampleFeed();
bool isSampleEvent(const std::string& eventId);

} // namespace devportal

#pragma once

#include <optional>
#include <string>

namespace devportal {

// The approval page at the verification address: the code and the device's label, with an
// approve and a deny button that post the form back to the same address.
std::string devicePage(const std::string& userCode, const std::optional<std::string>& label);

// The page after a decision (or for an unknown code).
std::string decisionPage(const std::string& title, const std::string& message);

} // namespace devportal

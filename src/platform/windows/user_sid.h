#pragma once

#include <string>

namespace mondrivak::platform {

// The security identifier of the user this process runs as, in its text form ("S-1-5-21-…"):
// unlike the user's name, one user's alone on the machine and in its domain. Failures throw
// SystemError.
std::wstring currentUserSid();

} // namespace mondrivak::platform

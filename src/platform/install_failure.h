#pragma once

#include <string_view>

namespace mondrivak::platform {

// The argument with which the update's waiter starts the program again after an install that did
// not succeed, followed by the installer's exit status in decimal: "--update-install-failed=1618".
// Plain UTF-16, for the Qt-free Windows core that writes it and the program that reads it.
inline constexpr std::u16string_view installFailedArgument = u"--update-install-failed=";

} // namespace mondrivak::platform

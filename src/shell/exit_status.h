#pragma once

#include <cstddef>

namespace mondrivak {

// An orderly end: "Esci" in the tray, or a second start that handed over to the running one.
inline constexpr int exitNormal = 0;
// A fatal error on the main thread, or a failed context thread.
inline constexpr int exitFatal = 101;
// The application context is built on a thread with this stack; the main thread keeps its own.
inline constexpr std::size_t contextStackSize = 8 * 1024 * 1024;

} // namespace mondrivak

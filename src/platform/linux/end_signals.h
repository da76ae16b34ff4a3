#pragma once

#include <QObject>
#include <functional>

namespace mondrivak::platform {

// Runs `end` on the calling thread's event loop when the system asks the program to end: SIGTERM
// (the session's logout, `kill`) and SIGINT (Ctrl+C where it was started from a terminal), which
// would otherwise end the process on the spot. The handler only writes to a pipe that the loop
// watches. One watch at a time; it ends with `context`, and the signals then end the process as
// before.
void watchEndSignals(QObject* context, std::function<void()> end);

} // namespace mondrivak::platform

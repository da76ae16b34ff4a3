#pragma once

namespace mondrivak {

class Shell;

// The setup step, run once at the loop's first ready point: the start with the system, the
// updater, the version marker with the minimized start, the tray icon with its menu, the sync
// ticker, then the window `main` unless the start keeps it hidden. Throws on a failure that must
// end the start.
void setup_app(Shell& shell);

} // namespace mondrivak

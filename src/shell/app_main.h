#pragma once

#include <functional>

namespace mondrivak {

class Shell;
struct ShellConfig;

// What a test build adds to a run; the program itself passes nothing.
struct RunHooks {
    // Once the context has been built, before the shell starts with it.
    std::function<void(ShellConfig&)> adjustConfig;
    // When the setup step has finished.
    std::function<void(Shell&)> afterSetup;
};

// The program's entry: builds the context on its own thread, starts the shell as the one
// instance, and runs the event loop; on Linux SIGTERM and SIGINT end the loop with status 0, as
// "Esci" does. When the loop ends, the process ends with its status without waiting for worker
// threads; a second start that handed over returns exitNormal, and fatal failures end the process
// with exitFatal directly.
int app_main(int argc, char** argv, const RunHooks& hooks = {});

} // namespace mondrivak

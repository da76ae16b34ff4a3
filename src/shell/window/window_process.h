#pragma once

#include "shell/shell_config.h"

#include <QString>
#include <functional>

namespace mondrivak {

class MainWindow;

// What a test build adds to the window process; the program itself passes nothing.
struct WindowHooks {
    // Once the context has been built, before the window exists.
    std::function<void(ShellConfig&)> adjustConfig;
    // Once the window exists, before its page loads.
    std::function<void(MainWindow& window)> windowCreated;
    // A control line from the program's probe; `answer` sends one line back.
    std::function<void(MainWindow& window, const QString& line,
                       std::function<void(const QString&)> answer)>
        probe;
};

// The window process: the window `main` with its page, shown as the program's first message says
// (brought forward or minimized), speaking to the program over its standard input and output
// (see shell/window_channel.h). It ends with status 0 at end
// of file on its input: the program has ended it, or has died.
int runWindowProcess(int argc, char** argv, const WindowHooks& hooks = {});

} // namespace mondrivak

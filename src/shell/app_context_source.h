#pragma once

#include "shell/shell_config.h"

namespace mondrivak {

// Builds the application context; runs on the context thread, never on the main thread.
// Failures throw.
ShellConfig buildShellContext();

} // namespace mondrivak

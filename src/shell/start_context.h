#pragma once

#include "shell/shell_config.h"

#include <functional>

namespace mondrivak {

// The configuration both processes start from: the application context built from the compiled
// page table on a thread of its own (the context's parsers need a large stack; a failure ends the
// process with exitFatal and a report), adjusted by a test build's hook where there is one, and
// named on the application, which must exist already.
ShellConfig startConfig(const std::function<void(ShellConfig&)>& adjust);

} // namespace mondrivak

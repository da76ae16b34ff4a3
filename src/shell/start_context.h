#pragma once

#include "config/app_context.h"

namespace mondrivak {

// Builds the application context from the compiled page table on a thread of its own (the
// context's parsers need a large stack). A failure ends the process with EXIT_FATAL and a report.
AppContext buildContextOnItsThread();

} // namespace mondrivak

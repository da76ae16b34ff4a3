#pragma once

#include <QString>
#include <exception>

namespace mondrivak {

// Ends the process with `status` at once, its output streams flushed: none of the clean-up of a
// normal exit, which waits for every worker thread, runs, and on Windows neither does the
// libraries' end-of-process code, which can wait forever on a thread the end has already stopped.
[[noreturn]] void endNow(int status);

// Writes the report as one line on the error stream and ends the process with exitFatal at
// once, as endNow does.
[[noreturn]] void endFatal(const QString& report);

// The report line for a failure: "<prefix>: <its text>", or just the prefix.
QString fatalReport(const QString& prefix, const std::exception_ptr& error);

// Any exception that nothing catches, and any fatal message of Qt, on any thread, ends the
// process with exitFatal and a report instead of the runtime's abort.
void installFatalHandlers();

} // namespace mondrivak

#pragma once

#include <QString>
#include <exception>

namespace mondrivak {

// Writes the report as one line on the error stream and ends the process with EXIT_FATAL at
// once, without the clean-up of a normal exit.
[[noreturn]] void endFatal(const QString& report);

// The report line for a failure: "<prefix>: <its text>", or just the prefix.
QString fatalReport(const QString& prefix, const std::exception_ptr& error);

// Any exception that nothing catches, and any fatal message of Qt, on any thread, ends the
// process with EXIT_FATAL and a report instead of the runtime's abort.
void installFatalHandlers();

} // namespace mondrivak

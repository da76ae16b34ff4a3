#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mondrivak {

// The line that the program logs when the update's waiter started it again after an install
// that did not succeed: one of its arguments is platform::installFailedArgument followed by the
// installer's status, a decimal number of at most 32 bits (the first such argument counts). None
// otherwise.
std::optional<QString> failedInstallWarning(const QStringList& arguments);

} // namespace mondrivak

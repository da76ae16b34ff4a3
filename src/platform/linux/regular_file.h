#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace mondrivak::platform {

// The bytes of a regular file (through links) of at most `maxBytes`; nothing for a missing,
// unreadable or larger file, and for anything that is not a regular file. A named pipe is never
// waited on and a device never opened, so a read of a user's file can never hang on one.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

} // namespace mondrivak::platform

#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace mondrivak {

// The value of the first line of an addon's table of contents that begins with `key` (such as
// "## Version:"): what follows the key, blanks and empty lines skipped, up to the end of its
// line, without trailing blanks. Nothing when no such line has anything after it.
std::optional<QString> readTocValue(QStringView text, QStringView key);

} // namespace mondrivak

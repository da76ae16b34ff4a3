#pragma once

#include <QString>

namespace mondrivak {

// The Mondrivak addon shipped beside the program.
struct AddonBundle {
    QString dir;     // the shipped addon folder, "/" separators
    QString version; // the program's version, which the addon's "## Version:" line carries

    friend bool operator==(const AddonBundle&, const AddonBundle&) = default;
};

} // namespace mondrivak

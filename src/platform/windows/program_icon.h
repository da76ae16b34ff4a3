#pragma once

#include <QImage>
#include <optional>

namespace mondrivak {

// The program file's own icon group 32512 at the system's standard icon size, as RGBA.
// Nothing when the resource is missing or any system call fails.
std::optional<QImage> loadProgramIcon();

} // namespace mondrivak

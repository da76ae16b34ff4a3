#pragma once

#include <QImage>
#include <optional>

namespace mondrivak {

// The default window icon, which also becomes the tray icon: on Windows the program file's own
// icon group 32512 at the system icon size, elsewhere the icon compiled in from icons/. Nothing
// when it cannot be loaded.
std::optional<QImage> loadDefaultWindowIcon();

} // namespace mondrivak

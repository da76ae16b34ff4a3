#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

namespace mondrivak {

// The size at which the program's icon is loaded in one direction: the system's standard icon
// size, or 32 when the system reports none.
int iconDimension(int systemMetric);

// Whether every pixel of 32-bit blue-green-red-alpha rows has alpha 0 (an icon without an alpha
// channel, whose transparency is in its mask).
bool alphaIsEmpty(const QByteArray& bgra);

// The icon as an RGBA image from its colour pixels (BGRA rows from the top) and, only needed when
// the colour pixels carry no alpha, its mask read the same way: alpha 255 where the mask pixel's
// first byte is 0, else 0. Nothing when the sizes do not fit or the needed mask is missing.
std::optional<QImage> iconImageFromBgra(const QByteArray& colour,
                                        const std::optional<QByteArray>& mask, int width,
                                        int height);

// The default window icon, which also becomes the tray icon: on Windows the program file's own
// icon group 32512 at the system icon size, elsewhere the icon compiled in from icons/. Nothing
// when it cannot be loaded.
std::optional<QImage> loadDefaultWindowIcon();

} // namespace mondrivak

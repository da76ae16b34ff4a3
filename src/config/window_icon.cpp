/*
 * Loads the default icon from the program file on Windows and from the Qt resources elsewhere,
 * giving RGBA8888 either way.
 */
#include "config/window_icon.h"

#ifdef Q_OS_WIN
#include "platform/windows/program_icon.h"

#include <cstring>
#endif

namespace mondrivak {

std::optional<QImage> loadDefaultWindowIcon() {
#ifdef Q_OS_WIN
    const auto pixels = platform::loadProgramIcon();
    if (!pixels)
        return std::nullopt;
    QImage image(pixels->width, pixels->height, QImage::Format_RGBA8888);
    if (image.isNull())
        return std::nullopt;
    // Source rows are packed at 4 bytes a pixel: at width 32, row 2 starts at byte 256. scanLine()
    // finds the target row, whatever QImage's row stride.
    for (int row = 0; row < pixels->height; ++row)
        std::memcpy(image.scanLine(row), pixels->rgba.data() + std::size_t(row) * pixels->width * 4,
                    std::size_t(pixels->width) * 4);
    return image;
#else
    QImage image(QStringLiteral(":/mondrivak/icons/window-icon.png"));
    if (image.isNull())
        return std::nullopt;
    return image.convertToFormat(QImage::Format_RGBA8888);
#endif
}

} // namespace mondrivak

#include "config/window_icon.h"

#include <cstring>
#include <utility>

#ifdef Q_OS_WIN
#include "platform/windows/program_icon.h"
#endif

namespace mondrivak {

int iconDimension(int systemMetric) {
    return systemMetric > 0 ? systemMetric : 32;
}

bool alphaIsEmpty(const QByteArray& bgra) {
    for (qsizetype i = 3; i < bgra.size(); i += 4) {
        if (bgra[i] != 0)
            return false;
    }
    return true;
}

std::optional<QImage> iconImageFromBgra(const QByteArray& colour,
                                        const std::optional<QByteArray>& mask, int width,
                                        int height) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const qsizetype size = qsizetype(width) * height * 4;
    if (colour.size() != size)
        return std::nullopt;
    QByteArray rgba = colour;
    if (alphaIsEmpty(rgba)) {
        if (!mask || mask->size() != size)
            return std::nullopt;
        for (qsizetype i = 0; i < size; i += 4)
            rgba[i + 3] = (*mask)[i] == 0 ? char(0xff) : char(0);
    }
    for (qsizetype i = 0; i < size; i += 4)
        std::swap(rgba[i], rgba[i + 2]);
    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull())
        return std::nullopt;
    for (int row = 0; row < height; ++row)
        std::memcpy(image.scanLine(row), rgba.constData() + qsizetype(row) * width * 4,
                    std::size_t(width) * 4);
    return image;
}

std::optional<QImage> loadDefaultWindowIcon() {
#ifdef Q_OS_WIN
    return loadProgramIcon();
#else
    QImage image(QStringLiteral(":/mondrivak/icons/window-icon.png"));
    if (image.isNull())
        return std::nullopt;
    return image.convertToFormat(QImage::Format_RGBA8888);
#endif
}

} // namespace mondrivak

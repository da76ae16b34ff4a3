#include "config/window_icon.h"

#include <gtest/gtest.h>

using namespace mondrivak;

namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

QList<QRgb> pixels(const QImage& image) {
    QList<QRgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.append(image.pixel(x, y));
    return out;
}

} // namespace

TEST(WindowIcon, ColourWithAlphaIsSwappedToRgba) {
    // Two pixels, rows from the top: blue-ish opaque, red-ish half transparent.
    const auto image =
        iconImageFromBgra(bytes({200, 10, 20, 255, 1, 2, 250, 128}), std::nullopt, 1, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format(), QImage::Format_RGBA8888);
    EXPECT_EQ(image->constBits()[0], 20);
    EXPECT_EQ(image->constBits()[1], 10);
    EXPECT_EQ(image->constBits()[2], 200);
    EXPECT_EQ(image->constBits()[3], 255);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image->constScanLine(1)), 4),
              bytes({250, 2, 1, 128}));
}

TEST(WindowIcon, AlphaComesFromTheMaskOnlyWhenNoPixelHasAny) {
    const QByteArray colour = bytes({10, 20, 30, 0, 40, 50, 60, 0});
    const QByteArray mask = bytes({0, 0, 0, 0, 255, 255, 255, 0});
    const auto image = iconImageFromBgra(colour, mask, 2, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(pixels(*image), (QList<QRgb>{qRgba(30, 20, 10, 255), qRgba(60, 50, 40, 0)}));

    // One pixel with alpha: the mask is ignored, even a missing one.
    const QByteArray partial = bytes({10, 20, 30, 0, 40, 50, 60, 7});
    EXPECT_TRUE(iconImageFromBgra(partial, std::nullopt, 2, 1));
    const auto kept = iconImageFromBgra(partial, mask, 2, 1);
    ASSERT_TRUE(kept);
    EXPECT_EQ(qAlpha(kept->pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(kept->pixel(1, 0)), 7);
}

TEST(WindowIcon, MismatchedOrMissingInputGivesNoIcon) {
    const QByteArray noAlpha(16, '\0');
    EXPECT_FALSE(iconImageFromBgra(noAlpha, std::nullopt, 2, 2));
    EXPECT_FALSE(iconImageFromBgra(noAlpha, QByteArray(12, '\0'), 2, 2));
    EXPECT_FALSE(iconImageFromBgra(QByteArray(15, '\1'), std::nullopt, 2, 2));
    EXPECT_FALSE(iconImageFromBgra(QByteArray(), std::nullopt, 0, 0));
    EXPECT_TRUE(iconImageFromBgra(noAlpha, QByteArray(16, '\0'), 2, 2));
}

TEST(WindowIcon, SystemSizeFallsBackTo32) {
    EXPECT_EQ(iconDimension(0), 32);
    EXPECT_EQ(iconDimension(-5), 32);
    EXPECT_EQ(iconDimension(48), 48);
}

TEST(WindowIcon, DefaultIconIsTheProgramIcon) {
    const auto icon = loadDefaultWindowIcon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->format(), QImage::Format_RGBA8888);
    EXPECT_EQ(icon->size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(icon->pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon->pixel(128, 128)), 255);
}

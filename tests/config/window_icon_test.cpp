#include "config/window_icon.h"

#include <gtest/gtest.h>

using namespace mondrivak;

TEST(WindowIcon, DefaultIconIsTheProgramIcon) {
    const auto icon = loadDefaultWindowIcon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->format(), QImage::Format_RGBA8888);
    EXPECT_EQ(icon->size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(icon->pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon->pixel(128, 128)), 255);
}

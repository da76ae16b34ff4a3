/*
 * Checks how icon pixels become RGBA, first on small hand-made byte arrays and then on the icon
 * resource of the test program itself. The conversion takes BGRA colour bytes, an optional mask, a
 * width and a height, and gives no icon when these don't fit together.
 */
#include "platform/windows/program_icon.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace mondrivak::platform;

using Bytes = std::vector<std::uint8_t>;

TEST(ProgramIcon, ColourWithAlphaIsSwappedToRgba) {
    // Two pixels, rows from the top: blue-ish opaque, red-ish half transparent.
    const auto icon = iconFromBgra(Bytes{200, 10, 20, 255, 1, 2, 250, 128}, std::nullopt, 1, 2);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 1);
    EXPECT_EQ(icon->height, 2);
    EXPECT_EQ(icon->rgba, (Bytes{20, 10, 200, 255, 250, 2, 1, 128}));
}

TEST(ProgramIcon, AlphaComesFromTheMaskOnlyWhenNoPixelHasAny) {
    const Bytes colour{10, 20, 30, 0, 40, 50, 60, 0};
    // The mask also has four bytes a pixel: 0 makes the first pixel opaque (alpha 255), 255 makes
    // the second transparent (alpha 0).
    const Bytes mask{0, 0, 0, 0, 255, 255, 255, 0};
    const auto icon = iconFromBgra(colour, mask, 2, 1);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->rgba, (Bytes{30, 20, 10, 255, 60, 50, 40, 0}));

    // One pixel with alpha: the mask is ignored, even a missing one.
    const Bytes partial{10, 20, 30, 0, 40, 50, 60, 7};
    EXPECT_TRUE(iconFromBgra(partial, std::nullopt, 2, 1));
    const auto kept = iconFromBgra(partial, mask, 2, 1);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->rgba, (Bytes{30, 20, 10, 0, 60, 50, 40, 7}));
}

TEST(ProgramIcon, MismatchedOrMissingInputGivesNoIcon) {
    const Bytes noAlpha(16, 0);
    EXPECT_FALSE(iconFromBgra(noAlpha, std::nullopt, 2, 2));
    EXPECT_FALSE(iconFromBgra(noAlpha, Bytes(12, 0), 2, 2));
    // 2 by 2 pixels need 16 bytes. These 15 are nonzero, so alpha is present and the missing mask
    // isn't what fails the call.
    EXPECT_FALSE(iconFromBgra(Bytes(15, 1), std::nullopt, 2, 2));
    EXPECT_FALSE(iconFromBgra(Bytes(), std::nullopt, 0, 0));
    EXPECT_TRUE(iconFromBgra(noAlpha, Bytes(16, 0), 2, 2));
}

TEST(ProgramIcon, SystemSizeFallsBackTo32) {
    EXPECT_EQ(iconDimension(0), 32);
    EXPECT_EQ(iconDimension(-5), 32);
    EXPECT_EQ(iconDimension(48), 48);
}

// The test program carries the program's icon group as the program does.
TEST(ProgramIcon, LoadedFromTheProgramsResourceAtTheSystemSize) {
    const auto icon = loadProgramIcon();
    ASSERT_TRUE(icon);
    const int size = iconDimension(GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(icon->width, size);
    EXPECT_EQ(icon->height, iconDimension(GetSystemMetrics(SM_CYICON)));
    ASSERT_EQ(icon->rgba.size(), std::size_t(size) * size * 4);
    // Rows are `size` pixels of four bytes from the top, and alpha is the fourth byte, hence the +
    // 3.
    const auto alpha = [&](int x, int y) {
        return icon->rgba[(std::size_t(y) * size + x) * 4 + 3];
    };
    // A clear corner and a solid centre show that the icon's transparency survived loading.
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(size / 2, size / 2), 255);
}

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mondrivak::platform {

// An image as RGBA bytes, rows from the top.
struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// The size at which the program's icon is loaded in one direction: the system's standard icon
// size, or 32 when the system reports none.
int iconDimension(int systemMetric);

// The icon as RGBA from its colour pixels (BGRA rows from the top) and, only needed when no
// colour pixel carries alpha, its mask read the same way: alpha 255 where the mask pixel's first
// byte is 0, else 0. Nothing when the sizes do not fit or the needed mask is missing.
std::optional<IconPixels> iconFromBgra(const std::vector<std::uint8_t>& colour,
                                       const std::optional<std::vector<std::uint8_t>>& mask,
                                       int width, int height);

// The program file's own icon group 32512 at the system's standard icon size. Nothing when the
// resource is missing or any system call fails.
std::optional<IconPixels> loadProgramIcon();

} // namespace mondrivak::platform

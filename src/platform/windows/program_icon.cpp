/*
 * Loads the icon from the running program's resources and returns it as RGBA pixels with the top
 * row first. loadProgramIcon gets the icon's bitmaps, readPixels copies them out as 32-bit BGRA,
 * and iconFromBgra supplies missing alpha from the mask and swaps the colour order. A step that
 * fails gives no icon, and the Windows objects obtained up to then are still released.
 */
#include "platform/windows/program_icon.h"

#include <utility>
#include <windows.h>

namespace mondrivak::platform {

namespace {

constexpr int programIconResource = 32512;

bool alphaIsEmpty(const std::vector<std::uint8_t>& bgra) {
    // Alpha is the fourth byte of a pixel, so this looks at bytes 3, 7, 11 and so on.
    for (std::size_t i = 3; i < bgra.size(); i += 4) {
        if (bgra[i] != 0)
            return false;
    }
    return true;
}

// The bitmap's pixels as 32-bit rows from the top.
std::optional<std::vector<std::uint8_t>> readPixels(HDC dc, HBITMAP bitmap, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for rows from the top; a positive one would give them from the
    // bottom, and the icon would be upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Rows of 32-bit pixels need no padding, so 32 by 32 pixels take exactly 4096 bytes.
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    const int rows = GetDIBits(dc, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS);
    // GetDIBits returns the number of rows copied, zero on failure; a partial copy is refused as
    // well.
    if (rows != height)
        return std::nullopt;
    return pixels;
}

} // namespace

int iconDimension(int systemMetric) {
    // GetSystemMetrics returns 0 when it fails, and 32 then takes its place.
    return systemMetric > 0 ? systemMetric : 32;
}

std::optional<IconPixels> iconFromBgra(const std::vector<std::uint8_t>& colour,
                                       const std::optional<std::vector<std::uint8_t>>& mask,
                                       int width, int height) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const std::size_t size = std::size_t(width) * std::size_t(height) * 4;
    if (colour.size() != size)
        return std::nullopt;
    IconPixels icon{width, height, colour};
    // With alpha zero throughout, the icon would be invisible, so the mask decides instead. The
    // pixels are still in BGRA order here, despite the field's name.
    if (alphaIsEmpty(icon.rgba)) {
        if (!mask || mask->size() != size)
            return std::nullopt;
        // A mask is black where the icon shows: a mask byte of 0 gives alpha 255, and 255 gives
        // alpha 0.
        for (std::size_t i = 0; i < size; i += 4)
            icon.rgba[i + 3] = (*mask)[i] == 0 ? 0xff : 0;
    }
    // Swaps blue and red, and leaves green and alpha: 10, 20, 30, 255 becomes 30, 20, 10, 255.
    for (std::size_t i = 0; i < size; i += 4)
        std::swap(icon.rgba[i], icon.rgba[i + 2]);
    return icon;
}

std::optional<IconPixels> loadProgramIcon() {
    const int width = iconDimension(GetSystemMetrics(SM_CXICON));
    const int height = iconDimension(GetSystemMetrics(SM_CYICON));
    HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                               MAKEINTRESOURCEW(programIconResource), IMAGE_ICON,
                                               width, height, LR_DEFAULTCOLOR));
    if (!icon)
        return std::nullopt;

    // GetIconInfo creates new bitmaps that belong to the caller, so they are deleted below
    // separately from the icon.
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) {
        DestroyIcon(icon);
        return std::nullopt;
    }

    std::optional<IconPixels> pixels;
    if (HDC dc = CreateCompatibleDC(nullptr)) {
        const auto colour =
            info.hbmColor ? readPixels(dc, info.hbmColor, width, height) : std::nullopt;
        if (colour) {
            std::optional<std::vector<std::uint8_t>> mask;
            // The mask is read only when the colour pixels carry no alpha, the one case in which
            // iconFromBgra uses it.
            if (alphaIsEmpty(*colour) && info.hbmMask)
                mask = readPixels(dc, info.hbmMask, width, height);
            pixels = iconFromBgra(*colour, mask, width, height);
        }
        DeleteDC(dc);
    }

    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    return pixels;
}

} // namespace mondrivak::platform

#include "platform/windows/program_icon.h"

#include "config/window_icon.h"

#include <QByteArray>
#include <windows.h>

namespace mondrivak {

namespace {

constexpr int programIconResource = 32512;

// The bitmap's pixels as 32-bit rows from the top.
std::optional<QByteArray> readPixels(HDC dc, HBITMAP bitmap, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    QByteArray pixels(qsizetype(width) * height * 4, Qt::Uninitialized);
    const int rows = GetDIBits(dc, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS);
    if (rows != height)
        return std::nullopt;
    return pixels;
}

} // namespace

std::optional<QImage> loadProgramIcon() {
    const int width = iconDimension(GetSystemMetrics(SM_CXICON));
    const int height = iconDimension(GetSystemMetrics(SM_CYICON));
    HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                               MAKEINTRESOURCEW(programIconResource), IMAGE_ICON,
                                               width, height, LR_DEFAULTCOLOR));
    if (!icon)
        return std::nullopt;

    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) {
        DestroyIcon(icon);
        return std::nullopt;
    }

    std::optional<QImage> image;
    if (HDC dc = CreateCompatibleDC(nullptr)) {
        const auto colour =
            info.hbmColor ? readPixels(dc, info.hbmColor, width, height) : std::nullopt;
        if (colour) {
            std::optional<QByteArray> mask;
            if (alphaIsEmpty(*colour) && info.hbmMask)
                mask = readPixels(dc, info.hbmMask, width, height);
            image = iconImageFromBgra(*colour, mask, width, height);
        }
        DeleteDC(dc);
    }

    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    return image;
}

} // namespace mondrivak

/*
 * Widens UTF-16 text to wchar_t and repairs unpaired surrogates; validity is judged by whether the
 * repair changes anything.
 */
#include "platform/windows/utf16.h"

namespace mondrivak::platform {

namespace {

bool isHigh(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLow(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::wstring wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

bool isValidUtf16(std::wstring_view text) {
    return replaceInvalidUtf16(text) == text;
}

std::wstring replaceInvalidUtf16(std::wstring_view text) {
    std::wstring out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // A whole pair is stepped over: D83D DE00 stays, while in D83D D83D DE00 only the first
        // unit is replaced.
        if (isHigh(out[i]) && i + 1 < out.size() && isLow(out[i + 1])) {
            ++i;
            continue;
        }
        if (isHigh(out[i]) || isLow(out[i]))
            out[i] = L'\uFFFD';
    }
    return out;
}

} // namespace mondrivak::platform

#pragma once

#include <QString>
#include <QStringView>

namespace mondrivak {

// The blanks that the program trims from flavour ids and skips in tables of contents: the ASCII
// blanks and line breaks, the Unicode space separators, the line and paragraph separators and
// the byte-order mark.
constexpr bool isWhiteSpace(char16_t c) {
    switch (c) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u' ':
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// The characters that end a line: LF, CR and the Unicode line and paragraph separators.
constexpr bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// The text without the white space at either end.
constexpr QStringView trimWhiteSpace(QStringView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWhiteSpace(text[start].unicode()))
        ++start;
    while (end > start && isWhiteSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(start, end - start);
}

// The text, or when it is longer than `max` UTF-16 code units, its beginning followed by "…",
// `max` code units in all; a character outside the Basic Multilingual Plane is never split.
inline QString cutText(const QString& text, qsizetype max) {
    if (text.size() <= max)
        return text;
    qsizetype keep = max - 1;
    if (keep > 0 && text[keep - 1].isHighSurrogate())
        --keep;
    return text.left(keep) + u'\u2026';
}

// The first unit from `at` on that a quoted text of JSON or Lua cannot hold as it is: a control
// character below U+0020, a double quote, a backslash, or `alsoEscaped`; `end` when there is
// none. Texts are scanned a block at a time: a feed is megabytes of them.
const char16_t* nextToEscape(const char16_t* at, const char16_t* end, char16_t alsoEscaped);

// Copies the units from `at` on as single bytes up to the first that nextToEscape would stop at
// or that is not ASCII, and returns how many it copied. `out` has room for `end - at` bytes. The
// plain ASCII of a quoted text is then scanned and written in one pass.
qsizetype copyPlainAscii(const char16_t* at, const char16_t* end, char16_t alsoEscaped, char* out);

} // namespace mondrivak

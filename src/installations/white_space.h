#pragma once

#include <QChar>

namespace mondrivak::installations {

// The blanks trimmed from flavour ids and skipped in tables of contents: the ASCII blanks and
// line breaks, the Unicode space separators, the line and paragraph separators and the
// byte-order mark.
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

} // namespace mondrivak::installations

#include "foundation/utf8.h"

#include "foundation/sse2.h"

#include <cstring>

namespace mondrivak {

namespace {

// Most text is ASCII, and a feed is megabytes of it: runs of it are widened and narrowed a block
// at a time, sixteen units where the processor has SSE2, else eight. Both return how many units
// they did, always whole blocks, stopping before the block that holds anything else.

qsizetype widenAscii(const unsigned char* p, qsizetype n, char16_t* w) {
    qsizetype i = 0;
#ifdef MONDRIVAK_SSE2
    const __m128i zero = _mm_setzero_si128();
    while (n - i >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (_mm_movemask_epi8(bytes) != 0)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i + 8), _mm_unpackhi_epi8(bytes, zero));
        i += 16;
    }
#endif
    while (n - i >= 8) {
        quint64 bytes;
        std::memcpy(&bytes, p + i, 8);
        if (bytes & 0x8080808080808080ULL)
            break;
        for (int k = 0; k < 8; ++k)
            w[i + k] = p[i + k];
        i += 8;
    }
    return i;
}

qsizetype narrowAscii(const char16_t* p, qsizetype n, char* w) {
    qsizetype i = 0;
#ifdef MONDRIVAK_SSE2
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (n - i >= 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
        const __m128i above = _mm_and_si128(_mm_or_si128(first, second), high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, zero)) != 0xFFFF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), _mm_packus_epi16(first, second));
        i += 16;
    }
#endif
    while (n - i >= 8) {
        quint64 first, second;
        std::memcpy(&first, p + i, 8);
        std::memcpy(&second, p + i + 4, 8);
        if ((first | second) & 0xFF80FF80FF80FF80ULL)
            break;
        for (int k = 0; k < 8; ++k)
            w[i + k] = char(p[i + k]);
        i += 8;
    }
    return i;
}

} // namespace

QString decodeUtf8(QByteArrayView bytes, ByteOrderMark mark) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    if (mark == ByteOrderMark::Drop && n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        i = 3;

    // Made at its size: resizing an empty text would round its room up.
    QString out(n - i, Qt::Uninitialized);
    char16_t* w = reinterpret_cast<char16_t*>(out.data());
    char16_t* const start = w;
    constexpr char16_t replacement = 0xFFFD;

    while (i < n) {
        const qsizetype ascii = widenAscii(p + i, n - i, w);
        i += ascii;
        w += ascii;
        if (i == n)
            break;
        const unsigned char b = p[i];
        if (b < 0x80) {
            *w++ = b;
            ++i;
            continue;
        }
        int needed = 0;
        char32_t cp = 0;
        unsigned char lower = 0x80, upper = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            needed = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            needed = 2;
            cp = b & 0x0F;
            if (b == 0xE0)
                lower = 0xA0;
            if (b == 0xED)
                upper = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            needed = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                lower = 0x90;
            if (b == 0xF4)
                upper = 0x8F;
        } else {
            *w++ = replacement;
            ++i;
            continue;
        }
        ++i;
        bool complete = true;
        for (int k = 0; k < needed; ++k) {
            if (i >= n || p[i] < lower || p[i] > upper) {
                complete = false;
                break;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
            lower = 0x80;
            upper = 0xBF;
            ++i;
        }
        if (!complete) {
            // The bytes consumed so far form one maximal subpart; the offending byte is read
            // again as the start of the next sequence.
            *w++ = replacement;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *w++ = char16_t(0xD800 + (cp >> 10));
            *w++ = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            *w++ = char16_t(cp);
        }
    }
    out.truncate(w - start);
    return out;
}

QByteArray encodeUtf8(QStringView text) {
    // At most three bytes per UTF-16 unit (a surrogate pair takes four for its two), written
    // through a pointer: appending a byte at a time costs more than the encoding itself.
    QByteArray out(text.size() * 3, Qt::Uninitialized);
    out.truncate(encodeUtf8(text, out.data()) - out.constData());
    return out;
}

char* encodeUtf8(QStringView text, char* w) {
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p != end) {
        const qsizetype ascii = narrowAscii(p, end - p, w);
        p += ascii;
        w += ascii;
        if (p == end)
            break;
        char32_t c = *p++;
        if (c < 0x80) {
            *w++ = char(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && p != end && QChar::isLowSurrogate(*p))
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
        else if (QChar::isSurrogate(c))
            c = 0xFFFD;
        if (c < 0x800) {
            *w++ = char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *w++ = char(0xE0 | (c >> 12));
            *w++ = char(0x80 | ((c >> 6) & 0x3F));
        } else {
            *w++ = char(0xF0 | (c >> 18));
            *w++ = char(0x80 | ((c >> 12) & 0x3F));
            *w++ = char(0x80 | ((c >> 6) & 0x3F));
        }
        *w++ = char(0x80 | (c & 0x3F));
    }
    return w;
}

} // namespace mondrivak

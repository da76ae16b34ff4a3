#include "foundation/text.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MONDRIVAK_SSE2 1
#endif

namespace mondrivak {

const char16_t* nextToEscape(const char16_t* at, const char16_t* end, char16_t alsoEscaped) {
#ifdef MONDRIVAK_SSE2
    const __m128i quote = _mm_set1_epi16(short(u'"'));
    const __m128i backslash = _mm_set1_epi16(short(u'\\'));
    const __m128i also = _mm_set1_epi16(short(alsoEscaped));
    const __m128i lastControl = _mm_set1_epi16(0x1F);
    const __m128i zero = _mm_setzero_si128();
    while (end - at >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // A unit at most 0x1F saturates to zero when 0x1F is taken away.
        const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(units, lastControl), zero);
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(control, _mm_cmpeq_epi16(units, quote)),
            _mm_or_si128(_mm_cmpeq_epi16(units, backslash), _mm_cmpeq_epi16(units, also)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) {
            int first = 0;
            while (!(mask & (1 << first)))
                ++first;
            return at + first / 2;
        }
        at += 8;
    }
#endif
    for (; at != end; ++at) {
        const char16_t c = *at;
        if (c < 0x20 || c == u'"' || c == u'\\' || c == alsoEscaped)
            return at;
    }
    return end;
}

qsizetype copyPlainAscii(const char16_t* at, const char16_t* end, char16_t alsoEscaped, char* out) {
    const char16_t* const start = at;
#ifdef MONDRIVAK_SSE2
    const __m128i quote = _mm_set1_epi16(short(u'"'));
    const __m128i backslash = _mm_set1_epi16(short(u'\\'));
    const __m128i also = _mm_set1_epi16(short(alsoEscaped));
    const __m128i lastControl = _mm_set1_epi16(0x1F);
    const __m128i aboveAscii = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (end - at >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(units, lastControl), zero);
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, aboveAscii), zero);
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(control, _mm_cmpeq_epi16(units, quote)),
            _mm_or_si128(_mm_cmpeq_epi16(units, backslash), _mm_cmpeq_epi16(units, also)));
        if (_mm_movemask_epi8(_mm_andnot_si128(hit, ascii)) != 0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
        at += 8;
        out += 8;
    }
#endif
    for (; at != end; ++at) {
        const char16_t c = *at;
        if (c < 0x20 || c >= 0x80 || c == u'"' || c == u'\\' || c == alsoEscaped)
            break;
        *out++ = char(c);
    }
    return at - start;
}

} // namespace mondrivak

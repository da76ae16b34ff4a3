/*
 * Scans UTF-16 text for units that need escaping, eight at a time with SSE2 and one at a time for
 * the rest. The block test and the single-unit test must accept the same units, or the result
 * would depend on where a unit falls in the text.
 */
#include "foundation/text.h"

#include "foundation/sse2.h"

namespace mondrivak {

namespace {

bool isToEscape(char16_t c, char16_t alsoEscaped) {
    return c < 0x20 || c == u'"' || c == u'\\' || c == alsoEscaped;
}

#ifdef MONDRIVAK_SSE2
// The units of a block that a quoted text cannot hold as they are, each as all ones.
__m128i unitsToEscape(__m128i units, __m128i alsoEscaped) {
    // A unit at most 0x1F saturates to zero when 0x1F is taken away.
    const __m128i control =
        _mm_cmpeq_epi16(_mm_subs_epu16(units, _mm_set1_epi16(0x1F)), _mm_setzero_si128());
    return _mm_or_si128(_mm_or_si128(control, _mm_cmpeq_epi16(units, _mm_set1_epi16(short(u'"')))),
                        _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(short(u'\\'))),
                                     _mm_cmpeq_epi16(units, alsoEscaped)));
}
#endif

} // namespace

const char16_t* nextToEscape(const char16_t* at, const char16_t* end, char16_t alsoEscaped) {
#ifdef MONDRIVAK_SSE2
    const __m128i also = _mm_set1_epi16(short(alsoEscaped));
    // A load takes eight units, so shorter remainders are left to the loop below and nothing past
    // end is read.
    while (end - at >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const int mask = _mm_movemask_epi8(unitsToEscape(units, also));
        if (mask != 0) {
            // The mask has two bits per unit: a hit at unit 3 sets bits 6 and 7, so first is 6 and
            // 6 / 2 gives 3.
            int first = 0;
            while (!(mask & (1 << first)))
                ++first;
            return at + first / 2;
        }
        at += 8;
    }
#endif
    for (; at != end; ++at) {
        if (isToEscape(*at, alsoEscaped))
            return at;
    }
    return end;
}

qsizetype copyPlainAscii(const char16_t* at, const char16_t* end, char16_t alsoEscaped, char* out) {
    const char16_t* const start = at;
#ifdef MONDRIVAK_SSE2
    const __m128i also = _mm_set1_epi16(short(alsoEscaped));
    const __m128i aboveAscii = _mm_set1_epi16(short(0xFF80));
    while (end - at >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i ascii =
            _mm_cmpeq_epi16(_mm_and_si128(units, aboveAscii), _mm_setzero_si128());
        // Goes on only if all eight units are ASCII and need no escape; otherwise the loop below
        // copies those before the stopping unit.
        if (_mm_movemask_epi8(_mm_andnot_si128(unitsToEscape(units, also), ascii)) != 0xFFFF)
            break;
        // Units below 0x80 narrow unchanged. Only the low eight bytes are stored, which keeps
        // within the room that out has.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
        at += 8;
        out += 8;
    }
#endif
    // Finishes a block that stopped the scan, or the tail; without SSE2 it does all the work.
    for (; at != end && *at < 0x80 && !isToEscape(*at, alsoEscaped); ++at)
        *out++ = char(*at);
    return at - start;
}

} // namespace mondrivak

#pragma once

#include "core/transcoding/asciiblocks.h"

// Text in Western European languages is ASCII with here and there a Latin-1 letter: in
// UTF-8, C3 or C2 and a continuation byte. These look at a block of UTF-8 (16 bytes) and say
// whether it holds nothing else, so that its characters can be taken without decoding each:
// ASCII, and pairs whose character (U+00A0 to U+00FF) is the same byte in Windows-1252. A
// pair that begins last in the block ends one byte past it.
namespace Latin1Pairs {

// Bit i set when byte i of the block at p is neither ASCII nor part of such a pair. Reads the
// byte before the block and the byte after it.
inline int othersIn(const unsigned char *p)
{
#if defined(__SSE2__)
    const auto load = [](const unsigned char *at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)); };
    const auto is = [](__m128i bytes, int mask, int value) {
        return _mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(char(mask))), _mm_set1_epi8(char(value)));
    };
    const __m128i bytes = load(p), after = load(p + 1), before = load(p - 1);
    // C3 and any continuation byte, C2 and one from A0 on.
    const __m128i goodLead = _mm_or_si128(_mm_and_si128(is(bytes, 0xFF, 0xC3), is(after, 0xC0, 0x80)),
                                          _mm_and_si128(is(bytes, 0xFF, 0xC2), is(after, 0xE0, 0xA0)));
    const __m128i afterLead = _mm_and_si128(is(bytes, 0xC0, 0x80),
                                            _mm_or_si128(is(before, 0xFF, 0xC3), is(before, 0xFF, 0xC2)));
    return _mm_movemask_epi8(_mm_andnot_si128(_mm_or_si128(goodLead, afterLead), bytes));
#else
    int others = 0;
    for (int i = 0; i < AsciiBlocks::Size; ++i) {
        const unsigned char byte = p[i];
        const bool goodLead = (byte == 0xC3 && (p[i + 1] & 0xC0) == 0x80) || (byte == 0xC2 && (p[i + 1] & 0xE0) == 0xA0);
        const bool afterLead = (byte & 0xC0) == 0x80 && (p[i - 1] == 0xC3 || p[i - 1] == 0xC2);
        others |= (byte >= 0x80 && !goodLead && !afterLead) << i;
    }
    return others;
#endif
}

// Writes the characters that start in the first n bytes of the block at p, which hold no
// others, as Windows-1252 bytes; returns how many bytes it read: n, or n + 1 when a pair
// begins last.
inline int toWindows1252(const unsigned char *p, int n, char *&out)
{
    int i = 0;
    while (i < n) {
        const unsigned char byte = p[i];
        if (byte < 0x80) {
            *out++ = char(byte);
            ++i;
        } else {
            // U+00A0 to U+00BF after C2, U+00C0 to U+00FF after C3: the bytes A0 to FF.
            *out++ = char(byte == 0xC3 ? p[i + 1] + 0x40 : p[i + 1]);
            i += 2;
        }
    }
    return i;
}

// How many bytes make the whole characters that start in the first n bytes at p.
inline int wholeLength(const unsigned char *p, int n)
{
    return n > 0 && (p[n - 1] == 0xC3 || p[n - 1] == 0xC2) ? n + 1 : n;
}

} // namespace Latin1Pairs

#pragma once

#include "core/encodings/transcoding/asciiblocks.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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

// As othersIn(), and also a CR or LF that is not half of a CR LF. A CR last in the block
// whose LF comes first in the next is not: the caller takes the LF with it.
inline int stopsIn(const unsigned char *p)
{
    const int cr = AsciiBlocks::bytesEqualIn(p, '\r');
    const int lf = AsciiBlocks::bytesEqualIn(p, '\n');
    const int lfAfter = (lf >> 1) | (p[AsciiBlocks::Size] == '\n') << (AsciiBlocks::Size - 1);
    return othersIn(p) | (cr & ~lfAfter) | (lf & ~(cr << 1));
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

#if defined(__SSE2__)
// Shuffles that gather the bytes of an 8-byte group whose bits are set in the index.
inline constexpr auto Gathers = [] {
    std::array<std::uint64_t, 256> gathers{};
    for (unsigned keep = 0; keep < 256; ++keep) {
        std::uint64_t shuffle = ~std::uint64_t(0); // 0xFF lanes come out as zero
        int slot = 0;
        for (int lane = 0; lane < 8; ++lane) {
            if (keep & (1u << lane)) {
                shuffle &= ~(std::uint64_t(0xFF) << (8 * slot));
                shuffle |= std::uint64_t(lane) << (8 * slot);
                ++slot;
            }
        }
        gathers[keep] = shuffle;
    }
    return gathers;
}();

// How many lanes each of those gathers: a load is cheaper than counting bits without the
// processor's own instruction.
inline constexpr auto Gathered = [] {
    std::array<std::uint8_t, 256> counts{};
    for (unsigned keep = 0; keep < 256; ++keep)
        counts[keep] = std::uint8_t(AsciiBlocks::bitCount(keep));
    return counts;
}();

// As toWindows1252(), for the first n bytes of the block at p, but returns where its output
// ends: each pair's sum where its lead is, its continuation byte dropped. Writes up to 8
// bytes past that.
__attribute__((target("ssse3"))) inline char *blockToWindows1252(const unsigned char *p, int n, char *out)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
    const __m128i c3 = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(0xC3)));
    const __m128i lead = _mm_or_si128(c3, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(0xC2))));
    const __m128i sum = _mm_add_epi8(after, _mm_and_si128(c3, _mm_set1_epi8(0x40)));
    const __m128i values = _mm_or_si128(_mm_and_si128(lead, sum), _mm_andnot_si128(lead, bytes));
    const __m128i continuation = _mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(char(0xC0))),
                                                _mm_set1_epi8(char(0x80)));
    const unsigned keep = ~unsigned(_mm_movemask_epi8(continuation)) & ((1u << n) - 1);
    // Each half gathered on its own: a shuffle index table for 16 lanes would take 1 MB.
    const __m128i low = _mm_cvtsi64_si128(static_cast<long long>(Gathers[keep & 0xFF]));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(values, low));
    out += Gathered[keep & 0xFF];
    const __m128i high = _mm_cvtsi64_si128(static_cast<long long>(Gathers[keep >> 8]));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(_mm_srli_si128(values, 8), high));
    return out + Gathered[keep >> 8];
}

inline bool canShuffle()
{
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    return ssse3;
}
#endif

} // namespace Latin1Pairs

#pragma once

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/encodings/transcoding/windows1252.h"

#include <array>
#include <cstdint>

// The block fast path of the part encoder, 64 bytes at a time, for processors with AVX-512
// byte instructions: it finds how far a block holds only ASCII, whole CR LFs and characters
// that need no decoding, and turns them into the part's bytes in a handful of instructions
// (a byte compress drops the second bytes of Latin-1 pairs). What it cannot take is left to
// the caller's slower steps; the bytes written are the same either way.
namespace WideBlocks {

inline constexpr int Size = 64;
// The bytes read past the block, and the room the writer needs past its output.
inline constexpr int ReadPast = 2;
inline constexpr int Slack = Size;

// The code page's byte for each of U+2000 to U+203F (E2 80 and a continuation byte in UTF-8:
// quotes, dashes, the ellipsis), 0 where it has none.
inline constexpr auto PunctuationBytes = [] {
    std::array<unsigned char, 64> bytes{};
    for (int i = 0; i < 32; ++i) {
        if (Windows1252::HighControls[i] >= 0x2000 && Windows1252::HighControls[i] < 0x2040)
            bytes[Windows1252::HighControls[i] - 0x2000] = static_cast<unsigned char>(0x80 + i);
    }
    return bytes;
}();

#if defined(__x86_64__)
// What the processor must have, for the functions that use these (AVX-512F brings the SSE
// levels before it).
#define LINTREL_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

inline bool available()
{
    static const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
                             && __builtin_cpu_supports("avx512vbmi")
                             && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi")
                             && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return wide;
}

LINTREL_WIDE_TARGET inline __m512i load(const unsigned char *at)
{
    return _mm512_loadu_si512(at);
}

LINTREL_WIDE_TARGET inline __mmask64 is(__m512i bytes, char value)
{
    return _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(value));
}

// The bytes whose bits under mask are value.
LINTREL_WIDE_TARGET inline __mmask64 isUnder(__m512i bytes, char mask, char value)
{
    return _mm512_cmpeq_epi8_mask(_mm512_and_si512(bytes, _mm512_set1_epi8(mask)), _mm512_set1_epi8(value));
}

// Takes the whole characters that begin in the block at p and before the first one it cannot
// take, and writes them to out: as they stand for UTF-8, Latin-1 pairs as their one byte for
// Windows-1252. A CR that it takes last is taken with its LF. Returns the bytes taken, 0
// when the first character is not for it. p begins a character, not the LF of a CR LF; the
// block and ReadPast bytes after it are the text's.
template <bool ToUtf8>
LINTREL_WIDE_TARGET inline int take(const unsigned char *p, char *&out)
{
    const __m512i bytes = load(p), after = load(p + 1);
    const __mmask64 continuation = isUnder(bytes, char(0xC0), char(0x80));
    const __mmask64 continuedAfter = isUnder(after, char(0xC0), char(0x80));
    const __mmask64 c3 = is(bytes, char(0xC3));
    // Pairs whose character (U+00A0 to U+00FF) is one byte of the code page: C3 and any
    // continuation byte, C2 and one from A0 on.
    const __mmask64 pairs = (c3 & continuedAfter) | (is(bytes, char(0xC2)) & isUnder(after, char(0xE0), char(0xA0)));
    __mmask64 good = ~_mm512_movepi8_mask(bytes) | pairs | (pairs << 1);
    // In UTF-8, any three-byte character stays as it is, but for the leads that could begin
    // an overlong form or a surrogate (E0, ED).
    __mmask64 triples = 0;
    __m512i values = bytes;
    const __m512i third = load(p + 2);
    if constexpr (ToUtf8) {
        const __mmask64 lead = isUnder(bytes, char(0xF0), char(0xE0)) & ~is(bytes, char(0xE0)) & ~is(bytes, char(0xED));
        triples = lead & continuedAfter & isUnder(third, char(0xC0), char(0x80));
    } else {
        // The code page's three-byte signs: the euro, the trade mark and the punctuation of
        // U+2000 to U+203F, each to its byte where its lead is.
        const __mmask64 e2 = is(bytes, char(0xE2)) & isUnder(third, char(0xC0), char(0x80));
        // (Masked with every lane: the unmasked form starts from lanes GCC 12 warns are unset.)
        const __m512i punctuation = _mm512_maskz_permutexvar_epi8(~__mmask64(0), third, load(PunctuationBytes.data()));
        const __mmask64 punctuationSigns = e2 & is(after, char(0x80)) & _mm512_test_epi8_mask(punctuation, punctuation);
        const __mmask64 euro = e2 & is(after, char(0x82)) & is(third, char(0xAC));
        const __mmask64 tradeMark = e2 & is(after, char(0x84)) & is(third, char(0xA2));
        values = _mm512_mask_mov_epi8(values, punctuationSigns, punctuation);
        values = _mm512_mask_mov_epi8(values, euro, _mm512_set1_epi8(char(0x80)));
        values = _mm512_mask_mov_epi8(values, tradeMark, _mm512_set1_epi8(char(0x99)));
        triples = punctuationSigns | euro | tradeMark;
    }
    good |= triples | (triples << 1) | (triples << 2);
    const __mmask64 cr = is(bytes, '\r'), lf = is(bytes, '\n');
    const __mmask64 lone = (cr & ~is(after, '\n')) | (lf & ~(cr << 1));
    const __mmask64 stop = ~good | lone;
    const int n = stop == 0 ? Size : int(_tzcnt_u64(stop));
    if (n == 0)
        return 0;
    // Only a full block can end inside a character: one that it cuts short stops it sooner.
    int length = n;
    if (n == Size)
        length += int((pairs | triples) >> 63) + int((triples >> 62) & 1) + int(triples >> 63);
    if constexpr (ToUtf8) {
        _mm512_storeu_si512(out, bytes);
        for (int i = Size; i < length; ++i)
            out[i] = char(p[i]);
        out += length;
    } else {
        const __m512i sums = _mm512_add_epi8(after, _mm512_maskz_mov_epi8(c3, _mm512_set1_epi8(0x40)));
        values = _mm512_mask_mov_epi8(values, pairs, sums);
        const __mmask64 keep = ~continuation & (n == Size ? ~__mmask64(0) : (__mmask64(1) << n) - 1);
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, values));
        out += _mm_popcnt_u64(keep);
    }
    if (p[length - 1] == '\r') {
        *out++ = '\n';
        ++length;
    }
    return length;
}
#else
inline bool available()
{
    return false;
}
#endif

} // namespace WideBlocks

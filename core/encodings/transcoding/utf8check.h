#pragma once

#include "core/encodings/transcoding/codepointreaders.h"
#include "core/encodings/transcoding/wideblocks.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF, nothing cut short at the end): the check that decides how a file without a
// byte-order mark is read, made over all of it as it is read.
//
// A character at a time would take four times as long as reading the file. With SSSE3 it looks
// at 16 bytes at once, with AVX2 at 32, with AVX-512 at 64: each byte and the one before it are
// classified by three table lookups (the high and low half of the byte before, the high half
// of the byte) whose common bits name what is wrong with the pair, if anything; a third or
// fourth byte of a character is told by the lead two or three bytes before it. Stretches of
// plain ASCII (four blocks with no high bit among them) skip the lookups, with nothing more
// to look at than a character cut short before them.
namespace Utf8Check {

inline bool isWellFormedPlain(const unsigned char *p, const unsigned char *end)
{
    CodePointReaders::Utf8Reader reader(QByteArrayView(p, end - p));
    char32_t c;
    while (reader.isWellFormed() && (reader.skipAscii() > 0 || reader.next(c))) { }
    return reader.isWellFormed();
}

#if defined(__x86_64__)
namespace Detail {

// What a byte and the one before it may be wrong in; a pair is wrong when all three lookups
// have a bit in common.
enum : unsigned char {
    TooShort = 1 << 0,     // a lead followed by a lead or ASCII
    TooLong = 1 << 1,      // ASCII followed by a continuation
    Overlong3 = 1 << 2,    // E0 80..9F
    TooLarge = 1 << 3,     // F4 90..BF, F5..FF
    Surrogate = 1 << 4,    // ED A0..BF
    Overlong2 = 1 << 5,    // C0, C1
    TooLarge1000 = 1 << 6, // F5..FF 80..8F
    Overlong4 = 1 << 6,    // F0 80..8F
    TwoConts = 1 << 7,     // a continuation after a continuation: right only as a third or fourth byte
    Carry = TooShort | TooLong | TwoConts,
};

__attribute__((target("ssse3"))) inline __m128i pairFaults(__m128i bytes, __m128i previous)
{
    const __m128i lowHalf = _mm_set1_epi8(0x0F);
    const __m128i before = _mm_alignr_epi8(bytes, previous, 15);
    const __m128i beforeHigh = _mm_shuffle_epi8(
        _mm_setr_epi8(TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, char(TwoConts),
                      char(TwoConts), char(TwoConts), char(TwoConts), TooShort | Overlong2, TooShort,
                      TooShort | Overlong3 | Surrogate, TooShort | TooLarge | TooLarge1000 | Overlong4),
        _mm_and_si128(_mm_srli_epi16(before, 4), lowHalf));
    const __m128i beforeLow = _mm_shuffle_epi8(
        _mm_setr_epi8(char(Carry | Overlong3 | Overlong2 | Overlong4), char(Carry | Overlong2), char(Carry),
                      char(Carry), char(Carry | TooLarge), char(Carry | TooLarge | TooLarge1000),
                      char(Carry | TooLarge | TooLarge1000), char(Carry | TooLarge | TooLarge1000),
                      char(Carry | TooLarge | TooLarge1000), char(Carry | TooLarge | TooLarge1000),
                      char(Carry | TooLarge | TooLarge1000), char(Carry | TooLarge | TooLarge1000),
                      char(Carry | TooLarge | TooLarge1000), char(Carry | TooLarge | TooLarge1000 | Surrogate),
                      char(Carry | TooLarge | TooLarge1000), char(Carry | TooLarge | TooLarge1000)),
        _mm_and_si128(before, lowHalf));
    constexpr char Continuation8 = char(TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge1000 | Overlong4);
    constexpr char Continuation9 = char(TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge);
    constexpr char ContinuationAB = char(TooLong | Overlong2 | TwoConts | Surrogate | TooLarge);
    const __m128i high = _mm_shuffle_epi8(
        _mm_setr_epi8(TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, Continuation8,
                      Continuation9, ContinuationAB, ContinuationAB, TooShort, TooShort, TooShort, TooShort),
        _mm_and_si128(_mm_srli_epi16(bytes, 4), lowHalf));
    const __m128i faults = _mm_and_si128(_mm_and_si128(beforeHigh, beforeLow), high);
    // A continuation two bytes after a three- or four-byte lead, or three after a four-byte
    // one, must be there: it is the two continuations in a row that are right.
    const __m128i third = _mm_subs_epu8(_mm_alignr_epi8(bytes, previous, 14), _mm_set1_epi8(char(0xE0 - 0x80)));
    const __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(bytes, previous, 13), _mm_set1_epi8(char(0xF0 - 0x80)));
    const __m128i expected = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(char(0x80)));
    return _mm_xor_si128(expected, faults);
}

// A lead among the last bytes whose character would go on past them.
__attribute__((target("ssse3"))) inline __m128i cutShort(__m128i bytes)
{
    return _mm_subs_epu8(bytes, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, char(0xF0 - 1),
                                              char(0xE0 - 1), char(0xC0 - 1)));
}

inline bool hasAny(__m128i bits)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) != 0xFFFF;
}

__attribute__((target("ssse3"))) inline void take(__m128i bytes, __m128i &previous, __m128i &faults,
                                                   __m128i &unfinished)
{
    if (_mm_movemask_epi8(bytes) == 0) {
        faults = _mm_or_si128(faults, unfinished);
        unfinished = _mm_setzero_si128();
    } else {
        faults = _mm_or_si128(faults, pairFaults(bytes, previous));
        unfinished = cutShort(bytes);
    }
    previous = bytes;
}

__attribute__((target("ssse3"))) inline bool isWellFormedSsse3(const unsigned char *p, const unsigned char *end)
{
    __m128i previous = _mm_setzero_si128(), faults = _mm_setzero_si128(), unfinished = _mm_setzero_si128();
    while (end - p >= 16) {
        // A few kilobytes at a time, then a look: most text that is not UTF-8 shows it early.
        const unsigned char *const stretchEnd = p + std::min<qsizetype>(end - p, 4096) / 16 * 16;
        for (; p < stretchEnd; p += 16)
            take(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), previous, faults, unfinished);
        if (hasAny(faults))
            return false;
    }
    if (p < end) {
        // The rest followed by NULs, which are ASCII: a character cut short there is too short.
        unsigned char last[16] = {};
        std::memcpy(last, p, size_t(end - p));
        take(_mm_loadu_si128(reinterpret_cast<const __m128i *>(last)), previous, faults, unfinished);
    }
    return !hasAny(_mm_or_si128(faults, unfinished));
}


// The same 32 bytes at a time: the tables in both halves of the register, and the bytes before
// each half brought from across the halves.
__attribute__((target("avx2"))) inline __m256i pairFaultsAvx2(__m256i bytes, __m256i previous)
{
    const __m256i lowHalf = _mm256_set1_epi8(0x0F);
    const __m256i shifted = _mm256_permute2x128_si256(previous, bytes, 0x21);
    const __m256i before = _mm256_alignr_epi8(bytes, shifted, 15);
    const __m256i beforeHigh = _mm256_shuffle_epi8(
        _mm256_setr_epi8(TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, char(TwoConts),
                         char(TwoConts), char(TwoConts), char(TwoConts), TooShort | Overlong2, TooShort,
                         TooShort | Overlong3 | Surrogate, TooShort | TooLarge | TooLarge1000 | Overlong4,
                         TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, char(TwoConts),
                         char(TwoConts), char(TwoConts), char(TwoConts), TooShort | Overlong2, TooShort,
                         TooShort | Overlong3 | Surrogate, TooShort | TooLarge | TooLarge1000 | Overlong4),
        _mm256_and_si256(_mm256_srli_epi16(before, 4), lowHalf));
    constexpr char Large = char(Carry | TooLarge | TooLarge1000);
    const __m256i beforeLow = _mm256_shuffle_epi8(
        _mm256_setr_epi8(char(Carry | Overlong3 | Overlong2 | Overlong4), char(Carry | Overlong2), char(Carry),
                         char(Carry), char(Carry | TooLarge), Large, Large, Large, Large, Large, Large, Large, Large,
                         char(Large | Surrogate), Large, Large,
                         char(Carry | Overlong3 | Overlong2 | Overlong4), char(Carry | Overlong2), char(Carry),
                         char(Carry), char(Carry | TooLarge), Large, Large, Large, Large, Large, Large, Large, Large,
                         char(Large | Surrogate), Large, Large),
        _mm256_and_si256(before, lowHalf));
    constexpr char Continuation8 = char(TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge1000 | Overlong4);
    constexpr char Continuation9 = char(TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge);
    constexpr char ContinuationAB = char(TooLong | Overlong2 | TwoConts | Surrogate | TooLarge);
    const __m256i high = _mm256_shuffle_epi8(
        _mm256_setr_epi8(TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
                         Continuation8, Continuation9, ContinuationAB, ContinuationAB, TooShort, TooShort, TooShort,
                         TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
                         Continuation8, Continuation9, ContinuationAB, ContinuationAB, TooShort, TooShort, TooShort,
                         TooShort),
        _mm256_and_si256(_mm256_srli_epi16(bytes, 4), lowHalf));
    const __m256i faults = _mm256_and_si256(_mm256_and_si256(beforeHigh, beforeLow), high);
    const __m256i third = _mm256_subs_epu8(_mm256_alignr_epi8(bytes, shifted, 14), _mm256_set1_epi8(char(0xE0 - 0x80)));
    const __m256i fourth = _mm256_subs_epu8(_mm256_alignr_epi8(bytes, shifted, 13), _mm256_set1_epi8(char(0xF0 - 0x80)));
    const __m256i expected = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
    return _mm256_xor_si256(expected, faults);
}

__attribute__((target("avx2"))) inline __m256i loadAvx2(const unsigned char *at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
}

__attribute__((target("avx2"))) inline bool isWellFormedAvx2(const unsigned char *p, const unsigned char *end)
{
    constexpr int Block = 32, Stretch = 4 * Block;
    const __m256i lastLeads = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, char(0xF0 - 1),
                                               char(0xE0 - 1), char(0xC0 - 1));
    __m256i previous = _mm256_setzero_si256(), faults = _mm256_setzero_si256(), unfinished = _mm256_setzero_si256();
    const auto take = [&](__m256i bytes) __attribute__((target("avx2"))) {
        faults = _mm256_or_si256(faults, pairFaultsAvx2(bytes, previous));
        previous = bytes;
    };
    // A block at a time, which way it went was a guess lost at every other block of Western
    // text (an accented letter every few dozen bytes); four at a time, the guess holds.
    while (end - p >= Stretch) {
        const unsigned char *const stretchesEnd = p + std::min<qsizetype>(end - p, 4096) / Stretch * Stretch;
        for (; p < stretchesEnd; p += Stretch) {
            const __m256i a = loadAvx2(p), b = loadAvx2(p + Block), c = loadAvx2(p + 2 * Block),
                          d = loadAvx2(p + 3 * Block);
            if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d))) == 0) {
                faults = _mm256_or_si256(faults, unfinished);
                unfinished = _mm256_setzero_si256();
                previous = d;
                continue;
            }
            take(a);
            take(b);
            take(c);
            take(d);
            unfinished = _mm256_subs_epu8(d, lastLeads);
        }
        if (!_mm256_testz_si256(faults, faults))
            return false;
    }
    for (; end - p >= Block; p += Block) {
        take(loadAvx2(p));
        unfinished = _mm256_subs_epu8(previous, lastLeads);
    }
    if (p < end) {
        // The rest followed by NULs, which are ASCII: a character cut short there is too short.
        unsigned char last[Block] = {};
        std::memcpy(last, p, size_t(end - p));
        take(loadAvx2(last));
        unfinished = _mm256_setzero_si256();
    }
    faults = _mm256_or_si256(faults, unfinished);
    return _mm256_testz_si256(faults, faults);
}

// The entry of each byte's low six bits in a table of 64 (VBMI).
LINTREL_WIDE_TARGET inline __m512i lookUp(__m512i table, __m512i index)
{
    return _mm512_maskz_permutexvar_epi8(~__mmask64(0), index, table);
}

// The same 64 bytes at a time, with the faults found so far in the same steps. Each table
// is looked up by a byte's low six bits in its 16 entries four times over, so that neither
// half of a byte needs masking first: 17 instructions a block down to 14. From the cache,
// 45 to 49 GB/s (AVX2: 18 GB/s); from memory, as fast as the memory gives the bytes.
LINTREL_WIDE_TARGET inline __m512i withPairFaultsAvx512(__m512i faults, __m512i bytes, __m512i previous)
{
    // Masked with every lane: the unmasked forms start from lanes GCC 12 warns are unset.
    constexpr __mmask16 Every32 = 0xFFFF;
    constexpr __mmask8 Every64 = 0xFF;
    constexpr char Large = char(Carry | TooLarge | TooLarge1000);
    constexpr char Continuation8 = char(TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge1000 | Overlong4);
    constexpr char Continuation9 = char(TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge);
    constexpr char ContinuationAB = char(TooLong | Overlong2 | TwoConts | Surrogate | TooLarge);
    const __m512i beforeHighs = _mm512_maskz_broadcast_i32x4(
        Every32, _mm_setr_epi8(TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, char(TwoConts),
                               char(TwoConts), char(TwoConts), char(TwoConts), TooShort | Overlong2, TooShort,
                               TooShort | Overlong3 | Surrogate, TooShort | TooLarge | TooLarge1000 | Overlong4));
    const __m512i beforeLows = _mm512_maskz_broadcast_i32x4(
        Every32, _mm_setr_epi8(char(Carry | Overlong3 | Overlong2 | Overlong4), char(Carry | Overlong2), char(Carry),
                               char(Carry), char(Carry | TooLarge), Large, Large, Large, Large, Large, Large, Large,
                               Large, char(Large | Surrogate), Large, Large));
    const __m512i highs = _mm512_maskz_broadcast_i32x4(
        Every32, _mm_setr_epi8(TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
                               Continuation8, Continuation9, ContinuationAB, ContinuationAB, TooShort, TooShort,
                               TooShort, TooShort));
    // The lanes before each lane's: the last of `previous`, then the first three of `bytes`.
    const __m512i shifted = _mm512_maskz_alignr_epi64(Every64, bytes, previous, 6);
    const __m512i before = _mm512_alignr_epi8(bytes, shifted, 15);
    // The three lookups' common bits: a & b & c (0x80).
    const __m512i pair = _mm512_ternarylogic_epi32(lookUp(beforeHighs, _mm512_srli_epi16(before, 4)),
                                                   lookUp(beforeLows, before),
                                                   lookUp(highs, _mm512_srli_epi16(bytes, 4)), 0x80);
    const __m512i third = _mm512_subs_epu8(_mm512_alignr_epi8(bytes, shifted, 14), _mm512_set1_epi8(char(0xE0 - 0x80)));
    const __m512i fourth = _mm512_subs_epu8(_mm512_alignr_epi8(bytes, shifted, 13), _mm512_set1_epi8(char(0xF0 - 0x80)));
    // (third | fourth) & 0x80 (0xA8), then faults | (expected ^ pair) (0xF6).
    const __m512i expected = _mm512_ternarylogic_epi32(third, fourth, _mm512_set1_epi8(char(0x80)), 0xA8);
    return _mm512_ternarylogic_epi32(faults, expected, pair, 0xF6);
}

LINTREL_WIDE_TARGET inline bool isWellFormedAvx512(const unsigned char *p, const unsigned char *end)
{
    constexpr int Block = 64, Stretch = 4 * Block;
    const __m512i lastLeads = _mm512_mask_blend_epi8(
        __mmask64(7) << 61, _mm512_set1_epi8(-1),
        _mm512_set_epi64(qint64(0xBFDFEF0000000000ull), 0, 0, 0, 0, 0, 0, 0));
    __m512i previous = _mm512_setzero_si512(), faults = _mm512_setzero_si512(), unfinished = _mm512_setzero_si512();
    const auto take = [&](__m512i bytes) LINTREL_WIDE_TARGET {
        faults = withPairFaultsAvx512(faults, bytes, previous);
        previous = bytes;
    };
    while (end - p >= Stretch) {
        const unsigned char *const stretchesEnd = p + std::min<qsizetype>(end - p, 4096) / Stretch * Stretch;
        for (; p < stretchesEnd; p += Stretch) {
            const __m512i a = WideBlocks::load(p), b = WideBlocks::load(p + Block), c = WideBlocks::load(p + 2 * Block),
                          d = WideBlocks::load(p + 3 * Block);
            // a | b | c | d (0xFE), and any high bit among them.
            if (_mm512_movepi8_mask(_mm512_or_si512(_mm512_ternarylogic_epi32(a, b, c, 0xFE), d)) == 0) {
                faults = _mm512_or_si512(faults, unfinished);
                unfinished = _mm512_setzero_si512();
                previous = d;
                continue;
            }
            take(a);
            take(b);
            take(c);
            take(d);
            unfinished = _mm512_subs_epu8(d, lastLeads);
        }
        if (_mm512_test_epi64_mask(faults, faults) != 0)
            return false;
    }
    for (; end - p >= Block; p += Block) {
        take(WideBlocks::load(p));
        unfinished = _mm512_subs_epu8(previous, lastLeads);
    }
    if (p < end) {
        // The rest followed by NULs, which are ASCII: a character cut short there is too short.
        take(_mm512_maskz_loadu_epi8(~__mmask64(0) >> (Block - (end - p)), p));
        unfinished = _mm512_setzero_si512();
    }
    faults = _mm512_or_si512(faults, unfinished);
    return _mm512_test_epi64_mask(faults, faults) == 0;
}

} // namespace Detail
#endif

inline bool isWellFormed(const unsigned char *p, const unsigned char *end)
{
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (WideBlocks::available())
        return Detail::isWellFormedAvx512(p, end);
    if (avx2)
        return Detail::isWellFormedAvx2(p, end);
    if (ssse3)
        return Detail::isWellFormedSsse3(p, end);
#endif
    return isWellFormedPlain(p, end);
}

} // namespace Utf8Check

#pragma once

#include <QtGlobal>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/encodings/transcoding/wideblocks.h"

// Line breaks found and rewritten in a text's own bytes, without decoding it: a CR LF is one
// break, and any other CR or LF is a break of its own (so LF CR is two). The text comes in
// pieces cut where decoding may stop and start again, never between the CR and the LF of a
// break: a CR last in a piece stands alone, and an LF first in a piece has no CR before it.
//
// Units are bytes (the code page, UTF-8: a CR or LF byte is never part of a longer character)
// or 16-bit units in either order (UTF-16: nor is a CR or LF unit).
namespace LineBreaks {

// Passes over at most `remaining` breaks of [p, end) and lowers it by each: returns where the
// break that brought it to 0 ends, or end.
inline const unsigned char *skipBytesNarrow(const unsigned char *p, const unsigned char *end, qint64 &remaining)
{
    if (remaining <= 0)
        return p;
#if defined(__SSE2__)
    // A group of blocks is counted in byte lanes (a lane gains at most one a block, so up to
    // 255 blocks), as LFs and CRs without an LF after them. Only the group where the count
    // runs out is gone through again a byte at a time.
    constexpr int Block = 16, Group = 255;
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    // Each block is read with the byte after it.
    while (end - p > Block) {
        const qint64 blocks = std::min<qint64>(Group, (end - p - 1) / Block);
        const unsigned char *const groupEnd = p + blocks * Block;
        __m128i lanes = zero;
        for (const unsigned char *q = p; q < groupEnd; q += Block) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 1));
            const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(after, lf), _mm_cmpeq_epi8(bytes, cr));
            lanes = _mm_sub_epi8(_mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, lf)), loneCr);
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        const qint64 breaks = _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
        if (breaks >= remaining)
            break;
        remaining -= breaks;
        p = groupEnd;
    }
#endif
    while (p < end) {
        const unsigned char byte = *p++;
        if (byte != '\r' && byte != '\n')
            continue;
        if (byte == '\r' && p < end && *p == '\n')
            ++p;
        if (--remaining == 0)
            return p;
    }
    return end;
}

// As skipBytes(), over 16-bit units; an odd byte at the end (the file's last) is no break.
template <bool BigEndian>
const unsigned char *skipUnits(const unsigned char *p, const unsigned char *end, qint64 &remaining)
{
    const auto unitAt = [](const unsigned char *at) {
        return BigEndian ? unsigned(at[0] << 8 | at[1]) : unsigned(at[1] << 8 | at[0]);
    };
    if (remaining <= 0)
        return p;
#if defined(__SSE2__)
    constexpr int Block = 16, Group = 255;
    // A unit as a 16-bit lane holds its bytes in the order of the file.
    const __m128i cr = _mm_set1_epi16(short(BigEndian ? 0x0D00 : 0x000D));
    const __m128i lf = _mm_set1_epi16(short(BigEndian ? 0x0A00 : 0x000A));
    const __m128i zero = _mm_setzero_si128();
    while (end - p > Block + 1) {
        const qint64 blocks = std::min<qint64>(Group, (end - p - 2) / Block);
        const unsigned char *const groupEnd = p + blocks * Block;
        __m128i lanes = zero;
        for (const unsigned char *q = p; q < groupEnd; q += Block) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 2));
            const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi16(after, lf), _mm_cmpeq_epi16(units, cr));
            lanes = _mm_sub_epi16(_mm_sub_epi16(lanes, _mm_cmpeq_epi16(units, lf)), loneCr);
        }
        const __m128i pairs = _mm_madd_epi16(lanes, _mm_set1_epi16(1));
        const __m128i halves = _mm_add_epi32(pairs, _mm_unpackhi_epi64(pairs, pairs));
        const qint64 breaks = _mm_cvtsi128_si32(halves) + _mm_cvtsi128_si32(_mm_srli_epi64(halves, 32));
        if (breaks >= remaining)
            break;
        remaining -= breaks;
        p = groupEnd;
    }
#endif
    while (end - p >= 2) {
        const unsigned unit = unitAt(p);
        p += 2;
        if (unit != '\r' && unit != '\n')
            continue;
        if (unit == '\r' && end - p >= 2 && unitAt(p) == '\n')
            p += 2;
        if (--remaining == 0)
            return p;
    }
    return end;
}

// The room copyWithCrLf() needs past twice the bytes it is given.
inline constexpr qsizetype CopySlack = 64;

// Copies the code page text [p, end) to out with every break made CR LF, and returns the end
// of what it wrote. Every byte is a character of the code page and the same byte in a part,
// so nothing else changes.
inline char *copyWithCrLfNarrow(const unsigned char *p, const unsigned char *end, char *out)
{
    bool crBefore = false;
#if defined(__SSE2__)
    constexpr int Block = 16;
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    // A block is stored whole, then again from after each lone break once CR LF is written
    // in its place: that store reads up to a block past the block.
    while (end - p > 2 * Block) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int crs = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr));
        const int lfs = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
        const int lfAfter = (lfs >> 1) | int(p[Block] == '\n') << (Block - 1);
        int lone = (crs & ~lfAfter) | (lfs & ~(crs << 1 | int(crBefore)));
        crBefore = (crs >> (Block - 1)) & 1;
        int at = 0;
        while (lone != 0) {
            const int i = __builtin_ctz(unsigned(lone));
            out += i - at;
            *out++ = '\r';
            *out++ = '\n';
            at = i + 1;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at)));
            lone &= lone - 1;
        }
        out += Block - at;
        p += Block;
    }
#endif
    // The LF of a CR LF whose CR went with the blocks.
    if (crBefore && p < end && *p == '\n')
        *out++ = char(*p++);
    while (p < end) {
        const unsigned char byte = *p++;
        if (byte != '\r' && byte != '\n') {
            *out++ = char(byte);
            continue;
        }
        if (byte == '\r' && p < end && *p == '\n')
            ++p;
        *out++ = '\r';
        *out++ = '\n';
    }
    return out;
}

// Whether a CR or LF of [p, end) is not half of a CR LF: one that copyWithCrLf() rewrites.
inline bool hasLoneBreaksNarrow(const unsigned char *p, const unsigned char *end)
{
    int crBefore = 0;
#if defined(__SSE2__)
    constexpr int Block = 16;
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; end - p > Block; p += Block) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int crs = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr));
        const int lfs = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf));
        const int lfAfter = (lfs >> 1) | int(p[Block] == '\n') << (Block - 1);
        if (((crs & ~lfAfter) | (lfs & ~(crs << 1 | crBefore))) != 0)
            return true;
        crBefore = (crs >> (Block - 1)) & 1;
    }
#endif
    for (; p < end; ++p) {
        if ((*p == '\r' && (p + 1 == end || p[1] != '\n')) || (*p == '\n' && !crBefore))
            return true;
        crBefore = *p == '\r';
    }
    return false;
}

#if defined(__x86_64__)
// The same, 64 bytes at a time, for processors with AVX-512 (see WideBlocks); the ends that
// are not a whole block go the narrow way.

LINTREL_WIDE_TARGET inline const unsigned char *skipBytesWide(const unsigned char *p, const unsigned char *end,
                                                              qint64 &remaining)
{
    constexpr int Block = 64;
    // A break is marked where it ends: an LF, alone or after its CR, or a CR alone.
    for (; end - p > Block && remaining > 0; p += Block) {
        const __m512i bytes = WideBlocks::load(p), after = WideBlocks::load(p + 1);
        const __mmask64 ends = WideBlocks::is(bytes, '\n') | (WideBlocks::is(bytes, '\r') & ~WideBlocks::is(after, '\n'));
        const qint64 count = qint64(_mm_popcnt_u64(ends));
        if (count >= remaining) {
            __mmask64 last = ends;
            for (; remaining > 1; --remaining)
                last &= last - 1;
            remaining = 0;
            return p + _tzcnt_u64(last) + 1;
        }
        remaining -= count;
    }
    return skipBytesNarrow(p, end, remaining);
}

// Writes the 32 bytes at the start of `bytes`, in which each lone break is a CR already,
// with an LF after each of those (bit i of `lone` for byte i): the bytes' own places among
// the 32 to 64 written are found in one step, each byte standing for two bits of which the
// second is there only after a lone break. Stores 64 bytes; returns the end of those that
// count.
LINTREL_WIDE_TARGET inline char *expandBreaks(__m512i bytes, unsigned lone, char *out)
{
    constexpr unsigned long long Own = 0x5555555555555555ull;
    const unsigned long long places = Own | _pdep_u64(lone, ~Own);
    const __mmask64 own = _pext_u64(Own, places);
    _mm512_storeu_si512(out, _mm512_mask_expand_epi8(_mm512_set1_epi8('\n'), own, bytes));
    return out + 32 + _mm_popcnt_u32(lone);
}

// Every block in a handful of instructions, without a branch for each break. Stopping at
// each lone break, 100 MB of LF text in 50-byte lines took 13.4 ms in runs of 256 KB (10 GB/s
// from the cache); expanded, 9.2 ms (20 GB/s from the cache; a copy of 100 MB takes 6 ms).
LINTREL_WIDE_TARGET inline char *copyWithCrLfWide(const unsigned char *p, const unsigned char *end, char *out)
{
    constexpr int Block = 64;
    __mmask64 crBefore = 0;
    for (; end - p > Block; p += Block) {
        const __m512i bytes = WideBlocks::load(p);
        const __mmask64 crs = WideBlocks::is(bytes, '\r'), lfs = WideBlocks::is(bytes, '\n');
        const __mmask64 lfAfter = (lfs >> 1) | __mmask64(p[Block] == '\n') << (Block - 1);
        const __mmask64 lone = (crs & ~lfAfter) | (lfs & ~(crs << 1 | crBefore));
        crBefore = crs >> (Block - 1);
        const __m512i marked = _mm512_mask_mov_epi8(bytes, lone, _mm512_set1_epi8('\r'));
        out = expandBreaks(marked, unsigned(lone), out);
        // The high half brought down: only the low 32 bytes of what expandBreaks() takes count.
        out = expandBreaks(_mm512_maskz_shuffle_i64x2(0x0F, marked, marked, 0xEE), unsigned(lone >> 32), out);
    }
    if (crBefore && p < end && *p == '\n')
        *out++ = char(*p++);
    return copyWithCrLfNarrow(p, end, out);
}

LINTREL_WIDE_TARGET inline bool hasLoneBreaksWide(const unsigned char *p, const unsigned char *end)
{
    constexpr int Block = 64;
    __mmask64 crBefore = 0;
    for (; end - p > Block; p += Block) {
        const __m512i bytes = WideBlocks::load(p);
        const __mmask64 crs = WideBlocks::is(bytes, '\r'), lfs = WideBlocks::is(bytes, '\n');
        const __mmask64 lfAfter = (lfs >> 1) | __mmask64(p[Block] == '\n') << (Block - 1);
        if (((crs & ~lfAfter) | (lfs & ~(crs << 1 | crBefore))) != 0)
            return true;
        crBefore = crs >> (Block - 1);
    }
    if (crBefore && p < end && *p == '\n')
        ++p;
    return hasLoneBreaksNarrow(p, end);
}
#endif

// The widest of the above that the caller allows (the processor has it: WideBlocks::available()).
inline const unsigned char *skipBytes(const unsigned char *p, const unsigned char *end, qint64 &remaining, bool wide)
{
#if defined(__x86_64__)
    if (wide)
        return skipBytesWide(p, end, remaining);
#endif
    Q_UNUSED(wide);
    return skipBytesNarrow(p, end, remaining);
}

inline char *copyWithCrLf(const unsigned char *p, const unsigned char *end, char *out, bool wide)
{
#if defined(__x86_64__)
    if (wide)
        return copyWithCrLfWide(p, end, out);
#endif
    Q_UNUSED(wide);
    return copyWithCrLfNarrow(p, end, out);
}

inline bool hasLoneBreaks(const unsigned char *p, const unsigned char *end, bool wide)
{
#if defined(__x86_64__)
    if (wide)
        return hasLoneBreaksWide(p, end);
#endif
    Q_UNUSED(wide);
    return hasLoneBreaksNarrow(p, end);
}

} // namespace LineBreaks

#pragma once

#include "core/partfile.h"
#include "core/transcoding/codepointreaders.h"
#include "core/transcoding/linebreaks.h"
#include "core/transcoding/utf8check.h"
#include "core/transcoding/windows1252.h"

#include <QByteArrayView>

// A text file's bytes (after its byte-order mark) in each of the encodings a file is read in,
// taken a piece at a time. A piece is cut where decoding may stop and start again: the pieces
// decoded one by one give the text the whole decodes to. So no cut falls inside a character,
// between the halves of a UTF-16 surrogate pair, or between the CR and the LF of a break.
//
// Each has: Reader, its reader; Unit, the bytes of a code unit; cut(at), the last place at or
// a little before `at` where a piece may end (the unit at `at` and three bytes before it are
// the text's, and pieces begin where cuts put them); skip(), as LineBreaks::skipBytes() (in
// wide blocks when allowed);
// endsWithBreak(), whether the text's last character is a CR or an LF; fitsCodePage(), whether
// every character of a piece is one of the code page's.
//
// A text without a byte-order mark is read as CodePage until it is known whether its bytes are
// well-formed UTF-8 (see TextDecoder): its pieces are cut between UTF-8 characters, so that
// each can be checked alone, and are the same bytes either way.
namespace SourcePieces {

using Bytes = const unsigned char *;

inline Bytes apartFromCrLf(Bytes at)
{
    return at[-1] == '\r' && at[0] == '\n' ? at - 1 : at;
}

// A byte that is no continuation byte always begins a character (or an ill-formed byte of
// its own). After three continuation bytes in a row no character goes on.
inline Bytes betweenUtf8Characters(Bytes at)
{
    for (Bytes start = at; start > at - 4; --start) {
        if ((*start & 0xC0) != 0x80)
            return apartFromCrLf(start);
    }
    return at;
}

struct CodePage
{
    using Reader = CodePointReaders::Windows1252Reader;
    static constexpr int Unit = 1;
    static Bytes cut(Bytes at) { return betweenUtf8Characters(at); }
    static Bytes skip(Bytes p, Bytes end, qint64 &remaining, bool wide) { return LineBreaks::skipBytes(p, end, remaining, wide); }
    static bool endsWithBreak(Bytes begin, Bytes end) { return end != begin && (end[-1] == '\r' || end[-1] == '\n'); }
    static bool fitsCodePage(Bytes, Bytes) { return true; }
};

// Whether a piece of unmarked text is well-formed UTF-8.
inline bool isWellFormedUtf8(Bytes begin, Bytes end)
{
    return Utf8Check::isWellFormed(begin, end);
}

struct Utf8
{
    using Reader = CodePointReaders::Utf8Reader;
    static constexpr int Unit = 1;
    static Bytes cut(Bytes at) { return betweenUtf8Characters(at); }
    static Bytes skip(Bytes p, Bytes end, qint64 &remaining, bool wide) { return LineBreaks::skipBytes(p, end, remaining, wide); }
    static bool endsWithBreak(Bytes begin, Bytes end) { return CodePage::endsWithBreak(begin, end); }
    // The parts' own check: an ill-formed byte is U+FFFD there as in the decoded text.
    static bool fitsCodePage(Bytes begin, Bytes end)
    {
        return PartFile::encodingFor(QByteArrayView(begin, end - begin)) == PartFile::Encoding::Windows1252;
    }
};

template <bool BigEndian>
struct Utf16
{
    using Reader = CodePointReaders::Utf16Reader<BigEndian>;
    static constexpr int Unit = 2;
    static unsigned unitAt(Bytes at) { return BigEndian ? unsigned(at[0] << 8 | at[1]) : unsigned(at[1] << 8 | at[0]); }
    static Bytes cut(Bytes at)
    {
        const unsigned before = unitAt(at - 2), unit = unitAt(at);
        const bool pair = before >= 0xD800 && before <= 0xDBFF && unit >= 0xDC00 && unit <= 0xDFFF;
        return pair || (before == '\r' && unit == '\n') ? at - 2 : at;
    }
    static Bytes skip(Bytes p, Bytes end, qint64 &remaining, bool) { return LineBreaks::skipUnits<BigEndian>(p, end, remaining); }
    // An odd byte at the end is read as U+FFFD.
    static bool endsWithBreak(Bytes begin, Bytes end)
    {
        return end != begin && (end - begin) % 2 == 0 && (unitAt(end - 2) == '\r' || unitAt(end - 2) == '\n');
    }
    // A surrogate, paired or not, is never one: its character lies beyond the code page's.
    static bool fitsCodePage(Bytes begin, Bytes end)
    {
        if ((end - begin) % 2 != 0)
            return false;
        for (Bytes p = begin; p < end;) {
#if defined(__SSE2__)
            // Eight ASCII units at once: most text is.
            if (end - p >= 16) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                const __m128i high = _mm_and_si128(units, _mm_set1_epi16(short(BigEndian ? 0x80FF : 0xFF80)));
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF) {
                    p += 16;
                    continue;
                }
            }
#endif
            const unsigned unit = unitAt(p);
            if (unit >= 0x80 && Windows1252::fromUnicode(unit) < 0)
                return false;
            p += 2;
        }
        return true;
    }
};

} // namespace SourcePieces

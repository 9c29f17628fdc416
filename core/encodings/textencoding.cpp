#include "core/encodings/textencoding.h"

#include "core/encodings/transcoding/asciiblocks.h"
#include "core/encodings/transcoding/codepointreaders.h"
#include "core/encodings/transcoding/latin1pairs.h"
#include "core/encodings/transcoding/linebreaks.h"
#include "core/encodings/transcoding/transcode.h"
#include "core/encodings/transcoding/utf8check.h"
#include "core/encodings/transcoding/windows1252.h"

#include <algorithm>
#include <limits>

using namespace CodePointReaders;

namespace {

using Bytes = const unsigned char *;

Bytes begin(QByteArrayView bytes)
{
    return reinterpret_cast<Bytes>(bytes.data());
}

Bytes end(QByteArrayView bytes)
{
    return begin(bytes) + bytes.size();
}

// Whether every character of the UTF-8 text is one of the code page's. A byte that is no
// character fits nowhere.
bool utf8FitsCodePage(QByteArrayView utf8)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const unsigned char *const begin = p, *const end = p + utf8.size();
    while (p < end) {
        // A block is read with the bytes either side of it.
        // On to the first character that is neither ASCII nor a Latin-1 letter. Few branches:
        // which way a block goes is hard to foretell.
        if (p > begin && end - p > AsciiBlocks::Size) {
            const int others = Latin1Pairs::othersIn(p);
            if (const int n = others == 0 ? AsciiBlocks::Size : __builtin_ctz(others); n > 0) {
                p += Latin1Pairs::wholeLength(p, n);
                continue;
            }
        }
        if (const char32_t c = threeByteCharacterAt(p, end)) {
            if (Windows1252::fromUnicode(c) < 0)
                return false;
            p += 3;
            continue;
        }
        Utf8Reader reader(QByteArrayView(p, end - p));
        char32_t c = 0;
        reader.next(c);
        if (Windows1252::fromUnicode(c) < 0)
            return false;
        p = reader.position();
    }
    return true;
}

bool isBreakUnit(unsigned unit)
{
    return unit == '\r' || unit == '\n';
}

template <class Reader>
void decodeWith(QByteArrayView bytes, qint64 base, QString &text, QList<qint64> *offsets)
{
    Reader reader(bytes);
    const Bytes first = reader.position();
    char32_t c;
    for (;;) {
        const qint64 at = base + (reader.position() - first);
        if (!reader.next(c))
            break;
        if (c == '\r') {
            reader.skipLineFeed();
            c = '\n';
        }
        if (c < 0x10000) {
            text.append(QChar(char16_t(c)));
            if (offsets)
                offsets->append(at);
        } else {
            text.append(QChar(QChar::highSurrogate(c)));
            text.append(QChar(QChar::lowSurrogate(c)));
            if (offsets)
                offsets->append({at, at});
        }
    }
}

// A surrogate, paired or not, is never the code page's: its character lies beyond it; nor is an
// odd byte at the end, read as U+FFFD.
template <bool BigEndian>
bool utf16FitsCodePage(Bytes p, Bytes end)
{
    const auto unitAt = [](Bytes at) { return BigEndian ? unsigned(at[0] << 8 | at[1]) : unsigned(at[1] << 8 | at[0]); };
    if ((end - p) % 2 != 0)
        return false;
    while (p < end) {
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

// Counts or passes breaks: remaining goes down by each one passed.
Bytes skip(TextEncoding encoding, QByteArrayView bytes, qint64 &remaining)
{
    switch (encoding) {
    case TextEncoding::Utf16Le:
        return LineBreaks::skipUnits<false>(begin(bytes), end(bytes), remaining);
    case TextEncoding::Utf16Be:
        return LineBreaks::skipUnits<true>(begin(bytes), end(bytes), remaining);
    case TextEncoding::Windows1252:
    case TextEncoding::Utf8:
        break;
    }
    return LineBreaks::skipBytes(begin(bytes), end(bytes), remaining, WideBlocks::available());
}

} // namespace

int TextEncodings::unitBytes(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be ? 2 : 1;
}

unsigned TextEncodings::unitAt(TextEncoding encoding, const char *at)
{
    const auto *p = reinterpret_cast<Bytes>(at);
    switch (encoding) {
    case TextEncoding::Utf16Le:
        return unsigned(p[1] << 8 | p[0]);
    case TextEncoding::Utf16Be:
        return unsigned(p[0] << 8 | p[1]);
    case TextEncoding::Windows1252:
    case TextEncoding::Utf8:
        break;
    }
    return p[0];
}

void TextEncodings::decode(TextEncoding encoding, QByteArrayView bytes, qint64 base, QString &text,
                           QList<qint64> *offsets)
{
    // Grown by doubling: a text decoded a megabyte at a time would otherwise be copied whole
    // for each.
    const qsizetype needed = text.size() + bytes.size() / unitBytes(encoding);
    if (text.capacity() < needed)
        text.reserve(std::max(needed, 2 * text.capacity()));
    switch (encoding) {
    case TextEncoding::Windows1252:
        return decodeWith<Windows1252Reader>(bytes, base, text, offsets);
    case TextEncoding::Utf8:
        return decodeWith<Utf8Reader>(bytes, base, text, offsets);
    case TextEncoding::Utf16Le:
        return decodeWith<Utf16Reader<false>>(bytes, base, text, offsets);
    case TextEncoding::Utf16Be:
        return decodeWith<Utf16Reader<true>>(bytes, base, text, offsets);
    }
}

qsizetype TextEncodings::characterStart(TextEncoding encoding, QByteArrayView bytes, qsizetype at)
{
    const int unit = unitBytes(encoding);
    at -= at % unit;
    if (at <= 0)
        return 0;
    if (at + unit <= bytes.size() && unitAt(encoding, bytes.data() + at) == '\n'
        && unitAt(encoding, bytes.data() + at - unit) == '\r')
        return at - unit;
    if (at >= bytes.size())
        return bytes.size() - bytes.size() % unit;
    switch (encoding) {
    case TextEncoding::Windows1252:
        return at;
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: {
        // An odd byte last is a character of its own: no unit, so never a surrogate's half.
        if (at + unit > bytes.size())
            return at;
        const unsigned low = unitAt(encoding, bytes.data() + at), high = unitAt(encoding, bytes.data() + at - 2);
        return low >= 0xDC00 && low <= 0xDFFF && high >= 0xD800 && high <= 0xDBFF ? at - 2 : at;
    }
    case TextEncoding::Utf8:
        break;
    }
    // A byte that is no continuation byte always begins a character (or an ill-formed byte of
    // its own), and no character takes more than three after its first: read on from there.
    qsizetype from = at;
    while (from > 0 && from > at - 3 && (static_cast<unsigned char>(bytes[from]) & 0xC0) == 0x80)
        --from;
    const QByteArrayView tail = bytes.sliced(from);
    Utf8Reader reader(tail);
    qsizetype start = from;
    char32_t c;
    for (;;) {
        const qsizetype here = from + (reader.position() - begin(tail));
        if (here > at)
            break;
        start = here;
        if (!reader.next(c))
            break;
    }
    return start;
}

qint64 TextEncodings::breaksIn(TextEncoding encoding, QByteArrayView bytes)
{
    constexpr qint64 All = std::numeric_limits<qint64>::max();
    qint64 remaining = All;
    skip(encoding, bytes, remaining);
    return All - remaining;
}

qsizetype TextEncodings::afterBreak(TextEncoding encoding, QByteArrayView bytes, qint64 n)
{
    qint64 remaining = n;
    const Bytes found = skip(encoding, bytes, remaining);
    return remaining == 0 ? found - begin(bytes) : -1;
}

qsizetype TextEncodings::nextBreak(TextEncoding encoding, QByteArrayView bytes, qsizetype from)
{
    const int unit = unitBytes(encoding);
    if (unit == 1) {
        for (qsizetype at = from; at < bytes.size(); ++at) {
            if (bytes[at] == '\r' || bytes[at] == '\n')
                return at;
        }
        return -1;
    }
    for (qsizetype at = from; at + unit <= bytes.size(); at += unit) {
        if (isBreakUnit(unitAt(encoding, bytes.data() + at)))
            return at;
    }
    return -1;
}

qsizetype TextEncodings::afterLastBreak(TextEncoding encoding, QByteArrayView bytes, qsizetype to)
{
    const int unit = unitBytes(encoding);
    // From the last whole unit: an odd byte last is no break.
    for (qsizetype at = to - to % unit - unit; at >= 0; at -= unit) {
        if (isBreakUnit(unitAt(encoding, bytes.data() + at)))
            return at + unit;
    }
    return -1;
}

bool TextEncodings::fitsCodePage(TextEncoding encoding, QByteArrayView bytes)
{
    switch (encoding) {
    case TextEncoding::Windows1252:
        return true;
    case TextEncoding::Utf8:
        // A byte that is no character is U+FFFD there as in the text read.
        return utf8FitsCodePage(bytes);
    case TextEncoding::Utf16Le:
        return utf16FitsCodePage<false>(begin(bytes), end(bytes));
    case TextEncoding::Utf16Be:
        return utf16FitsCodePage<true>(begin(bytes), end(bytes));
    }
    return false;
}

bool TextEncodings::isWellFormedUtf8(QByteArrayView bytes)
{
    return Utf8Check::isWellFormed(begin(bytes), end(bytes));
}

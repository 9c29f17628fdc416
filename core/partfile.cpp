#include "core/partfile.h"

#include "core/transcoding/latin1pairs.h"
#include "core/transcoding/transcode.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

using namespace Transcode;

static_assert(PartFile::EncodingSlack >= AsciiBlocks::Slack);

PartFile::Encoding PartFile::encodingFor(const TextPieces &text)
{
    // Pieces are cut between characters, never inside one.
    for (QByteArrayView piece : text) {
        const auto *p = reinterpret_cast<const unsigned char *>(piece.data());
        const unsigned char *const begin = p, *const end = p + piece.size();
        while (p < end) {
            // A block is read with the bytes either side of it.
            if (p > begin && end - p > AsciiBlocks::Size) {
                if (AsciiBlocks::highBytesIn(p) == 0) {
                    p += AsciiBlocks::Size;
                    continue;
                }
                if (Latin1Pairs::othersIn(p) == 0) {
                    p += Latin1Pairs::wholeLength(p, AsciiBlocks::Size);
                    continue;
                }
            }
            Utf8Reader reader(QByteArrayView(p, end - p));
            char32_t c = 0;
            reader.next(c);
            if (Windows1252::fromUnicode(c) < 0)
                return Encoding::Utf8WithMark;
            p = reader.position();
        }
    }
    return Encoding::Windows1252;
}

PartFile::Encoding PartFile::encodingFor(QByteArrayView text)
{
    return encodingFor(TextPieces{text});
}

QByteArray PartFile::encode(const TextPieces &lines, Encoding encoding)
{
    QByteArray bytes;
    qsizetype size = 0;
    for (QByteArrayView piece : lines)
        size += piece.size();
    bytes.resize(3 + size * maxGrowth(encoding) + EncodingSlack + 2);
    char *out = bytes.data();
    if (encoding == Encoding::Utf8WithMark)
        out = std::copy_n("\xEF\xBB\xBF", 3, out);
    for (QByteArrayView piece : lines)
        out = encodePiece(piece, encoding, out);
    // The text's last line may come without its break.
    const QByteArrayView last = lines.isEmpty() ? QByteArrayView() : lines.constLast();
    if (!last.isEmpty() && !last.endsWith('\n') && !last.endsWith('\r'))
        out = std::copy_n("\r\n", 2, out);
    bytes.resize(out - bytes.constData());
    return bytes;
}

qsizetype PartFile::maxGrowth(Encoding encoding)
{
    return encoding == Encoding::Utf8WithMark ? Utf8Writer::MaxGrowth : Windows1252Writer::MaxGrowth;
}

namespace {

// The block fast paths of transcode(): whole blocks of ASCII and Latin-1 pairs (with their
// CR LFs) at a time, anything else a character or break at a time through the reader.
template <class Writer>
char *encodeBlocks(QByteArrayView piece, char *out)
{
    constexpr bool toUtf8 = std::is_same_v<Writer, Utf8Writer>;
    const auto *p = reinterpret_cast<const unsigned char *>(piece.data());
    const unsigned char *const begin = p, *const end = p + piece.size();
    while (p < end) {
        // A block is read with the bytes either side of it.
        if (p > begin && end - p > AsciiBlocks::Size) {
            const int high = AsciiBlocks::highBytesIn(p);
            const int stop = AsciiBlocks::loneBreaksIn(p) | (high == 0 ? 0 : Latin1Pairs::othersIn(p));
            // The characters before the first that needs more than a copy or a pair's sum.
            const int n = stop == 0 ? AsciiBlocks::Size : __builtin_ctz(stop);
            if (n > 0) {
                if (toUtf8 || (high & ((1 << n) - 1)) == 0) {
                    const int length = Latin1Pairs::wholeLength(p, n);
                    std::memcpy(out, p, size_t(length));
                    p += length;
                    out += length;
                } else {
                    p += Latin1Pairs::toWindows1252(p, n, out);
                }
                continue;
            }
        }
        Utf8Reader reader(QByteArrayView(p, end - p));
        Writer writer(out);
        char32_t c = 0;
        reader.next(c);
        if (c == '\r')
            reader.skipLineFeed();
        if (c == '\r' || c == '\n') {
            writer.put('\r');
            writer.put('\n');
        } else {
            writer.put(c);
        }
        p = reader.position();
        out = writer.cursor();
    }
    return out;
}

} // namespace

char *PartFile::encodePiece(QByteArrayView piece, Encoding encoding, char *out)
{
    return encoding == Encoding::Utf8WithMark ? encodeBlocks<Utf8Writer>(piece, out)
                                              : encodeBlocks<Windows1252Writer>(piece, out);
}

QByteArray PartFile::encode(QByteArrayView lines, Encoding encoding)
{
    return encode(TextPieces{lines}, encoding);
}

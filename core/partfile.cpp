#include "core/partfile.h"

#include "core/transcoding/transcode.h"

#include <algorithm>

using namespace Transcode;

static_assert(PartFile::EncodingSlack >= AsciiBlocks::Slack);

PartFile::Encoding PartFile::encodingFor(const TextPieces &text)
{
    // Pieces are cut between characters, never inside one.
    for (QByteArrayView piece : text) {
        Utf8Reader reader(piece);
        char32_t c;
        for (;;) {
            if (reader.skipAscii() > 0)
                continue;
            if (!reader.next(c))
                break;
            if (Windows1252::fromUnicode(c) < 0)
                return Encoding::Utf8WithMark;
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

char *PartFile::encodePiece(QByteArrayView piece, Encoding encoding, char *out)
{
    Utf8Reader reader(piece);
    if (encoding == Encoding::Utf8WithMark) {
        Utf8Writer writer(out);
        transcode(reader, writer, reader.end());
        return writer.cursor();
    }
    Windows1252Writer writer(out);
    transcode(reader, writer, reader.end());
    return writer.cursor();
}

QByteArray PartFile::encode(QByteArrayView lines, Encoding encoding)
{
    return encode(TextPieces{lines}, encoding);
}

#include "core/partfile.h"

#include "core/failure.h"
#include "core/transcoding/transcode.h"

#include <QFile>

using namespace Transcode;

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
    if (encoding == Encoding::Utf8WithMark)
        bytes = "\xEF\xBB\xBF";
    // Pieces are cut between characters and never inside a CR LF.
    if (encoding == Encoding::Utf8WithMark)
        appendTranscoded<Utf8Reader, Utf8Writer>(bytes, lines);
    else
        appendTranscoded<Utf8Reader, Windows1252Writer>(bytes, lines);
    // The text's last line may come without its break.
    const QByteArrayView last = lines.isEmpty() ? QByteArrayView() : lines.constLast();
    if (!last.isEmpty() && !last.endsWith('\n') && !last.endsWith('\r'))
        bytes.append("\r\n");
    return bytes;
}

QByteArray PartFile::encode(QByteArrayView lines, Encoding encoding)
{
    return encode(TextPieces{lines}, encoding);
}

void PartFile::write(const QString &path, QByteArrayView bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Failure(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    const bool written = file.write(bytes.data(), bytes.size()) == bytes.size();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        // A part cut short would pass for a whole one.
        file.remove();
        throw Failure(QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason));
    }
}

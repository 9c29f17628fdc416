#include "core/partfile.h"

#include "core/failure.h"
#include "core/transcoding/transcode.h"

#include <QFile>

using namespace Transcode;

PartFile::Encoding PartFile::encodingFor(QByteArrayView text)
{
    Utf8Reader reader(text);
    char32_t c;
    for (;;) {
        if (reader.skipAscii() > 0)
            continue;
        if (!reader.next(c))
            break;
        if (Windows1252::fromUnicode(c) < 0)
            return Encoding::Utf8WithMark;
    }
    return Encoding::Windows1252;
}

QByteArray PartFile::encode(QByteArrayView lines, Encoding encoding)
{
    QByteArray bytes;
    if (encoding == Encoding::Utf8WithMark) {
        bytes = "\xEF\xBB\xBF";
        appendTranscoded<Utf8Reader, Utf8Writer>(bytes, lines);
    } else {
        appendTranscoded<Utf8Reader, Windows1252Writer>(bytes, lines);
    }
    // The text's last line may come without its break.
    if (!lines.isEmpty() && !lines.endsWith('\n') && !lines.endsWith('\r'))
        bytes.append("\r\n");
    return bytes;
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

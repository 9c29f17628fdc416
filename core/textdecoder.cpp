#include "core/textdecoder.h"

#include "core/failure.h"
#include "core/transcode.h"

#include <QFile>
#include <QFileInfo>

using namespace Transcode;

QByteArray TextDecoder::decode(QByteArrayView bytes)
{
    QByteArray text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        appendNormalised<Utf8Reader, Utf8Writer>(text, bytes.sliced(3));
    else if (bytes.startsWith("\xFF\xFE"))
        appendNormalised<Utf16Reader<false>, Utf8Writer>(text, bytes.sliced(2));
    else if (bytes.startsWith("\xFE\xFF"))
        appendNormalised<Utf16Reader<true>, Utf8Writer>(text, bytes.sliced(2));
    else
        appendNormalised<Windows1252Reader, Utf8Writer>(text, bytes);
    return text;
}

QByteArray TextDecoder::decodeFile(const QString &path)
{
    QFile file(path);
    // QFile opens a folder for reading without complaint; reading it is what fails.
    if (QFileInfo(path).isDir())
        throw Failure(QStringLiteral("Cannot open file \"%1\". Is a directory").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));

    // Mapping spares a copy of the whole file; a device that cannot be mapped is read.
    if (file.size() > 0) {
        if (const uchar *mapped = file.map(0, file.size()))
            return decode(QByteArrayView(mapped, file.size()));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    return decode(bytes);
}

qsizetype TextDecoder::lineCountOf(QByteArrayView text)
{
    if (text.isEmpty())
        return 0;
    const qsizetype breaks = text.count('\n');
    return text.endsWith("\r\n") ? breaks : breaks + 1;
}

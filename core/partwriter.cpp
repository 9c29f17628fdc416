#include "core/partwriter.h"

#include "core/failure.h"

#include <QFile>

#include <algorithm>

namespace {

struct WriteFailed
{
};

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

void writeAll(QFile &file, const char *data, qsizetype size)
{
    if (size > 0 && file.write(data, size) != size)
        throw WriteFailed();
}

} // namespace

PartWriter::PartWriter(PartFile::Encoding encoding, qsizetype bufferBytes)
    : m_encoding(encoding)
    , m_bufferBytes(bufferBytes)
    , m_buffer(new char[size_t(bufferBytes)])
{
}

PartWriter::~PartWriter() = default;

qsizetype PartWriter::stepIn(QByteArrayView piece, qsizetype room) const
{
    const qsizetype fits = room / PartFile::maxGrowth(m_encoding);
    if (fits >= piece.size())
        return piece.size();
    qsizetype step = fits;
    while (step > 0 && isContinuationByte(piece[step]))
        --step;
    if (step > 0 && piece[step] == '\n' && piece[step - 1] == '\r')
        --step;
    return step;
}

void PartWriter::write(const QString &path, const TextPieces &lines)
{
    // Unbuffered: the writes are large already, and a buffer would copy every byte once more.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw Failure(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    char *const start = m_buffer.get();
    // Past the room for encoding: the slack, and the last line's break.
    char *const end = start + m_bufferBytes - PartFile::EncodingSlack - 2;
    try {
        char *out = start;
        if (m_encoding == PartFile::Encoding::Utf8WithMark)
            out = std::copy_n("\xEF\xBB\xBF", 3, out);
        for (QByteArrayView piece : lines) {
            while (!piece.isEmpty()) {
                qsizetype step = stepIn(piece, end - out);
                if (step == 0 && out == start) // no character boundary within a whole buffer
                    step = std::min(piece.size(), (end - out) / PartFile::maxGrowth(m_encoding));
                if (step == 0) {
                    writeAll(file, start, out - start);
                    out = start;
                    continue;
                }
                out = PartFile::encodePiece(piece.first(step), m_encoding, out);
                piece = piece.sliced(step);
            }
        }
        // The text's last line may come without its break.
        const QByteArrayView last = lines.isEmpty() ? QByteArrayView() : lines.constLast();
        if (!last.isEmpty() && !last.endsWith('\n') && !last.endsWith('\r'))
            out = std::copy_n("\r\n", 2, out);
        writeAll(file, start, out - start);
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw WriteFailed();
    } catch (const WriteFailed &) {
        const QString reason = file.errorString();
        // A part cut short would pass for a whole one.
        file.close();
        file.remove();
        throw Failure(QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason));
    }
}

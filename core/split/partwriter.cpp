#include "core/split/partwriter.h"

#include "core/shared/failure.h"
#include "core/split/replacingfile.h"

#include <QFile>

namespace {

struct WriteFailed
{
};

// A write cut short (a disk full midway) is tried again for the rest: that one fails at once
// and tells why, which the short one does not.
void writeAll(QFile &file, const char *data, qsizetype size)
{
    while (size > 0) {
        const qint64 written = file.write(data, size);
        if (written <= 0)
            throw WriteFailed();
        data += written;
        size -= written;
    }
}

} // namespace

PartWriter::PartWriter(PartFile::Encoding encoding)
    : m_encoding(encoding)
{
}

void PartWriter::write(const QString &path, const std::function<void(const Output &out)> &produce)
{
    ReplacingFile part(path);
    if (!part.open())
        throw Failure(FileFailure{FileFailure::Kind::CannotCreate, path, FileFailure::Cause::System, part.errorString()});
    QFile &file = part.file();
    try {
        if (m_encoding == PartFile::Encoding::Utf8WithMark)
            writeAll(file, "\xEF\xBB\xBF", 3);
        produce([&file](QByteArrayView bytes) { writeAll(file, bytes.data(), bytes.size()); });
        if (!part.commit())
            throw WriteFailed();
    } catch (const WriteFailed &) {
        const QString reason = part.errorString();
        part.discard();
        throw Failure(FileFailure{FileFailure::Kind::CannotWrite, path, FileFailure::Cause::System, reason});
    }
    // Whatever else ends the writing, the part's destruction discards what was written.
}

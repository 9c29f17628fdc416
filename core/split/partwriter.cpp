#include "core/split/partwriter.h"

#include "core/shared/failure.h"
#include "core/split/replacingfile.h"

namespace {

struct WriteFailed
{
};

void writeAll(ReplacingFile &file, const char *data, qsizetype size)
{
    if (!file.write(data, size))
        throw WriteFailed();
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
    try {
        if (m_encoding == PartFile::Encoding::Utf8WithMark)
            writeAll(part, "\xEF\xBB\xBF", 3);
        produce([&part](QByteArrayView bytes) { writeAll(part, bytes.data(), bytes.size()); });
        if (!part.commit())
            throw WriteFailed();
    } catch (const WriteFailed &) {
        const QString reason = part.errorString();
        part.discard();
        throw Failure(FileFailure{FileFailure::Kind::CannotWrite, path, FileFailure::Cause::System, reason});
    }
    // Whatever else ends the writing, the part's destruction discards what was written.
}

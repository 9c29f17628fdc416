/*
 * Writes a part by having FileText pass the asked lines to the writer's output.
 */
#include "core/filesplittext.h"

#include "core/partwriter.h"

FileSplitText::FileSplitText(std::shared_ptr<FileText> file, FileText::Count count)
    : m_file(std::move(file))
    , m_count(count)
{
}

void FileSplitText::writePart(PartWriter &writer, const QString &path, qint64 first, qint64 last, qint64) const
{
    writer.writeEncoded(path, [&](const PartWriter::Output &out) {
        // Both ends count: 5 to 7 is three lines, 5 to 4 none.
        m_file->writeLines(first, std::max<qint64>(0, last - first + 1), m_count.encoding, out);
    });
}

#include "core/heldtext.h"

#include "core/partwriter.h"

PartFile::Encoding HeldText::partEncoding(WorkerThread &helper) const
{
    if (const std::optional<PartFile::Encoding> known = knownPartEncoding())
        return *known;
    return PartFile::encodingFor(all(), &helper);
}

void HeldText::writePart(PartWriter &writer, const QString &path, qint64 first, qint64 last,
                         qint64 nextLast) const
{
    // A part may have no lines: some parts of a text with fewer lines than parts do.
    writer.write(path, last >= first ? lines(first, last) : TextPieces(),
                 nextLast > last ? lines(last + 1, nextLast) : TextPieces());
}

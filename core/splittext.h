#pragma once

#include "core/partfile.h"

class PartWriter;
class QString;
class WorkerThread;

// The text a split run cuts into parts, lines of UTF-8 with CR LF breaks: asked on the run's
// threads only, and held by the run until it has reported its end.
class SplitText
{
public:
    virtual ~SplitText() = default;

    // A break at the very end opens no line: "" has 0 lines, "\r\n" has 1.
    virtual qint64 lineCount() const = 0;
    // The encoding of every part of the run, asked once before the first: Windows-1252 when
    // every character is one of the code page's, else UTF-8 with a mark. It may take a look
    // at the whole text, with the helper's thread beside.
    virtual PartFile::Encoding partEncoding(WorkerThread &helper) const = 0;
    // Writes lines first to last (from 0) as the part at path, whole or not at all; throws
    // Failure. The lines after them, to nextLast, are likely to be the next part: they may
    // be read meanwhile, until the writer settles.
    virtual void writePart(PartWriter &writer, const QString &path, qint64 first, qint64 last,
                           qint64 nextLast) const = 0;
};

#pragma once

#include "core/split/partfile.h"

class PartWriter;
class QString;

// The text a split run cuts into parts: asked on the run's thread only, and held by the run
// until it has reported its end.
class SplitText
{
public:
    virtual ~SplitText() = default;

    // A break at the very end opens no line: "" has 0 lines, "\r\n" has 1.
    virtual qint64 lineCount() const = 0;
    // The encoding of every part of the run, asked once before the first. It may take a look
    // at the whole text.
    virtual PartFile::Encoding partEncoding() const = 0;
    // Writes lines first to last (from 0; none when last is before first) as the part at path,
    // whole or not at all; throws Failure.
    virtual void writePart(PartWriter &writer, const QString &path, qint64 first, qint64 last) const = 0;
};

#pragma once

#include "core/split/partfile.h"

#include <QByteArrayView>

#include <functional>

class QString;

// Writes the parts of a run: each part goes to a file that takes the place of the one at its
// path once whole (a ReplacingFile), its mark first where its encoding has one.
class PartWriter
{
public:
    explicit PartWriter(PartFile::Encoding encoding);

    PartFile::Encoding encoding() const { return m_encoding; }

    // Writes the part whose bytes, the mark aside, produce(out) hands to out in steps; throws
    // Failure naming the file, which is then as it was before, as it is on any other exception
    // (what produce() throws ends the part, discarded).
    using Output = std::function<void(QByteArrayView bytes)>;
    void write(const QString &path, const std::function<void(const Output &out)> &produce);

private:
    const PartFile::Encoding m_encoding;
};

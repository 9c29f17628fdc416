#pragma once

#include "core/partfile.h"

#include <memory>

class QString;

// Writes the parts of a run: a part's lines go from the text's bytes, encoded, into one
// buffer that every part reuses, and from there to the file in large writes. A part is never
// held whole, and the memory is touched once for the whole run.
class PartWriter
{
public:
    // Small enough to stay in the processor's cache between the encoding and the write
    // that copies it out: with 4 MB the writes took a fifth longer.
    static constexpr qsizetype DefaultBufferBytes = 512 << 10;

    explicit PartWriter(PartFile::Encoding encoding, qsizetype bufferBytes = DefaultBufferBytes);
    ~PartWriter();

    PartWriter(const PartWriter &) = delete;
    PartWriter &operator=(const PartWriter &) = delete;

    // Creates or truncates the file and writes the lines as PartFile::encode() encodes them;
    // throws Failure naming the file, after removing what a failed write left of it.
    void write(const QString &path, const TextPieces &lines);

private:
    // How much of the piece can be encoded into `room` bytes, ending between characters and
    // not between the CR and LF of a break.
    qsizetype stepIn(QByteArrayView piece, qsizetype room) const;

    const PartFile::Encoding m_encoding;
    const qsizetype m_bufferBytes;
    std::unique_ptr<char[]> m_buffer;
};

#pragma once

#include "core/partfile.h"

#include <functional>
#include <future>
#include <memory>

class QFile;
class QString;
class ReplacingFile;
class WorkerThread;

// Writes the parts of a run: a part's lines go from the text's bytes, encoded, into buffers
// that every part reuses, and from there to the file in large writes. A part is never held
// whole, and the memory is touched once for the whole run. Given a helper thread: while one
// step of a large part is written, the helper encodes the next; while a part is written, it
// encodes the first step of the part that comes after.
class PartWriter
{
public:
    // The text taken in one step. Small enough for its encoding to stay in the processor's
    // cache until the write that copies it out (4 MB steps made the writes a fifth slower),
    // large enough that handing steps between the two threads costs little (64 KB steps
    // cost a second more on a gigabyte in 1000 parts).
    static constexpr qsizetype DefaultStepBytes = 256 << 10;

    // The helper, if any, must outlive the writer.
    explicit PartWriter(PartFile::Encoding encoding, WorkerThread *helper = nullptr,
                        qsizetype stepBytes = DefaultStepBytes);
    ~PartWriter();

    PartWriter(const PartWriter &) = delete;
    PartWriter &operator=(const PartWriter &) = delete;

    PartFile::Encoding encoding() const { return m_encoding; }

    // Writes the lines as PartFile::encode() encodes them to a file that takes the place of
    // the one at path once whole (a ReplacingFile); throws Failure naming the file, which is
    // then as it was before, as is the file at path on any other exception. next:
    // the lines of the part likely to be written next, read meanwhile; their bytes must stay
    // as they are until the next write() or settle().
    void write(const QString &path, const TextPieces &lines, const TextPieces &next = {});
    // The same for a part whose bytes come already encoded (the mark aside), from produce(out),
    // which hands them to out in steps; what produce() throws ends the part, discarded.
    using Output = std::function<void(QByteArrayView bytes)>;
    void writeEncoded(const QString &path, const std::function<void(const Output &out)> &produce);
    // Returns once nothing is read of the lines given as next any more.
    void settle();

private:
    // The lines in steps of about m_stepBytes, each ending between characters and not
    // between the CR and LF of a break: a step may take several short pieces. At most `most`
    // steps, the first ones.
    QList<TextPieces> steps(const TextPieces &lines, qsizetype most = -1) const;
    void writeSteps(QFile &file, const QList<TextPieces> &steps);
    char *encode(const TextPieces &step, char *out) const;
    // Makes the part whole or not at all: fill(file) writes its bytes after the mark.
    template <class Fill>
    void writePart(const QString &path, Fill fill);
    // The encoded first step when the helper encoded it ahead, else nullptr.
    const char *takeAhead(const TextPieces &step, char *&end);
    void encodeAhead(const TextPieces &lines);
    // The helper's side: one step at a time, into the buffer it is given.
    void encodeAside(const TextPieces &step, char *out);
    char *waitForAside();

    const PartFile::Encoding m_encoding;
    WorkerThread *const m_helper;
    const qsizetype m_stepBytes;
    const qsizetype m_bufferBytes;
    std::unique_ptr<char[]> m_buffers[2];
    // Two, as the next part's first step is encoded while this part's is written.
    std::unique_ptr<char[]> m_aheadBuffers[2];
    int m_aheadBuffer = 0; // the one the step encoded ahead goes to
    TextPieces m_aheadStep;
    bool m_aheadInFlight = false;
    // The end of what the helper encoded, once it has.
    std::future<char *> m_aside;
};

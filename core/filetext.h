#pragma once

#include "core/byteordermark.h"
#include "core/partfile.h"
#include "core/sourcefile.h"

#include <QByteArrayView>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QString;
class TextSink;
class WorkerThread;

// A text file split straight from disk, never held whole: its lines counted, its start shown,
// and the lines of each part read from it and written as a run from the loaded text would
// write them. Memory stays at a few megabytes whatever the file's size.
//
// The file is the one opened: a file changed, replaced or removed since then fails the
// counting and the writing of parts with a Failure naming it. One thread at a time uses it.
class FileText
{
public:
    // How the file is read: so much at once, so much of that decoded and encoded at once, in
    // the processor's widest blocks where it has them or in the plainest. Tests make the sizes
    // small, so that every kind of edge between two is met often, and try both widths.
    struct Reading
    {
        qsizetype read = qsizetype(1) << 20;
        qsizetype step = qsizetype(128) << 10;
        bool wideBlocks = true;
    };

    // Opens the file as a load does, with the same checks and messages (see SourceFile).
    // Given a worker thread, it reads the next piece of the file there while it hands on the
    // last; the thread must outlive this object, and is used only during its calls.
    explicit FileText(const QString &path, WorkerThread *readAhead = nullptr);
    FileText(const QString &path, const Reading &reading, WorkerThread *readAhead = nullptr);
    ~FileText();

    struct Count
    {
        qint64 lines = 0;             // as TextDecoder::lineCountOf() counts the decoded text
        // Utf8 for a text without a byte-order mark that is well-formed UTF-8; else what
        // PartFile::encodingFor() gives for the decoded text.
        PartFile::Encoding encoding;
    };
    // The whole file read once. Empty when stopped; progress(bytesRead) is told every 16 MB
    // and at the end. Throws Failure: "Cannot read file ..." or "The file \"<path>\" changed
    // while its lines were counted."
    std::optional<Count> count(std::stop_token stop = {},
                               const std::function<void(qint64 bytesRead)> &progress = {});

    // The start of the text, about `bytes` of the file decoded as a load decodes them, up to
    // a place where the text read whole has the same: the sink gets a beginning of the text.
    // Before count(), an unmarked head is read as UTF-8 when its own bytes are well-formed.
    void decodeHead(qint64 bytes, TextSink &sink);

    // Given bytes that stay valid for the call only.
    using Output = std::function<void(QByteArrayView bytes)>;
    // Writes lines [first, first + count) through `out` as the bytes of a part in `encoding`,
    // without the byte-order mark: exactly PartFile::encode() of the decoded text's lines less
    // the mark, a step at a time (a few hundred kilobytes at most). Lines past the text's end
    // are none. Fast where a run goes: on from where the last call ended, or again from where
    // it began; any other line is found by reading from the nearest of those before it.
    // False when stopped (part of the part written). Throws Failure: "Cannot read file ..." or
    // "The file \"<path>\" changed while it was split.", before anything is written when it
    // changed before the call.
    bool writeLines(qint64 first, qint64 count, PartFile::Encoding encoding, const Output &out,
                    std::stop_token stop = {});

    bool hasChanged() const { return m_file.hasChanged(); }
    // How the text is read: as its mark says; without one, in the code page until count()
    // finds its bytes well-formed UTF-8, and as UTF-8 from then on.
    ByteOrderMark::Encoding readAs() const;
    qint64 size() const { return m_file.size(); }

private:
    // Where a line begins in the file; every line from `line` on begins there once it is
    // the file's end.
    struct Position
    {
        qint64 line;
        qint64 offset;
    };
    struct Taken
    {
        const unsigned char *end;
        bool done;
    };

    template <class Source, class Take>
    qint64 forEachPiece(qint64 from, const std::stop_token &stop, const char *changed, Take take);
    template <class Source>
    std::optional<Count> countAs(const std::stop_token &stop, const std::function<void(qint64)> &progress);
    template <class Source>
    std::optional<Position> locate(qint64 line, const std::stop_token &stop);
    template <class Source>
    bool writeAs(qint64 first, qint64 count, PartFile::Encoding encoding, const Output &out,
                 const std::stop_token &stop);
    template <class Source>
    void encodeLines(const unsigned char *begin, const unsigned char *end, PartFile::Encoding encoding,
                     const Output &out);
    template <class Source>
    void decodeHeadAs(qint64 bytes, TextSink &sink);
    void failIfChanged(const char *message) const;
    [[noreturn]] void failChanged(const char *message) const;

    SourceFile m_file;
    Reading m_reading;
    WorkerThread *m_readAhead;
    ByteOrderMark::Found m_mark;
    // The second is filled on the read-ahead thread while the first is handed on, and so on.
    std::unique_ptr<char[]> m_inputs[2];
    // What the first input holds of the file, when there is no read ahead.
    struct Held
    {
        qint64 offset = 0;
        qsizetype bytes = 0;
    } m_held;
    std::unique_ptr<char[]> m_decoded;
    std::unique_ptr<char[]> m_encoded;
    Position m_restart;
    Position m_resume;
    bool m_wellFormedUtf8 = false; // an unmarked file, as count() found it
};

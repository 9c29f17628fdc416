#include "core/split/partwriter.h"

#include "core/shared/failure.h"
#include "core/split/partgate.h"
#include "core/split/replacingfile.h"

namespace {

struct WriteFailed
{
};

// The run ended while the part was written ahead of its start.
struct Abandoned
{
};

constexpr char Utf8Mark[] = "\xEF\xBB\xBF";

} // namespace

void PartWriter::Output::check() const
{
    if (m_ahead && m_writer.m_gate->neverOpens(m_writer.m_number))
        throw Abandoned();
}

void PartWriter::Output::operator()(QByteArrayView bytes) const
{
    if (m_writer.m_measured) {
        *m_writer.m_measured += bytes.size();
        return;
    }
    check();
    if (!m_writer.m_queue.write(bytes.data(), bytes.size()))
        throw WriteFailed();
}

char *PartWriter::Output::room(qsizetype size) const
{
    if (m_writer.m_measured) {
        if (m_writer.m_scratch.size() < size)
            m_writer.m_scratch.resize(size);
        return m_writer.m_scratch.data();
    }
    return m_writer.m_queue.room(size);
}

void PartWriter::Output::put(qsizetype size) const
{
    if (m_writer.m_measured) {
        *m_writer.m_measured += size;
        return;
    }
    check();
    if (!m_writer.m_queue.put(size))
        throw WriteFailed();
}

PartWriter::PartWriter(PartFile::Encoding encoding, WorkerThread *writes)
    : m_encoding(encoding)
    , m_queue(writes)
{
}

void PartWriter::writeNextAt(PartGate &gate, int number, bool ahead)
{
    m_gate = &gate;
    m_number = number;
    m_ahead = ahead;
    m_begun.reset();
}

bool PartWriter::awaitStart()
{
    if (!m_gate)
        return true;
    if (!m_begun)
        m_begun = m_gate->waitFor(m_number);
    return *m_begun;
}

void PartWriter::write(const QString &path, const Production &produce, bool repeatable)
{
    if (repeatable && m_ahead && m_gate && writeAhead(path, produce))
        return;
    if (!awaitStart())
        throw NotBegun();
    writeOnceBegun(path, produce);
}

// Whatever ends the writing, no write is left in hand once the file goes.
qint64 PartWriter::measure(const Production &produce)
{
    m_measured = m_encoding == PartFile::Encoding::Utf8WithMark ? 3 : 0;
    struct Done
    {
        std::optional<qint64> &measured;
        ~Done() { measured.reset(); }
    } done{m_measured};
    produce(Output(*this, false));
    return *m_measured;
}

bool PartWriter::writeInto(ReplacingFile &file, const Production &produce, bool ahead)
{
    m_queue.start(file);
    struct Drain
    {
        WriteQueue &queue;
        ~Drain() { queue.finish(); }
    } drain{m_queue};
    if (m_encoding == PartFile::Encoding::Utf8WithMark && !m_queue.write(Utf8Mark, 3))
        return false;
    try {
        produce(Output(*this, ahead));
    } catch (const WriteFailed &) {
        return false;
    }
    return m_queue.finish();
}

// The window's thread takes about 30 us to hear that a part is written and to tell the next
// one's start, which a part of 100 KB takes to be written: the two go on side by side.
bool PartWriter::writeAhead(const QString &path, const Production &produce)
{
    ReplacingFile part(path);
    if (!part.openAhead())
        return false;
    try {
        if (!writeInto(part, produce, true))
            return false;
    } catch (...) {
        return false;
    }
    return awaitStart() && part.stillFits() && part.commit();
}

void PartWriter::writeOnceBegun(const QString &path, const Production &produce)
{
    ReplacingFile part(path);
    if (!part.open())
        throw Failure(FileFailure{FileFailure::Kind::CannotCreate, path, FileFailure::Cause::System, part.errorString()});
    if (!writeInto(part, produce, false) || !part.commit()) {
        const QString reason = part.errorString();
        part.discard();
        throw Failure(FileFailure{FileFailure::Kind::CannotWrite, path, FileFailure::Cause::System, reason});
    }
    // Whatever else ends the writing, the part's destruction discards what was written.
}

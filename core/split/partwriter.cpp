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

void writeAll(ReplacingFile &file, const char *data, qsizetype size)
{
    if (!file.write(data, size))
        throw WriteFailed();
}

constexpr char Utf8Mark[] = "\xEF\xBB\xBF";

} // namespace

PartWriter::PartWriter(PartFile::Encoding encoding)
    : m_encoding(encoding)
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

// The window's thread takes about 30 us to hear that a part is written and to tell the next
// one's start, which a part of 100 KB takes to be written: the two go on side by side.
bool PartWriter::writeAhead(const QString &path, const Production &produce)
{
    ReplacingFile part(path);
    if (!part.openAhead())
        return false;
    try {
        if (m_encoding == PartFile::Encoding::Utf8WithMark)
            writeAll(part, Utf8Mark, 3);
        produce([&](QByteArrayView bytes) {
            if (m_gate->neverOpens(m_number))
                throw Abandoned();
            writeAll(part, bytes.data(), bytes.size());
        });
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
    try {
        if (m_encoding == PartFile::Encoding::Utf8WithMark)
            writeAll(part, Utf8Mark, 3);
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

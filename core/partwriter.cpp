#include "core/partwriter.h"

#include "core/failure.h"
#include "core/replacingfile.h"
#include "core/workerthread.h"

#include <QFile>

#include <algorithm>

namespace {

struct WriteFailed
{
};

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// A write cut short (a disk full midway) is tried again for the rest: that one fails at once
// and tells why, which the short one does not.
void writeAll(QFile &file, const char *data, qsizetype size)
{
    while (size > 0) {
        const qint64 written = file.write(data, size);
        if (written <= 0)
            throw WriteFailed();
        data += written;
        size -= written;
    }
}

} // namespace

PartWriter::PartWriter(PartFile::Encoding encoding, WorkerThread *helper, qsizetype stepBytes)
    : m_encoding(encoding)
    , m_helper(helper)
    , m_stepBytes(stepBytes)
    , m_bufferBytes((stepBytes + 4) * PartFile::maxGrowth(encoding) + PartFile::EncodingSlack)
{
    for (auto &buffer : m_buffers)
        buffer.reset(new char[size_t(m_bufferBytes)]);
}

PartWriter::~PartWriter()
{
    settle();
}

void PartWriter::settle()
{
    if (m_aheadInFlight) {
        waitForAside();
        m_aheadInFlight = false;
    }
}

QList<TextPieces> PartWriter::steps(const TextPieces &lines, qsizetype most) const
{
    QList<TextPieces> steps(1);
    qsizetype room = m_stepBytes;
    for (QByteArrayView piece : lines) {
        while (!piece.isEmpty()) {
            if (room == 0) {
                if (steps.size() == most)
                    return steps;
                steps.append(TextPieces());
                room = m_stepBytes;
            }
            qsizetype step = std::min(piece.size(), room);
            if (step < piece.size()) {
                while (step > 0 && isContinuationByte(piece[step]))
                    --step;
                if (step > 0 && piece[step] == '\n' && piece[step - 1] == '\r')
                    --step;
                if (step == 0 && !steps.constLast().isEmpty()) {
                    room = 0; // the piece begins the next step
                    continue;
                }
                // A step shorter than a character: on to the end of the character instead
                // (a character has at most three continuation bytes).
                if (step == 0) {
                    step = std::min(piece.size(), room);
                    for (int more = 0; more < 3 && step < piece.size() && isContinuationByte(piece[step]); ++more)
                        ++step;
                    if (step < piece.size() && piece[step] == '\n' && piece[step - 1] == '\r')
                        ++step;
                }
            }
            steps.last().append(piece.first(step));
            piece = piece.sliced(step);
            room = std::max<qsizetype>(0, room - step);
        }
    }
    return steps;
}

char *PartWriter::encode(const TextPieces &step, char *out) const
{
    for (QByteArrayView piece : step)
        out = PartFile::encodePiece(piece, m_encoding, out);
    return out;
}

template <class Fill>
void PartWriter::writePart(const QString &path, Fill fill)
{
    ReplacingFile part(path);
    if (!part.open()) {
        settle();
        throw Failure(QStringLiteral("Cannot create file \"%1\". %2").arg(path, part.errorString()));
    }
    QFile &file = part.file();
    try {
        if (m_encoding == PartFile::Encoding::Utf8WithMark)
            writeAll(file, "\xEF\xBB\xBF", 3);
        fill(file);
        if (!part.commit())
            throw WriteFailed();
    } catch (const WriteFailed &) {
        // The run ends here: nothing more is read of its text.
        settle();
        const QString reason = part.errorString();
        part.discard();
        throw Failure(QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason));
    } catch (...) {
        // Whatever else ends the writing, the part's destruction discards what was written.
        settle();
        throw;
    }
}

void PartWriter::write(const QString &path, const TextPieces &lines, const TextPieces &next)
{
    writePart(path, [&](QFile &file) {
        QList<TextPieces> steps = this->steps(lines);
        char *aheadEnd = nullptr;
        const char *const ahead = steps.isEmpty() ? nullptr : takeAhead(steps.constFirst(), aheadEnd);
        if (ahead) {
            steps.removeFirst();
            // A part of one step leaves the helper idle: it may begin the next part already.
            if (steps.isEmpty())
                encodeAhead(next);
            writeAll(file, ahead, aheadEnd - ahead);
        }
        writeSteps(file, steps);
        if (!m_aheadInFlight)
            encodeAhead(next);
        // The text's last line may come without its break.
        const QByteArrayView last = lines.isEmpty() ? QByteArrayView() : lines.constLast();
        if (!last.isEmpty() && !last.endsWith('\n') && !last.endsWith('\r'))
            writeAll(file, "\r\n", 2);
    });
}

void PartWriter::writeEncoded(const QString &path, const std::function<void(const Output &out)> &produce)
{
    writePart(path, [&](QFile &file) {
        produce([&file](QByteArrayView bytes) { writeAll(file, bytes.data(), bytes.size()); });
    });
}

const char *PartWriter::takeAhead(const TextPieces &step, char *&end)
{
    if (!m_aheadInFlight)
        return nullptr;
    end = waitForAside();
    m_aheadInFlight = false;
    // The same bytes in the same places: a part written again at the head of the next one
    // comes from a copy, and does not begin where the step encoded ahead does.
    const bool same = step.size() == m_aheadStep.size()
                      && std::equal(step.begin(), step.end(), m_aheadStep.begin(), [](QByteArrayView a, QByteArrayView b) {
                             return a.data() == b.data() && a.size() == b.size();
                         });
    return same ? m_aheadBuffers[m_aheadBuffer].get() : nullptr;
}

void PartWriter::encodeAhead(const TextPieces &lines)
{
    if (lines.isEmpty() || !m_helper)
        return;
    // Only the first step: a part of a long line is many pieces.
    const QList<TextPieces> steps = this->steps(lines, 1);
    m_aheadBuffer = 1 - m_aheadBuffer;
    auto &buffer = m_aheadBuffers[m_aheadBuffer];
    if (!buffer)
        buffer.reset(new char[size_t(m_bufferBytes)]);
    m_aheadStep = steps.constFirst();
    m_aheadInFlight = true;
    encodeAside(m_aheadStep, buffer.get());
}

// Steps go by twos: the helper encodes the first of a pair into one buffer while this thread
// encodes the second into the other, writes the first, hands the helper the next pair's
// first and writes the second.
void PartWriter::writeSteps(QFile &file, const QList<TextPieces> &steps)
{
    if (steps.size() < 2 || !m_helper) {
        for (const TextPieces &step : steps) {
            char *const end = encode(step, m_buffers[1].get());
            writeAll(file, m_buffers[1].get(), end - m_buffers[1].get());
        }
        return;
    }
    // Whatever ends the writing, the helper is done with the buffer before it goes on.
    struct Settle
    {
        PartWriter &writer;
        ~Settle() { writer.waitForAside(); }
    } settle{*this};
    encodeAside(steps.at(0), m_buffers[0].get());
    for (qsizetype i = 1; i <= steps.size(); i += 2) {
        char *const end = i < steps.size() ? encode(steps.at(i), m_buffers[1].get()) : nullptr;
        char *const asideEnd = waitForAside();
        writeAll(file, m_buffers[0].get(), asideEnd - m_buffers[0].get());
        if (i + 1 < steps.size())
            encodeAside(steps.at(i + 1), m_buffers[0].get());
        if (end)
            writeAll(file, m_buffers[1].get(), end - m_buffers[1].get());
    }
}

void PartWriter::encodeAside(const TextPieces &step, char *out)
{
    m_aside = m_helper->submit([this, step, out] { return encode(step, out); });
}

char *PartWriter::waitForAside()
{
    return m_aside.valid() ? m_aside.get() : nullptr;
}

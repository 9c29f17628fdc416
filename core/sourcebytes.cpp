/*
 * Serves a file's bytes from just past its byte order mark, so position 0 is the first byte of
 * text. readNext() is the one sequential reader: it fills the held buffer after hold(), else a
 * reused scratch buffer. read() copies from any position, out of held bytes once m_read covers
 * them, else from the file.
 */
#include "core/sourcebytes.h"

#include "core/byteordermark.h"
#include "core/failure.h"

#include <cstring>

namespace {

// What readNext() reads at once when nothing is held.
constexpr qsizetype ScratchBytes = qsizetype(1) << 20;

} // namespace

SourceBytes::SourceBytes(const QString &path)
    : m_file(path)
{
    char head[3];
    const qsizetype got = m_file.readAt(0, head, qsizetype(std::min<qint64>(3, m_file.size())));
    const ByteOrderMark::Found mark = ByteOrderMark::find(QByteArrayView(head, got));
    m_markedEncoding = mark.encoding;
    m_markLength = mark.length;
    m_size = m_file.size() - m_markLength;
    m_file.seek(m_markLength);
    m_file.adviseSequential();
}

void SourceBytes::hold()
{
    m_held.reset(new char[size_t(std::max<qint64>(m_size, 1))]);
}

QByteArrayView SourceBytes::readNext(qsizetype max)
{
    const qint64 at = m_read.load(std::memory_order_relaxed);
    // With 10 bytes left, a max of 100 asks for 10, so a shorter read below counts as a changed
    // file.
    const qsizetype wanted = qsizetype(std::min<qint64>(max, m_size - at));
    char *to;
    if (m_held) {
        to = m_held.get() + at;
    } else {
        // The last bytes read go before the next: the previous read lies at Headroom.
        char kept[Headroom] = {};
        // The last read ended at Headroom + m_lastRead, so its final Headroom bytes start at
        // m_lastRead. They are set aside because the buffer may be replaced below.
        if (m_scratch)
            std::memcpy(kept, m_scratch.get() + m_lastRead, size_t(Headroom));
        if (m_scratchSize < wanted) {
            m_scratchSize = std::max(wanted, ScratchBytes);
            m_scratch.reset(new char[size_t(Headroom + m_scratchSize)]());
        }
        std::memcpy(m_scratch.get(), kept, size_t(Headroom));
        to = m_scratch.get() + Headroom;
    }
    if (m_file.read(to, wanted) < wanted)
        failChanged();
    m_lastRead = wanted;
    // Published only after the bytes are in place; held() acquires it before handing them out.
    m_read.store(at + wanted, std::memory_order_release);
    return QByteArrayView(to, wanted);
}

void SourceBytes::read(qint64 position, qsizetype length, char *to) const
{
    // An empty view means "not held" below, so zero length is settled first.
    if (length == 0)
        return;
    if (const QByteArrayView bytes = held(position, length); !bytes.isEmpty()) {
        std::memcpy(to, bytes.data(), size_t(length));
        return;
    }
    if (position + length > m_size || m_file.readAt(m_markLength + position, to, length) < length)
        failChanged();
}

QByteArrayView SourceBytes::held(qint64 position, qsizetype length) const
{
    if (!m_held || position + length > m_read.load(std::memory_order_acquire))
        return {};
    return QByteArrayView(m_held.get() + position, length);
}

bool SourceBytes::hasChanged() const
{
    // Wholly in memory, the text no longer depends on the file.
    if (m_held && m_read.load(std::memory_order_acquire) == m_size)
        return false;
    return m_file.hasChanged();
}

void SourceBytes::failChanged() const
{
    throw Failure(QStringLiteral("The file \"%1\" changed while it was read.").arg(m_file.path()));
}

#include "core/text/sourcebytes.h"

#include "core/encodings/byteordermark.h"
#include "core/shared/failure.h"

#include <cstring>
#include <new>

#include <sys/mman.h>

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
    // Fresh memory costs a fault for each page the first time it is touched; for a text of a
    // gigabyte those faults took most of the reading on a virtual machine. Pages of 2 MB,
    // which the usual setting of transparent huge pages grants on request, cost a five
    // hundred and twelfth of them.
    const qint64 size = std::max<qint64>(m_size, 1);
    void *bytes = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(bytes, size_t(size), MADV_HUGEPAGE);
    m_held = std::unique_ptr<char, Unmap>(static_cast<char *>(bytes), Unmap{size});
}

void SourceBytes::Unmap::operator()(char *bytes) const
{
    ::munmap(bytes, size_t(size));
}

QByteArrayView SourceBytes::readNext(qsizetype max)
{
    const qint64 at = m_read.load(std::memory_order_relaxed);
    const qsizetype wanted = qsizetype(std::min<qint64>(max, m_size - at));
    char *to;
    if (m_held) {
        to = m_held.get() + at;
    } else {
        if (m_scratchSize < wanted) {
            // No larger than the file needs: small files are read often.
            m_scratchSize = std::max(wanted, qsizetype(std::min<qint64>(ScratchBytes, m_size)));
            for (auto &scratch : m_scratch)
                scratch.reset(new char[size_t(Headroom + m_scratchSize)]);
        }
        char *const scratch = m_scratch[m_nextScratch].get();
        m_nextScratch = 1 - m_nextScratch;
        // The last bytes read go before the next.
        const QByteArrayView kept = m_lastRead.last(std::min(Headroom, m_lastRead.size()));
        if (!kept.isEmpty())
            std::memcpy(scratch + Headroom - kept.size(), kept.data(), size_t(kept.size()));
        to = scratch + Headroom;
    }
    if (m_file.read(to, wanted) < wanted)
        failChanged();
    m_lastRead = QByteArrayView(to, wanted);
    m_read.store(at + wanted, std::memory_order_release);
    return m_lastRead;
}

void SourceBytes::read(qint64 position, qsizetype length, char *to) const
{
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
    if (m_held && m_read.load(std::memory_order_acquire) == m_size)
        return false;
    return m_file.hasChanged();
}

void SourceBytes::failChanged() const
{
    throw Failure(FileFailure{FileFailure::Kind::ChangedWhileRead, m_file.path(), {}, {}});
}

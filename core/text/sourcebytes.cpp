#include "core/text/sourcebytes.h"

#include "core/encodings/byteordermark.h"
#include "core/shared/failure.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <sys/mman.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it, and the reads fault instead
#endif

namespace {

// What holdAll() copies at once: a few milliseconds, for a stop to be heard.
constexpr qint64 HoldStep = qint64(16) << 20;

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
    m_file.adviseSequential();
}

void SourceBytes::prepareHolding()
{
    const qint64 size = std::max<qint64>(m_size, 1);
    void *bytes = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED)
        throw std::bad_alloc();
    m_held = std::unique_ptr<char, Unmap>(static_cast<char *>(bytes), Unmap{size});
}

// Fresh memory costs the kernel its clearing and a fault a page. Pages of 2 MB (transparent
// huge pages on request) took a 1 GB copy from 0.07 s to 2.4 s from run to run, the kernel
// clearing and compacting memory for them after another process had used it; pages of 4 KB
// cost 0.41 to 0.44 s every time, 0.34 to 0.36 s filled a step at a time before the read
// (measured on a cached 1 GB file, 7 runs each, and after a process used and freed 3 GB). The
// steady cost is kept: it is paid after the lines are counted, on a thread of its own.
void SourceBytes::holdAll(const std::stop_token &stop)
{
    Q_ASSERT(m_held);
    for (qint64 at = m_heldSoFar.load(std::memory_order_relaxed); at < m_size;) {
        if (stop.stop_requested())
            return;
        const qsizetype length = qsizetype(std::min(HoldStep, m_size - at));
        // A kernel that cannot fill the pages now has no room for them: better read the file
        // than be killed for the memory.
        if (::madvise(m_held.get() + at, size_t(length), MADV_POPULATE_WRITE) != 0 && errno == ENOMEM)
            throw std::bad_alloc();
        if (m_file.readAt(m_markLength + at, m_held.get() + at, length) < length || m_file.hasChanged())
            failChanged();
        at += length;
        m_heldSoFar.store(at, std::memory_order_release);
    }
}

void SourceBytes::Unmap::operator()(char *bytes) const
{
    ::munmap(bytes, size_t(size));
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
    if (!m_held || position + length > m_heldSoFar.load(std::memory_order_acquire))
        return {};
    return QByteArrayView(m_held.get() + position, length);
}

bool SourceBytes::hasChanged() const
{
    return !isHeld() && m_file.hasChanged();
}

void SourceBytes::failChanged() const
{
    throw Failure(FileFailure{FileFailure::Kind::ChangedWhileRead, m_file.path(), {}, {}});
}

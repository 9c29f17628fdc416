#include "core/text/lineindex.h"

#include <algorithm>

LineIndex::LineIndex(qint64 size, TextEncoding encoding)
    : m_size(size)
    , m_encoding(encoding)
    , m_blockCount((size + BlockBytes - 1) / BlockBytes)
    , m_breaksBefore(new qint64[size_t(m_blockCount + 1)])
{
    m_breaksBefore[0] = 0;
}

qint64 LineIndex::breaksIn(TextEncoding encoding, QByteArrayView bytes, std::optional<unsigned> nextUnit)
{
    qint64 breaks = TextEncodings::breaksIn(encoding, bytes);
    const int unit = TextEncodings::unitBytes(encoding);
    // Counted as a lone CR, the CR of a CR LF across the blocks' edge: its LF ends the break.
    if (nextUnit == '\n' && bytes.size() >= unit
        && TextEncodings::unitAt(encoding, bytes.data() + bytes.size() - unit) == '\r')
        --breaks;
    return breaks;
}

void LineIndex::addCounted(qint64 breaks)
{
    const qint64 block = m_blocks.load(std::memory_order_relaxed);
    m_breaksBefore[size_t(block + 1)] = m_breaksBefore[size_t(block)] + breaks;
    m_blocks.store(block + 1, std::memory_order_release);
}

qint64 LineIndex::blockOfBreak(qint64 n) const
{
    const qint64 known = blocks();
    if (n < 1 || m_breaksBefore[size_t(known)] < n)
        return -1;
    // The first block boundary with n breaks before it, less one.
    const qint64 *const first = m_breaksBefore.get();
    return (std::lower_bound(first, first + known + 1, n) - first) - 1;
}

/*
 * Appends bytes to the last chunk, or to a new one when they do not fit, and hands out places that
 * bytes() turns back into views.
 */
#include "core/text/addedtext.h"

#include <cstring>

namespace {

// Most typing fits in one chunk; a large paste gets one of its own size.
constexpr qint64 ChunkBytes = qint64(64) << 10;

} // namespace

AddedText::Place AddedText::add(QByteArrayView bytes)
{
    // An addition is never split: with 65,530 of 65,536 bytes used, 10 more open a new chunk and
    // the last 6 stay unused.
    if (m_chunks.empty() || m_chunks.back()->capacity - m_chunks.back()->used < bytes.size()) {
        auto chunk = std::make_shared<Chunk>();
        chunk->capacity = std::max<qint64>(ChunkBytes, bytes.size());
        chunk->bytes.reset(new char[size_t(chunk->capacity)]);
        m_chunks.push_back(std::move(chunk));
    }
    Chunk &chunk = *m_chunks.back();
    if (!bytes.isEmpty())
        std::memcpy(chunk.bytes.get() + chunk.used, bytes.data(), size_t(bytes.size()));
    const Place place{int(m_chunks.size()) - 1, chunk.used};
    chunk.used += bytes.size();
    return place;
}

bool AddedText::isLast(Place place, qint64 length) const
{
    // With no chunks the first comparison fails, so back() is not reached.
    return place.chunk == int(m_chunks.size()) - 1 && place.start + length == m_chunks.back()->used;
}

QByteArrayView AddedText::bytes(int chunk, qint64 start, qint64 length) const
{
    return QByteArrayView(m_chunks[size_t(chunk)]->bytes.get() + start, length);
}

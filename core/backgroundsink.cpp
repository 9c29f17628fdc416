/*
 * Queues each call as a job for the thread and keeps its future, oldest first; waiting on a future
 * brings back the target's exception or the piece's buffer, which a later append() fills again.
 */
#include "core/backgroundsink.h"

namespace {

// Enough to keep the other thread fed without holding much of the text twice.
constexpr std::size_t MaxWaiting = 8;

} // namespace

BackgroundSink::BackgroundSink(TextSink &target)
    : m_target(target)
{
}

BackgroundSink::~BackgroundSink() = default;

template <class Take>
void BackgroundSink::hand(Take take)
{
    if (m_waiting.size() == MaxWaiting)
        waitForOldest();
    m_waiting.push_back(m_thread.submit([this, take = std::move(take)]() mutable -> std::vector<char> {
        // Read and set only inside jobs: once one has thrown, those after it return empty and the
        // target gets nothing more.
        if (m_failed)
            return {};
        try {
            return take();
        } catch (...) {
            m_failed = true;
            throw;
        }
    }));
}

void BackgroundSink::reserve(qsizetype bytes)
{
    hand([&target = m_target, bytes] {
        target.reserve(bytes);
        return std::vector<char>();
    });
}

void BackgroundSink::append(QByteArrayView utf8)
{
    // The room of a piece already taken, when there is one to wait for.
    if (m_waiting.size() == MaxWaiting)
        waitForOldest();
    std::vector<char> piece;
    if (!m_spare.empty()) {
        piece = std::move(m_spare.back());
        m_spare.pop_back();
    }
    piece.assign(utf8.begin(), utf8.end());
    hand([&target = m_target, piece = std::move(piece)]() mutable {
        target.append(QByteArrayView(piece.data(), qsizetype(piece.size())));
        return std::move(piece);
    });
}

void BackgroundSink::waitForOldest()
{
    Taking oldest = std::move(m_waiting.front());
    // Popped before get(), which may throw: a future gives its result only once, so a spent one
    // must not stay queued.
    m_waiting.pop_front();
    std::vector<char> room = oldest.get();
    // Jobs from reserve() and skipped ones bring no room back.
    if (room.capacity() > 0)
        m_spare.push_back(std::move(room));
}

void BackgroundSink::finish()
{
    while (!m_waiting.empty())
        waitForOldest();
}

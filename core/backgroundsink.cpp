#include "core/backgroundsink.h"

namespace {

// Enough to keep the other thread fed without holding much of the text twice.
constexpr std::size_t MaxWaiting = 8;

} // namespace

BackgroundSink::BackgroundSink(TextSink &target)
    : m_target(target)
    , m_thread([this](std::stop_token stop) { work(stop); })
{
}

BackgroundSink::~BackgroundSink()
{
    m_thread.request_stop();
    m_thread.join();
}

void BackgroundSink::reserve(qsizetype bytes)
{
    push(Piece{bytes, {}});
}

void BackgroundSink::append(QByteArrayView utf8)
{
    Piece piece;
    {
        std::lock_guard lock(m_mutex);
        if (!m_spare.empty()) {
            piece.text = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    piece.text.assign(utf8.begin(), utf8.end());
    push(std::move(piece));
}

void BackgroundSink::push(Piece piece)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_failure || m_queue.size() < MaxWaiting; });
    throwFailure();
    m_queue.push_back(std::move(piece));
    m_changed.notify_all();
}

void BackgroundSink::finish()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_failure || (m_queue.empty() && !m_busy); });
    throwFailure();
}

void BackgroundSink::throwFailure()
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void BackgroundSink::work(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_changed.wait(lock, stop, [this] { return !m_queue.empty(); }) || stop.stop_requested())
            return;
        Piece piece = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            if (piece.reserve >= 0)
                m_target.reserve(piece.reserve);
            else
                m_target.append(QByteArrayView(piece.text.data(), qsizetype(piece.text.size())));
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_busy = false;
        if (failure) {
            m_failure = failure;
            m_queue.clear();
        } else if (piece.reserve < 0) {
            m_spare.push_back(std::move(piece.text));
        }
        m_changed.notify_all();
        if (failure)
            return;
    }
}

#include "core/split/partgate.h"

#include <chrono>
#include <thread>

namespace {

// A worker put to sleep takes 25 us to be woken on the machine measured (a virtual one),
// while the window's thread answers a finished part within about 30 us: waiting awake that
// long spares the worker's wake-up. A wait longer than this (the window busy drawing, a box
// open) sleeps.
constexpr auto Awake = std::chrono::microseconds(100);

void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

void PartGate::open(int number)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed.load(std::memory_order_relaxed))
            return;
        m_opened.store(number, std::memory_order_release);
    }
    m_changed.notify_all();
}

void PartGate::close()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closed.store(true, std::memory_order_release);
    }
    m_changed.notify_all();
}

PartGate::Answer PartGate::answerFor(int number) const
{
    // A part once open begins whatever comes after: it is the part in hand.
    if (m_opened.load(std::memory_order_acquire) >= number)
        return Answer::Begin;
    return m_closed.load(std::memory_order_acquire) ? Answer::Never : Answer::Wait;
}

bool PartGate::waitFor(int number)
{
    // Awake only where another core can run the window's thread meanwhile.
    static const bool awake = std::thread::hardware_concurrency() > 1;
    Answer answer = answerFor(number);
    if (awake) {
        const auto until = std::chrono::steady_clock::now() + Awake;
        for (int look = 1; answer == Answer::Wait; ++look) {
            if (look % 64 == 0 && std::chrono::steady_clock::now() > until)
                break;
            relax();
            answer = answerFor(number);
        }
    }
    if (answer == Answer::Wait) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return (answer = answerFor(number)) != Answer::Wait; });
    }
    return answer == Answer::Begin;
}

#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

// Where a run's worker waits before each part until the thread that tells the parts' starts
// has told this one's: a part is begun only once the window has shown it, and no later part
// once the run is over.
class PartGate
{
public:
    // Parts up to `number` (from 1) may begin.
    void open(int number);
    // No part that is not open yet may begin any more: every wait for one ends.
    void close();
    // Until part `number` may begin (true) or never will (false).
    bool waitFor(int number);
    // Whether part `number` will never begin, without waiting.
    bool neverOpens(int number) const { return answerFor(number) == Answer::Never; }

private:
    // Whether the wait for part `number` is over, and how.
    enum class Answer { Wait, Begin, Never };
    Answer answerFor(int number) const;

    std::atomic<int> m_opened = 0;
    std::atomic<bool> m_closed = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>

// How far a long job has come (a load in bytes, a search in bytes, a run in parts): written by
// the job's thread as it goes, read by the window at its tick. Every long job tells its
// progress this way, and stops through a std::stop_token.
class JobProgress
{
public:
    struct Reading
    {
        qint64 done = 0;
        qint64 total = 0;
        // Of the total, rounded down; 100 for a job of nothing.
        int percent() const { return total > 0 ? int(std::clamp<qint64>(done * 100 / total, 0, 100)) : 100; }
    };

    void setTotal(qint64 total) { m_total.store(total, std::memory_order_relaxed); }
    void setDone(qint64 done) { m_done.store(done, std::memory_order_relaxed); }
    Reading read() const { return {m_done.load(std::memory_order_relaxed), m_total.load(std::memory_order_relaxed)}; }

private:
    std::atomic<qint64> m_done = 0;
    std::atomic<qint64> m_total = 0;
};

#pragma once

#include "core/textsink.h"
#include "core/workerthread.h"

#include <deque>
#include <future>
#include <vector>

// Hands what it is given to another sink on a thread of its own, so that decoding a text
// and taking it in (the editor's line scan) run side by side on two cores. Pieces are
// copied, and at most a few megabytes of them wait at a time.
class BackgroundSink : public TextSink
{
public:
    explicit BackgroundSink(TextSink &target);
    // Drops what has not been taken yet; the target keeps what it took.
    ~BackgroundSink() override;

    // Both rethrow, on the caller's thread, what the target threw.
    void reserve(qsizetype bytes) override;
    void append(QByteArrayView utf8) override;
    // Told to the target at once: it is only remembered there.
    void notePartEncoding(PartFile::Encoding encoding) override { m_target.notePartEncoding(encoding); }

    // Waits until the target has taken everything; rethrows what it threw.
    void finish();

private:
    // Each taking gives its piece's room back, to be used again.
    using Taking = std::future<std::vector<char>>;

    template <class Take>
    void hand(Take take);
    void waitForOldest();

    TextSink &m_target;
    // Set by the job that failed, on the thread: what comes after it is not taken.
    bool m_failed = false;
    std::deque<Taking> m_waiting;
    std::vector<std::vector<char>> m_spare;
    // Last: it ends, dropping what is not taken, before the rest goes.
    WorkerThread m_thread;
};

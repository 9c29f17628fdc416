#pragma once

#include "core/textsink.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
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
    void noteCodePageText() override { m_target.noteCodePageText(); }

    // Waits until the target has taken everything; rethrows what it threw.
    void finish();

private:
    struct Piece
    {
        qsizetype reserve = -1; // a reserve() call, or else a piece of text
        std::vector<char> text;
    };

    void push(Piece piece);
    void work(std::stop_token stop);
    void throwFailure();

    TextSink &m_target;
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::deque<Piece> m_queue;
    std::vector<std::vector<char>> m_spare; // taken pieces' room, used again
    bool m_busy = false;
    std::exception_ptr m_failure;
    std::jthread m_thread; // last: it stops and ends before the rest goes
};

#pragma once

#include <QtGlobal>

#include <future>
#include <memory>

class ReplacingFile;
class WorkerThread;

// A part's bytes gathered in rooms of about a megabyte, each written on a thread of its own
// while the caller fills the next: a part whose bytes must be made (an LF text made CR LF, a
// text decoded) is made on one core while another writes it. A part that fits one room is
// written at once, with no thread to wake.
class WriteQueue
{
public:
    // Without `writes`, every write is made at once.
    explicit WriteQueue(WorkerThread *writes);
    ~WriteQueue();

    WriteQueue(const WriteQueue &) = delete;
    WriteQueue &operator=(const WriteQueue &) = delete;

    // The writes go to `file` until finish().
    void start(ReplacingFile &file);
    // Writes bytes that need not stay after the call, once those put before are written;
    // false when a write failed (the file's errorString() says why).
    bool write(const char *data, qsizetype size);
    // Room for `size` bytes that no write in hand reads.
    char *room(qsizetype size);
    // Takes the first `size` bytes of the room last given; false when a write failed.
    bool put(qsizetype size);
    // Writes what is left and waits for every write; false when one failed.
    bool finish();

private:
    static constexpr int Rooms = 3;

    struct Room
    {
        std::unique_ptr<char[]> bytes;
        qsizetype capacity = 0;
        qsizetype filled = 0;
        std::future<bool> written;
    };
    // Waits for the room's write, if any.
    void collect(Room &room);
    // Writes the room's bytes, at once or on the thread of writes, and moves on to the next.
    void send(bool atOnce);

    WorkerThread *const m_writes;
    ReplacingFile *m_file = nullptr;
    Room m_rooms[Rooms];
    int m_next = 0;
    bool m_failed = false;
};

#include "core/split/writequeue.h"

#include "core/shared/workerthread.h"
#include "core/split/replacingfile.h"

#include <algorithm>

namespace {

// Writing 100 MB into new files costs the kernel 21 ms (the pages to hold them); making those
// bytes of an LF text CR LF takes 9 ms more on the same core. Each room handed to the other
// core wakes it, and wakes the maker once a room is free again (25 us each on the machine
// measured): a megabyte a room makes that a hundred times for 100 MB.
constexpr qsizetype RoomBytes = qsizetype(1) << 20;

} // namespace

WriteQueue::WriteQueue(WorkerThread *writes)
    : m_writes(writes)
{
}

WriteQueue::~WriteQueue()
{
    for (Room &room : m_rooms)
        collect(room);
}

void WriteQueue::start(ReplacingFile &file)
{
    m_file = &file;
    m_failed = false;
    for (Room &room : m_rooms)
        room.filled = 0;
}

void WriteQueue::collect(Room &room)
{
    if (!room.written.valid())
        return;
    // What a write job throws is none of the part's bytes written.
    try {
        m_failed = !room.written.get() || m_failed;
    } catch (...) {
        m_failed = true;
    }
}

void WriteQueue::send(bool atOnce)
{
    Room &room = m_rooms[m_next];
    const qsizetype filled = std::exchange(room.filled, 0);
    if (filled == 0)
        return;
    m_next = (m_next + 1) % Rooms;
    if (atOnce || !m_writes) {
        m_failed = m_failed || !m_file->write(room.bytes.get(), filled);
        return;
    }
    room.written = m_writes->submit([file = m_file, bytes = room.bytes.get(), filled] { return file->write(bytes, filled); });
}

bool WriteQueue::write(const char *data, qsizetype size)
{
    return finish() && m_file->write(data, size);
}

char *WriteQueue::room(qsizetype size)
{
    Room *room = &m_rooms[m_next];
    if (room->filled > 0 && room->filled + size > room->capacity) {
        send(false);
        room = &m_rooms[m_next];
    }
    collect(*room);
    if (room->capacity < size || (room->capacity < RoomBytes && room->filled == 0)) {
        room->capacity = std::max(size, RoomBytes);
        room->bytes.reset();
        room->bytes.reset(new char[size_t(room->capacity)]);
    }
    return room->bytes.get() + room->filled;
}

bool WriteQueue::put(qsizetype size)
{
    m_rooms[m_next].filled += size;
    return !m_failed;
}

// The last room is written here once the others are: nothing is left to make meanwhile, and
// handing it on would only cost the wake-ups.
bool WriteQueue::finish()
{
    for (Room &room : m_rooms)
        collect(room);
    send(true);
    return !m_failed;
}

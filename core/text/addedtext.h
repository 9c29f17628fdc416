#pragma once

#include <QByteArrayView>

#include <memory>
#include <vector>

// What the user typed or pasted into a text, as UTF-8 with CR LF breaks, in chunks that never
// move once written: a piece of a text, or of a snapshot of it on another thread, points into
// them for as long as it needs. Bytes are only ever added after those written.
class AddedText
{
public:
    // Adds the bytes; returns the chunk and where in it they lie.
    struct Place
    {
        int chunk = 0;
        qint64 start = 0;
    };
    Place add(QByteArrayView bytes);
    // Whether bytes added now at `place` would directly follow those at place (same chunk, and
    // nothing added after them).
    bool isLast(Place place, qint64 length) const;

    QByteArrayView bytes(int chunk, qint64 start, qint64 length) const;

private:
    struct Chunk
    {
        std::unique_ptr<char[]> bytes;
        qint64 capacity = 0;
        qint64 used = 0;
    };
    // Shared with the snapshots that point into them.
    std::vector<std::shared_ptr<Chunk>> m_chunks;
};

#pragma once

#include "core/encodings/textencoding.h"

#include <QByteArrayView>

#include <atomic>
#include <memory>
#include <optional>

// Where the line breaks of a text file lie, found in one pass as the file is read: how many
// breaks end before each block of BlockBytes. With it any row is found by reading one block,
// whatever the text's size, in 8 bytes for every 64 KB of text.
//
// One thread at a time builds it, a block after another in order, while others read what is
// built so far.
class LineIndex
{
public:
    static constexpr qint64 BlockBytes = qint64(64) << 10;

    LineIndex(qint64 size, TextEncoding encoding);

    // The breaks of a block's bytes (BlockBytes of them, fewer only for the text's last) and
    // the code unit after them, none after the last: a CR with an LF after it ends no break.
    // Any thread may count any block.
    static qint64 breaksIn(TextEncoding encoding, QByteArrayView bytes, std::optional<unsigned> nextUnit);
    // The next block, its breaks counted (by breaksIn()), in the order of the text.
    void addCounted(qint64 breaks);
    // The same, counted here.
    void addBlock(QByteArrayView bytes, std::optional<unsigned> nextUnit) { addCounted(breaksIn(m_encoding, bytes, nextUnit)); }

    // Blocks indexed so far; all of them once complete.
    qint64 blocks() const { return m_blocks.load(std::memory_order_acquire); }
    bool isComplete() const { return blocks() == m_blockCount; }
    qint64 indexedBytes() const { return std::min(blocks() * BlockBytes, m_size); }
    // Breaks that end before the block (0 to blocks()).
    qint64 breaksBefore(qint64 block) const { return m_breaksBefore[size_t(block)]; }
    // The block, among those indexed, in which the n-th break (from 1) ends; -1 when fewer
    // than n end in them.
    qint64 blockOfBreak(qint64 n) const;

private:
    const qint64 m_size;
    const TextEncoding m_encoding;
    const qint64 m_blockCount;
    std::unique_ptr<qint64[]> m_breaksBefore;
    std::atomic<qint64> m_blocks = 0;
};

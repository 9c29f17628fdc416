#pragma once

#include "core/encodings/textencoding.h"
#include "core/text/sourcefile.h"

#include <QByteArrayView>

#include <atomic>
#include <memory>
#include <stop_token>

// The bytes of a text's file after its byte-order mark, as a document reads them: read from the
// file each time they are needed, and held in memory once copied there whole, so that a later
// change to the file changes nothing. The copy that holds it is a pass of its own (holdAll()),
// once the lines are counted from reads into buffers of the reader's: counting never waits for
// fresh memory. Any thread may read any bytes meanwhile and after (read()).
class SourceBytes
{
public:
    // Opens the file as a load does; throws Failure (CannotOpen).
    explicit SourceBytes(const QString &path);
    // Makes room to hold the bytes, before holdAll(); throws std::bad_alloc when there is none.
    void prepareHolding();
    bool isToBeHeld() const { return m_held != nullptr; }
    // Copies the file into the room made, a step at a time; the bytes of each step are held
    // from then on (held()), and all of them, once the whole file is copied and found as it
    // was opened. Throws Failure when the file cannot be read or changed meanwhile: what was
    // copied before the change stays held. Stops between two steps when asked. On one thread,
    // once readNext() is over.
    void holdAll(const std::stop_token &stop);

    const QString &path() const { return m_file.path(); }
    TextEncoding markedEncoding() const { return m_markedEncoding; }
    bool isMarked() const { return m_markLength > 0; }
    // Of the text, after the mark.
    qint64 size() const { return m_size; }
    // Held whole: the file no longer matters.
    bool isHeld() const { return m_held && m_heldSoFar.load(std::memory_order_acquire) == m_size; }

    // Copies [position, position + length) to `to`. Throws Failure when the file cannot be
    // read, or is cut short: "The file \"<path>\" changed while it was read."
    void read(qint64 position, qsizetype length, char *to) const;
    // The held bytes of [position, position + length) where they lie, when copied so far; an
    // empty view when they are not held.
    QByteArrayView held(qint64 position, qsizetype length) const;

    // Whether the file has another size, time or identity than when it was opened; a text
    // held whole never needs its file again: false for it.
    bool hasChanged() const;

    // Throws the failure of a file that no longer holds what was read from it
    // (ChangedWhileRead).
    [[noreturn]] void failChanged() const;

private:

    SourceFile m_file;
    TextEncoding m_markedEncoding = TextEncoding::Windows1252;
    int m_markLength = 0;
    qint64 m_size = 0;
    struct Unmap
    {
        qint64 size;
        void operator()(char *bytes) const;
    };
    std::unique_ptr<char, Unmap> m_held{nullptr, Unmap{0}};
    std::atomic<qint64> m_heldSoFar = 0;
};

#pragma once

#include "core/split/partfile.h"
#include "core/split/writequeue.h"

#include <QByteArrayView>

#include <functional>
#include <optional>

class PartGate;
class QString;
class ReplacingFile;
class WorkerThread;

// Writes the parts of a run: each part goes to a file that takes the place of the one at its
// path once whole (a ReplacingFile), its mark first where its encoding has one.
class PartWriter
{
public:
    // Writes are made on `writes`, where given, while the next bytes are made (see WriteQueue).
    explicit PartWriter(PartFile::Encoding encoding, WorkerThread *writes = nullptr);

    PartFile::Encoding encoding() const { return m_encoding; }

    // The next write() is part `number` of a run: it takes its name only once the gate opens
    // for it, and not at all once the gate closes before (write() then throws NotBegun).
    // `ahead`: its bytes may be written meanwhile, where write() allows it. Without this, a
    // write begins at once.
    void writeNextAt(PartGate &gate, int number, bool ahead);
    // Waits for that part's start, once: false when it never begins.
    bool awaitStart();
    struct NotBegun
    {
    };

    // Where a part's bytes go, in order.
    class Output
    {
    public:
        // Bytes that need not stay after the call.
        void operator()(QByteArrayView bytes) const;
        // Room for `size` bytes to be made in and then put(), which no write in hand reads.
        char *room(qsizetype size) const;
        // The first `size` bytes of the room last given.
        void put(qsizetype size) const;
        PartFile::Encoding encoding() const { return m_writer.m_encoding; }

    private:
        friend class PartWriter;
        Output(PartWriter &writer, bool ahead) : m_writer(writer), m_ahead(ahead) { }
        void check() const;

        PartWriter &m_writer;
        const bool m_ahead;
    };

    // Writes the part whose bytes, the mark aside, produce(out) hands to out in steps; throws
    // Failure naming the file, which is then as it was before, as it is on any other exception
    // (what produce() throws ends the part, discarded). `repeatable`: produce() gives the same
    // bytes however often it is called (a text that cannot change), so that they may be
    // written before the part's start, into a file without a name that takes the part's name
    // once it has begun; should anything fail on that way, the part is written anew after
    // its start, the way that tells the failure.
    using Production = std::function<void(const Output &out)>;
    void write(const QString &path, const Production &produce, bool repeatable = false);
    // How many bytes write() would put in the part's file, its mark too; nothing is written.
    qint64 measure(const Production &produce);

private:
    // Whether the part took its name, written ahead.
    bool writeAhead(const QString &path, const Production &produce);
    void writeOnceBegun(const QString &path, const Production &produce);
    // Writes the mark and the bytes; false when a write failed.
    bool writeInto(ReplacingFile &file, const Production &produce, bool ahead);

    const PartFile::Encoding m_encoding;
    WriteQueue m_queue;
    PartGate *m_gate = nullptr;
    int m_number = 0;
    bool m_ahead = false;
    std::optional<bool> m_begun;
    // While measure() counts: the bytes so far, and a room whose bytes are made and forgotten.
    std::optional<qint64> m_measured;
    QByteArray m_scratch;
};

#pragma once

#include "core/encodings/textencoding.h"
#include "core/shared/failure.h"
#include "core/shared/jobprogress.h"
#include "core/text/textorigin.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class LineIndex;
class SourceBytes;
class WorkerThread;
struct DocumentReading;

// Reads a text's file once, from start to end, for its document: decides whether its bytes are
// held in memory and how they are read (the mark's encoding, or for a file without one what its
// head looks like), then builds the line index and checks the characters on threads of its
// own, and tells the thread that made it how far it has come and what it found.
// Apart from Document, which answers for the text at any moment, because the reading is over
// once the text is whole, while the text lives on.
class DocumentReader : public QObject
{
    Q_OBJECT

public:
    // Decides how the file is read; nothing is read until start(). Throws std::bad_alloc when
    // there is no room for the line index.
    // `mayHold`: the bytes are copied into memory where there is room; else always read from
    // the file.
    DocumentReader(std::shared_ptr<SourceBytes> source, bool mayHold, QObject *parent = nullptr);
    // Stops the reading, waiting for the bytes in hand.
    ~DocumentReader() override;

    // Reads on threads of its own; throws std::system_error when the system gives none.
    void start();

    // Where the breaks lie, as far as they are counted.
    const std::shared_ptr<LineIndex> &index() const { return m_index; }
    // How the bytes are read: for a file without a mark, Utf8 while every byte read so far is
    // well-formed UTF-8, Windows1252 from the first that is not on (encodingChanged()).
    TextEncoding encoding() const { return m_encoding; }
    // How far reading the file has come, in bytes.
    JobProgress::Reading progress() const;
    // What the reading found of the file; whole once it is over.
    TextOrigin origin() const;

signals:
    // The file's bytes read from here on otherwise (see encoding()).
    void encodingChanged();
    // More of the file is read and counted: told at a tick while it is read, and once more
    // when the whole of it is.
    void progressed();
    // The reading is over: the whole file read and counted, or why not. Told once, last: its
    // receiver may delete the reader.
    void finished(const std::optional<FileFailure> &failure);

private:
    void takeProgress();
    void finish(const std::optional<FileFailure> &failure);
    void hold();

    std::shared_ptr<SourceBytes> m_source;
    std::shared_ptr<LineIndex> m_index;
    TextEncoding m_encoding = TextEncoding::Utf8;
    bool m_marked = false;
    std::shared_ptr<DocumentReading> m_reading;
    std::stop_source m_stop;
    QTimer m_progress;
    // Last: the reader's job uses the rest, the threads that count with it among them.
    std::vector<std::unique_ptr<WorkerThread>> m_counters;
    std::unique_ptr<WorkerThread> m_reader;
    // Copies the bytes to hold them, once they are counted.
    std::unique_ptr<WorkerThread> m_holder;
};

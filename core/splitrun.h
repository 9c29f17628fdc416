#pragma once

#include "core/partbuffer.h"
#include "core/partfile.h"
#include "core/partnames.h"
#include "core/partwriter.h"
#include "core/workerthread.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <utility>

struct SplitSettings;
class SplitText;

// What START does once its settings pass: cuts the text's lines into the chosen number of
// parts of consecutive lines and writes each into the output folder, one after another
// with a pause between two. Parts are encoded and written on a thread of the run's, so the
// thread that runs it keeps answering; it reports through its signals.
class SplitRun : public QObject
{
    Q_OBJECT

public:
    // The part count box's value rounded to the nearest whole number; 0 stands for
    // anything below 1.
    static int partCountOf(double boxValue);
    // Why a run must not start with these settings, as the user is told; empty when it may.
    static QString refusal(const SplitSettings &settings, int lineCount);

    // The settings must pass refusal(); the text must stay as it is until the run has
    // reported its end.
    SplitRun(const SplitSettings &settings, const SplitText &text, QObject *parent = nullptr);
    ~SplitRun() override;

    int partCount() const { return m_parts; }
    // The pause after each part; tests and benchmarks make it 0.
    void setPause(std::chrono::milliseconds pause) { m_pause = pause; }

    void start();
    // Looked at before each part: the part in hand is always written in full, and a stop
    // asked for during the last part is too late to matter.
    void requestStop() { m_stopRequested = true; }

signals:
    // Part `number` (from 1) is begun; `percent` of the parts will be written once it is.
    void partStarted(int number, int percent);
    // Each run ends with exactly one of these three.
    void finished();
    void stopped();
    // A part could not be written: it is not on disk (a file of its name is as it was), the
    // parts before it are.
    void failed(const QString &message);

private:
    void beginPart();
    // The first and last line of the part at index (from 0); the last is before the first
    // when the part has no lines.
    std::pair<int, int> linesOf(int index) const;
    void partWritten(const QString &failure);
    void endPause();

    const PartNaming m_naming;
    const SplitText &m_text;
    const int m_parts;
    int m_perPart = 0;
    int m_index = 0; // 0-based, the part in hand
    PartFile::Encoding m_encoding = PartFile::Encoding::Windows1252;
    // Made for the first part and used by every part, on the worker thread only.
    std::unique_ptr<PartWriter> m_writer;
    PartBuffer m_buffer;
    bool m_stopRequested = false;
    std::chrono::milliseconds m_pause{100};
    QTimer m_pauseTimer;
    WorkerThread m_worker; // last: it finishes the job in hand before the rest goes
};

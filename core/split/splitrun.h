#pragma once

#include "core/shared/failure.h"
#include "core/shared/jobprogress.h"
#include "core/shared/workerthread.h"
#include "core/split/partfile.h"
#include "core/split/partgate.h"
#include "core/split/partnames.h"
#include "core/split/partplan.h"
#include "core/split/partwriter.h"

#include <QObject>

#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

struct SplitSettings;
class SplitText;

// What START does once its settings pass: cuts the text's lines into the chosen number of
// parts of consecutive lines and writes each into the output folder, one after another.
// Parts are encoded and written on threads of the run's, so the thread that runs it keeps
// answering; it reports through its signals.
//
// Each part begins once the thread that runs it has told partStarted(): the part before it
// is on disk by then, and nothing of this one is. The worker is handed each part's job while
// it writes the one before, and waits at a gate for that part's start, so that a part costs
// the worker no wait for a job and the thread that runs it one answer; a text in memory is
// written into the part's file meanwhile, which takes the part's name once begun (see
// PartWriter).
class SplitRun : public QObject
{
    Q_OBJECT

public:
    // Why a run must not start. The checks go in this order and only the first that fails
    // is told: a user who mends it may meet the next one.
    enum class Refusal {
        NoSourceFile, // typed text alone is not enough: a file must have been loaded
        NoText,
        NoFolder, // an empty folder is none chosen
        FolderMissing, // nothing of that name, or a file
        TooFewParts,
        OverwritesSource,
        FileChanged, // the text's file, since it was opened: a run is never asked for such a text
    };

    // Nothing when a run may start with these settings.
    static std::optional<Refusal> refusal(const SplitSettings &settings, qint64 lineCount);

    // The settings must pass refusal(). The run holds the text from here to the moment it
    // reports its end, and lets it go just before: its threads read the text meanwhile,
    // so it must stay as it is while held.
    SplitRun(const SplitSettings &settings, std::unique_ptr<const SplitText> text, QObject *parent = nullptr);
    ~SplitRun() override;

    int partCount() const { return m_parts; }
    // The parts begun, the one in hand among them, of partCount().
    JobProgress::Reading progress() const { return m_progress.read(); }

    void start();
    // Looked at before each part is begun: the part in hand is always written in full, and a
    // stop asked for during the last part is too late to matter.
    void requestStop() { m_stop.request_stop(); }

signals:
    // Part `number` (from 1) is begun; `percent` of the parts will be written once it is.
    void partStarted(int number, int percent);
    // Each run ends with exactly one of these three, once it has let its text go.
    void finished();
    void stopped();
    // A part could not be written: it is not on disk (a file of its name is as it was), the
    // parts before it are.
    void failed(const FileFailure &failure);

private:
    enum class Ending { Finished, Stopped, Failed };
    // What the worker did with a part: nothing when the run ended before it began.
    struct Written
    {
        bool begun = false;
        std::optional<FileFailure> failure;
    };

    // Hands the worker the job of the part (from 0), which waits until beginPart() opens it.
    void writeOnceBegun(int index);
    void beginPart();
    void partWritten(const Written &written);
    // Every ending comes this way: no part begins any more, and the end comes once the
    // worker holds no job of the run's, which may read the text ahead of its part's start.
    void finish(Ending ending, const FileFailure &failure = {});
    // The text goes, and then the end is told.
    void end();

    // First: it goes last, once no thread of the run's reads it.
    std::unique_ptr<const SplitText> m_text;
    const PartNaming m_naming;
    const int m_parts;
    PartPlan m_plan{0, 1};
    int m_index = 0; // 0-based, the part in hand
    int m_partJobs = 0; // handed to the worker, their answers not come yet
    struct Outcome
    {
        Ending ending;
        FileFailure failure;
    };
    std::optional<Outcome> m_outcome; // once finish() is called
    bool m_ended = false;
    // Made by the first job and used by every part, on the worker thread only.
    std::unique_ptr<PartWriter> m_writer;
    // The first line not yet in a part on disk, on the worker thread only: a part taken away
    // before the look that follows its writing is written again at the head of the next.
    qint64 m_firstPending = 0;
    std::stop_source m_stop;
    JobProgress m_progress;
    PartGate m_gate;
    // The writes of a part whose bytes are made, while the worker makes the next ones.
    WorkerThread m_writes;
    WorkerThread m_worker; // last: it finishes the job in hand before the rest goes
};

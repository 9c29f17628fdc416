#include "core/split/splitrun.h"

#include "core/split/overwritecheck.h"
#include "core/split/splitsettings.h"
#include "core/split/splittext.h"

#include <QFileInfo>

#include <climits>
#include <cmath>
#include <new>

namespace {

// Runs on the worker thread: what went wrong, or nothing.
std::optional<FileFailure> writePart(PartWriter &writer, const SplitText &text, const QString &path, qint64 first,
                                     qint64 last)
{
    try {
        text.writePart(writer, path, first, last);
    } catch (const Failure &failure) {
        return failure.failure();
    } catch (const std::bad_alloc &) {
        return FileFailure{FileFailure::Kind::CannotWrite, path, FileFailure::Cause::OutOfMemory, {}};
    } catch (const std::exception &failure) {
        return FileFailure{FileFailure::Kind::CannotWrite, path, FileFailure::Cause::System,
                           QString::fromUtf8(failure.what())};
    }
    return std::nullopt;
}

} // namespace

std::optional<SplitRun::Refusal> SplitRun::refusal(const SplitSettings &settings, qint64 lineCount)
{
    if (settings.sourcePath.isEmpty())
        return Refusal::NoSourceFile;
    if (lineCount == 0)
        return Refusal::NoText;
    if (settings.folder.isEmpty())
        return Refusal::NoFolder;
    if (!QFileInfo(settings.folder).isDir())
        return Refusal::FolderMissing;
    if (settings.partCount < 1)
        return Refusal::TooFewParts;
    if (wouldOverwriteSource(settings.naming(), settings.partCount))
        return Refusal::OverwritesSource;
    return std::nullopt;
}

SplitRun::SplitRun(const SplitSettings &settings, std::unique_ptr<const SplitText> text, QObject *parent)
    : QObject(parent)
    , m_text(std::move(text))
    , m_naming(settings.naming())
    , m_parts(settings.partCount)
{
    m_progress.setTotal(m_parts);
}

// A job waiting at the gate for a part that never begins ends, so that the worker can.
SplitRun::~SplitRun()
{
    m_gate.close();
}

void SplitRun::start()
{
    m_plan = PartPlan(m_text->lineCount(), m_parts);
    // Decided once for every part: a character the code page lacks anywhere makes the
    // whole run UTF-8. Part 1 begins from the event loop, so a STOP clicked at once is seen
    // before it.
    m_worker.run(
        [this, text = m_text.get()] {
            m_writer = std::make_unique<PartWriter>(text->partEncoding());
            return true;
        },
        [this](WorkerThread::Answer<bool> made) {
            try {
                made.get();
            } catch (const Failure &failure) {
                end(Ending::Failed, failure.failure());
                return;
            } catch (const std::bad_alloc &) {
                end(Ending::Failed, FileFailure{FileFailure::Kind::OutOfMemory, {}, {}, {}});
                return;
            } catch (const std::exception &failure) {
                // Reading the whole text to choose its encoding failed.
                end(Ending::Failed, FileFailure{FileFailure::Kind::CannotRead, m_naming.source,
                                                FileFailure::Cause::System, QString::fromUtf8(failure.what())});
                return;
            }
            beginPart();
        });
    writeOnceBegun(0);
}

void SplitRun::writeOnceBegun(int index)
{
    m_worker.run(
        [this, text = m_text.get(), path = m_naming.path(index + 1), first = m_plan.firstLine(index),
         last = m_plan.lastLine(index), number = index + 1] {
            Written written;
            written.begun = m_gate.waitFor(number);
            if (written.begun)
                written.failure = writePart(*m_writer, *text, path, first, last);
            return written;
        },
        [this](WorkerThread::Answer<Written> written) { partWritten(written.get()); });
}

void SplitRun::beginPart()
{
    if (m_stop.stop_requested()) {
        end(Ending::Stopped);
        return;
    }
    const int number = m_index + 1;
    m_progress.setDone(number);
    emit partStarted(number, int(qint64(number) * 100 / m_parts));
    m_gate.open(number);
    // The next part's job waits in the worker's hands while this one is written.
    if (number < m_parts)
        writeOnceBegun(number);
}

// A part is on disk once written: its file was given the part's name in one step, which
// tells what a look would.
void SplitRun::partWritten(const Written &written)
{
    if (m_ended || !written.begun)
        return;
    if (written.failure) {
        end(Ending::Failed, *written.failure);
        return;
    }
    if (m_index + 1 == m_parts) {
        end(Ending::Finished);
        return;
    }
    ++m_index;
    beginPart();
}

void SplitRun::end(Ending ending, const FileFailure &failure)
{
    // Called between two parts: no thread of the run's reads the text any more, and the next
    // part's job, waiting, never will.
    m_gate.close();
    m_ended = true;
    m_text.reset();
    switch (ending) {
    case Ending::Finished:
        emit finished();
        break;
    case Ending::Stopped:
        emit stopped();
        break;
    case Ending::Failed:
        emit failed(failure);
        break;
    }
}

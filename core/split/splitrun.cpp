#include "core/split/splitrun.h"

#include "core/split/overwritecheck.h"
#include "core/split/splitsettings.h"
#include "core/split/splittext.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cmath>
#include <new>

#include <sys/stat.h>

namespace {

// Runs on the worker thread: what went wrong, or nothing (a part that never began included).
std::optional<FileFailure> writePart(PartWriter &writer, const SplitText &text, const QString &path, qint64 first,
                                     qint64 last)
{
    try {
        text.writePart(writer, path, first, last);
    } catch (const PartWriter::NotBegun &) {
        return std::nullopt;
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

// One look, a microsecond: the part's name was given in one step a moment ago, and only
// another program can have taken it away since.
bool isOnDisk(const QString &path)
{
    struct stat entry;
    return ::stat(QFile::encodeName(path).constData(), &entry) == 0 && !S_ISDIR(entry.st_mode);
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
            m_writer = std::make_unique<PartWriter>(text->partEncoding(), &m_writes);
            return true;
        },
        [this](WorkerThread::Answer<bool> made) {
            try {
                made.get();
            } catch (const Failure &failure) {
                finish(Ending::Failed, failure.failure());
                return;
            } catch (const std::bad_alloc &) {
                finish(Ending::Failed, FileFailure{FileFailure::Kind::OutOfMemory, {}, {}, {}});
                return;
            } catch (const std::exception &failure) {
                // Reading the whole text to choose its encoding failed.
                finish(Ending::Failed, FileFailure{FileFailure::Kind::CannotRead, m_naming.source,
                                                FileFailure::Cause::System, QString::fromUtf8(failure.what())});
                return;
            }
            beginPart();
        });
    writeOnceBegun(0);
}

void SplitRun::writeOnceBegun(int index)
{
    ++m_partJobs;
    m_worker.run(
        [this, text = m_text.get(), path = m_naming.path(index + 1), last = m_plan.lastLine(index), number = index + 1] {
            Written written;
            // No writer: choosing the encoding failed, and the gate is closed.
            if (!m_writer) {
                written.begun = m_gate.waitFor(number);
                return written;
            }
            // Nothing is written ahead once a stop is asked for: the part would never begin.
            m_writer->writeNextAt(m_gate, number, !m_stop.stop_requested());
            written.failure = writePart(*m_writer, *text, path, m_firstPending, last);
            written.begun = m_writer->awaitStart();
            if (!written.begun)
                written.failure.reset();
            else if (!written.failure && isOnDisk(path))
                m_firstPending = last + 1;
            return written;
        },
        [this](WorkerThread::Answer<Written> written) {
            --m_partJobs;
            partWritten(written.get());
        });
}

void SplitRun::beginPart()
{
    if (m_stop.stop_requested()) {
        finish(Ending::Stopped);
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

void SplitRun::partWritten(const Written &written)
{
    if (m_outcome) {
        // The job of a part that never began.
        if (m_partJobs == 0 && !m_ended)
            end();
        return;
    }
    if (written.failure) {
        finish(Ending::Failed, *written.failure);
        return;
    }
    if (m_index + 1 == m_parts) {
        finish(Ending::Finished);
        return;
    }
    ++m_index;
    beginPart();
}

void SplitRun::finish(Ending ending, const FileFailure &failure)
{
    m_gate.close();
    m_outcome = Outcome{ending, failure};
    if (m_partJobs == 0)
        end();
}

void SplitRun::end()
{
    m_ended = true;
    // No thread of the run's reads the text any more.
    m_text.reset();
    switch (m_outcome->ending) {
    case Ending::Finished:
        emit finished();
        break;
    case Ending::Stopped:
        emit stopped();
        break;
    case Ending::Failed:
        emit failed(m_outcome->failure);
        break;
    }
}

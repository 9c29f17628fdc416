/*
 * Writes a text's lines into part files one after another, as a chain of jobs on a worker thread.
 * start() has the encoding chosen there, the answer makes the writer and leads to beginPart(), and
 * each result comes back through partWritten(), which begins the next part. The jobs share one
 * writer and one text, so they must never overlap. Each way out goes through end(), which gives
 * the text up. The settings must have passed refusal() first, since the percentage divides by the
 * number of parts.
 */
#include "core/splitrun.h"

#include "core/overwritecheck.h"
#include "core/splitsettings.h"
#include "core/splittext.h"

#include <QFileInfo>

#include <climits>
#include <cmath>
#include <new>

namespace {

// Runs on the worker thread: what went wrong, or nothing.
std::optional<FileFailure> writePart(PartWriter &writer, const SplitText &text, const QString &path, qint64 first,
                                     qint64 last)
{
    // Exceptions become values here, so partWritten() has one result to look at. The general
    // handler stays last, because std::bad_alloc is a std::exception too and would lose its own
    // cause.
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

int SplitRun::partCountOf(double boxValue)
{
    // Written as a negation so that NaN, which fails every comparison, gives 0 as well.
    if (!(boxValue >= 0.5))
        return 0;
    // Tested before the conversion, since a value beyond int would not survive the cast. Below it
    // halves round up: 0.5 gives 1 and 2.5 gives 3.
    if (boxValue >= double(INT_MAX))
        return INT_MAX;
    return int(std::lround(boxValue));
}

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
    const int parts = partCountOf(settings.partCount);
    // Comes before the overwrite check, which is thus asked only about a count of 1 or more.
    if (parts < 1)
        return Refusal::TooFewParts;
    if (wouldOverwriteSource(PartNaming{settings.folder, settings.scheme, settings.sourcePath}, parts))
        return Refusal::OverwritesSource;
    return std::nullopt;
}

SplitRun::SplitRun(const SplitSettings &settings, std::unique_ptr<const SplitText> text, QObject *parent)
    : QObject(parent)
    , m_text(std::move(text))
    , m_naming{settings.folder, settings.scheme, settings.sourcePath}
    , m_parts(partCountOf(settings.partCount))
{
}

SplitRun::~SplitRun() = default;

void SplitRun::start()
{
    m_plan = PartPlan(m_text->lineCount(), m_parts);
    // Decided once for every part: a character the code page lacks anywhere makes the
    // whole run UTF-8. Part 1 begins from the event loop, so a STOP clicked at once is seen
    // before it.
    m_worker.run([text = m_text.get()] { return text->partEncoding(); },
                 [this](WorkerThread::Answer<PartFile::Encoding> encoding) {
                     try {
                         // get() throws again here what the job threw on the worker, so the
                         // handlers below cover both choosing the encoding and making the writer.
                         m_writer = std::make_unique<PartWriter>(encoding.get());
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
}

void SplitRun::beginPart()
{
    if (m_stopRequested) {
        end(Ending::Stopped);
        return;
    }
    const int number = m_index + 1;
    // Multiplied in 64 bits: in int, number * 100 would overflow beyond 21,474,836 parts. With 3
    // parts the signal carries 33, 66 and 100.
    emit partStarted(number, int(qint64(number) * 100 / m_parts));

    // The job gets plain pointers to the writer and the text, so both must outlive it; path and
    // line numbers are copied, so m_index may move on.
    m_worker.run([writer = m_writer.get(), text = m_text.get(), path = m_naming.path(number), first = m_firstPending,
                  last = m_plan.lastLine(m_index)] { return writePart(*writer, *text, path, first, last); },
                 [this](WorkerThread::Answer<std::optional<FileFailure>> failure) { partWritten(failure.get()); });
}

void SplitRun::partWritten(const std::optional<FileFailure> &failure)
{
    if (failure) {
        end(Ending::Failed, *failure);
        return;
    }
    // A part that vanished meanwhile is written again at the head of the next one.
    if (const QFileInfo written(m_naming.path(m_index + 1)); written.exists() && !written.isDir())
        m_firstPending = m_plan.lastLine(m_index) + 1;
    if (m_index + 1 == m_parts) {
        end(Ending::Finished);
        return;
    }
    ++m_index;
    beginPart();
}

// The text is released before the signal goes out, so a receiver must not count on the run still
// holding it.
void SplitRun::end(Ending ending, const FileFailure &failure)
{
    // Called between two parts: no thread of the run's reads the text any more.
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

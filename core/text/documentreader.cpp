#include "core/text/documentreader.h"

#include "core/shared/failure.h"
#include "core/shared/workerthread.h"
#include "core/text/lineindex.h"
#include "core/text/memorybudget.h"
#include "core/text/sourcebytes.h"

#include <QScopeGuard>

#include <atomic>
#include <cstring>
#include <exception>
#include <future>
#include <new>

// What the reading thread finds, told to the document's thread as it goes.
struct DocumentReading
{
    JobProgress bytes;
    std::atomic<bool> illFormedUtf8 = false; // a file without a mark that is not all UTF-8
    std::atomic<bool> fitsCodePage = true;   // a marked file whose characters are all the code page's
};

namespace {

// The file is read in steps of this size, a whole number of the index's blocks.
constexpr qsizetype ReadBytes = qsizetype(16) * LineIndex::BlockBytes;
// Enough of a file without a mark to tell UTF-8 from the code page before anything is shown.
constexpr qsizetype HeadBytes = qsizetype(64) << 10;
// How often the window hears how far the reading has come.
constexpr int ProgressMilliseconds = 50;

// What is checked of the characters as they are read: that an unmarked file is UTF-8 (else it
// is the code page's), or that a marked one needs nothing beyond the code page.
enum class Check { WellFormedUtf8, FitsCodePage, Nothing };

bool isRightAsRead(Check check, TextEncoding encoding, QByteArrayView bytes)
{
    return check == Check::WellFormedUtf8 ? TextEncodings::isWellFormedUtf8(bytes)
                                          : TextEncodings::fitsCodePage(encoding, bytes);
}

// Reads the whole file once, indexing its breaks and checking its characters; returns why it
// could not, or nothing. The characters of what was read are checked on the second thread
// while the next bytes are read and their breaks counted.
std::optional<FileFailure> readWhole(SourceBytes &source, LineIndex &index, TextEncoding encoding, Check check,
                                     DocumentReading &reading, WorkerThread &checker, const std::stop_token &stop)
{
    std::future<bool> checking;
    // Whatever ends the reading, the check in hand is over before the bytes it looks at go.
    const auto waitForCheck = qScopeGuard([&] {
        if (checking.valid())
            checking.wait();
    });
    const auto takeCheck = [&] {
        if (checking.valid() && !checking.get()) {
            if (check == Check::WellFormedUtf8)
                reading.illFormedUtf8.store(true, std::memory_order_release);
            else
                reading.fitsCodePage.store(false, std::memory_order_release);
            check = Check::Nothing;
        }
    };
    try {
        const int unit = TextEncodings::unitBytes(encoding);
        qint64 checked = 0; // the bytes before are checked, or being checked
        while (source.readSoFar() < source.size()) {
            if (stop.stop_requested())
                return {};
            const qint64 at = source.readSoFar();
            const QByteArrayView bytes = source.readNext(ReadBytes);
            const qint64 end = at + bytes.size();
            for (qint64 block = at; block < end; block += LineIndex::BlockBytes) {
                const qint64 blockEnd = std::min(end, block + LineIndex::BlockBytes);
                std::optional<unsigned> next;
                if (blockEnd + unit <= source.size()) {
                    char after[2];
                    if (blockEnd < end)
                        std::memcpy(after, bytes.data() + (blockEnd - at), size_t(unit));
                    else
                        source.read(blockEnd, unit, after);
                    next = TextEncodings::unitAt(encoding, after);
                }
                index.addBlock(bytes.sliced(block - at, blockEnd - block), next);
            }
            // The bytes read before these are read over next: their check must be over. The
            // checker looks at these while the next are read and counted.
            takeCheck();
            if (check != Check::Nothing) {
                // Whole characters only: the last, which may go on in the next bytes, waits for
                // them.
                const QByteArrayView unchecked(bytes.data() - (at - checked), end - checked);
                const qint64 cut = end == source.size()
                    ? end
                    : checked + TextEncodings::characterStart(encoding, unchecked, unchecked.size() - unit);
                checking = checker.submit([check, encoding, whole = unchecked.first(cut - checked)] {
                    return isRightAsRead(check, encoding, whole);
                });
                checked = cut;
            }
            reading.bytes.setDone(end);
        }
        takeCheck();
        return {};
    } catch (const Failure &failure) {
        return failure.failure();
    } catch (const std::bad_alloc &) {
        return FileFailure{FileFailure::Kind::CannotRead, source.path(), FileFailure::Cause::OutOfMemory, {}};
    } catch (const std::exception &failure) {
        return FileFailure{FileFailure::Kind::CannotRead, source.path(), FileFailure::Cause::System,
                           QString::fromUtf8(failure.what())};
    }
}

// An unmarked file is UTF-8 when its head is; the reading may find otherwise further on.
TextEncoding unmarkedEncodingOf(const SourceBytes &source)
{
    const qsizetype length = qsizetype(std::min<qint64>(HeadBytes, source.size()));
    QByteArray head(length, Qt::Uninitialized);
    source.read(0, length, head.data());
    // A character cut at the head's end is no fault of the file's.
    const qsizetype whole = length == source.size() ? length : TextEncodings::characterStart(TextEncoding::Utf8, head, length - 1);
    return TextEncodings::isWellFormedUtf8(QByteArrayView(head).first(whole)) ? TextEncoding::Utf8
                                                                               : TextEncoding::Windows1252;
}

} // namespace

DocumentReader::DocumentReader(std::shared_ptr<SourceBytes> source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_reading(std::make_shared<DocumentReading>())
{
    if (MemoryBudget::fitsInMemory(MemoryBudget::neededToHold(m_source->size()))) {
        try {
            m_source->prepareHolding();
        } catch (const std::bad_alloc &) {
            // Read from the file as needed instead.
        }
    }
    m_marked = m_source->isMarked();
    m_encoding = m_marked ? m_source->markedEncoding() : unmarkedEncodingOf(*m_source);
    m_index = std::make_shared<LineIndex>(m_source->size(), m_encoding);
    m_reading->bytes.setTotal(m_source->size());
}

DocumentReader::~DocumentReader()
{
    m_stop.request_stop();
}

void DocumentReader::start()
{
    Check check = Check::Nothing;
    if (!m_marked && m_encoding == TextEncoding::Utf8)
        check = Check::WellFormedUtf8;
    else if (m_marked)
        check = Check::FitsCodePage;

    m_progress.setInterval(ProgressMilliseconds);
    connect(&m_progress, &QTimer::timeout, this, &DocumentReader::takeProgress);
    m_progress.start();
    m_checker = std::make_unique<WorkerThread>();
    m_reader = std::make_unique<WorkerThread>();
    m_reader->run(
        [source = m_source, index = m_index, encoding = m_encoding, check, reading = m_reading,
         &checker = *m_checker, stop = m_stop.get_token()] {
            return readWhole(*source, *index, encoding, check, *reading, checker, stop);
        },
        [this](WorkerThread::Answer<std::optional<FileFailure>> failure) { finish(failure.get()); });
}

void DocumentReader::takeProgress()
{
    if (!m_marked && m_encoding == TextEncoding::Utf8 && m_reading->illFormedUtf8.load(std::memory_order_acquire)) {
        m_encoding = TextEncoding::Windows1252;
        emit encodingChanged();
    }
    emit progressed();
}

void DocumentReader::finish(const std::optional<FileFailure> &failure)
{
    m_progress.stop();
    // Its answer is being delivered: the thread goes once that is over.
    m_reader.release()->deleteLater();
    m_checker.reset();
    if (!failure) {
        takeProgress();
        hold();
    }
    // Told last: the listener may let this object go.
    emit finished(failure);
}

// Once the lines are counted, and the text may be split and edited: the copy that makes it its
// own costs a third of a second a gigabyte (see SourceBytes::holdAll), on a thread below the
// window's. A file that changes meanwhile stays the text's source, and is found out as any is.
void DocumentReader::hold()
{
    if (!m_source->isToBeHeld() || m_source->isHeld())
        return;
    try {
        m_holder = std::make_unique<WorkerThread>();
    } catch (const std::exception &) {
        // No thread to copy with: read from the file as needed.
        return;
    }
    m_holder->run([source = m_source, stop = m_stop.get_token()] {
        source->holdAll(stop);
        return true;
    }, [](WorkerThread::Answer<bool> copied) {
        try {
            copied.get();
        } catch (const std::exception &) {
            // Changed, cut short or out of room: the bytes stay read from the file.
        }
    });
}

JobProgress::Reading DocumentReader::progress() const
{
    return m_reading->bytes.read();
}

TextOrigin DocumentReader::origin() const
{
    TextOrigin origin;
    origin.mark = m_marked ? TextOrigin::Mark::Marked : TextOrigin::Mark::Unmarked;
    origin.readAs = m_encoding;
    origin.fitsCodePage = m_marked ? m_reading->fitsCodePage.load(std::memory_order_acquire)
                                   : m_encoding == TextEncoding::Windows1252;
    return origin;
}

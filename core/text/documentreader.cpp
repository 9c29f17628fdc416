#include "core/text/documentreader.h"

#include "core/shared/failure.h"
#include "core/shared/workerthread.h"
#include "core/text/lineindex.h"
#include "core/text/memorybudget.h"
#include "core/text/sourcebytes.h"

#include <QScopeGuard>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <future>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// What the reading thread finds, told to the document's thread as it goes.
struct DocumentReading
{
    JobProgress bytes;
    std::atomic<bool> illFormedUtf8 = false; // a file without a mark that is not all UTF-8
    std::atomic<bool> unfitForCodePage = false; // a marked file with a character the code page lacks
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

// Bytes read past either end of a step: enough for a character and a CR LF across its edges.
constexpr qsizetype Margin = 8;

// Where the characters checked by the steps either side of a step's edge meet: the start of
// the character that holds the edge's byte, found in the same bytes around the edge by both.
qint64 checkedFrom(TextEncoding encoding, QByteArrayView around, qint64 edge, qint64 aroundStart)
{
    const qsizetype at = qsizetype(edge - aroundStart);
    const qsizetype from = std::max<qsizetype>(0, at - Margin);
    const QByteArrayView window = around.sliced(from, std::min<qsizetype>(around.size() - from, 2 * Margin));
    return aroundStart + from + TextEncodings::characterStart(encoding, window, at - from);
}

// The steps' counts go into the index in the file's order, from whichever thread counted each.
struct StepOrder
{
    std::mutex mutex;
    // Woken by a stop too: a thread that stops never hands its step in.
    std::condition_variable_any turned;
    qint64 next = 0; // the step whose counts go in next
    bool abandoned = false;
};

// Reads, counts and checks every `stride`-th step of the file from `first` on. Throws Failure.
void countSteps(SourceBytes &source, LineIndex &index, TextEncoding encoding, Check check, DocumentReading &reading,
                StepOrder &order, qint64 first, qint64 stride, const std::stop_token &stop)
{
    const int unit = TextEncodings::unitBytes(encoding);
    const qint64 size = source.size();
    const qint64 steps = (size + ReadBytes - 1) / ReadBytes;
    std::unique_ptr<char[]> buffer(new char[size_t(ReadBytes + 2 * Margin)]);
    qint64 counts[ReadBytes / LineIndex::BlockBytes];
    for (qint64 step = first; step < steps; step += stride) {
        if (stop.stop_requested())
            return;
        const qint64 start = step * ReadBytes, end = std::min(size, start + ReadBytes);
        const qint64 readFrom = std::max<qint64>(0, start - Margin), readTo = std::min(size, end + Margin);
        source.read(readFrom, qsizetype(readTo - readFrom), buffer.get());
        const QByteArrayView around(buffer.get(), qsizetype(readTo - readFrom));
        const QByteArrayView bytes = around.sliced(qsizetype(start - readFrom), qsizetype(end - start));
        qsizetype blocks = 0;
        for (qint64 block = start; block < end; block += LineIndex::BlockBytes) {
            const qint64 blockEnd = std::min(end, block + LineIndex::BlockBytes);
            std::optional<unsigned> next;
            if (blockEnd + unit <= size)
                next = TextEncodings::unitAt(encoding, around.data() + (blockEnd - readFrom));
            counts[blocks++] = LineIndex::breaksIn(encoding, bytes.sliced(qsizetype(block - start), qsizetype(blockEnd - block)), next);
        }
        // Once one step is found wrong, the whole text is: the rest need no look.
        std::atomic<bool> &wrong = check == Check::WellFormedUtf8 ? reading.illFormedUtf8 : reading.unfitForCodePage;
        if (check != Check::Nothing && !wrong.load(std::memory_order_relaxed)) {
            const qint64 from = start == 0 ? 0 : checkedFrom(encoding, around, start, readFrom);
            const qint64 to = end == size ? size : checkedFrom(encoding, around, end, readFrom);
            if (!isRightAsRead(check, encoding, around.sliced(qsizetype(from - readFrom), qsizetype(to - from))))
                wrong.store(true, std::memory_order_release);
        }
        std::unique_lock lock(order.mutex);
        if (!order.turned.wait(lock, stop, [&] { return order.next == step || order.abandoned; }) || order.abandoned)
            return;
        for (qsizetype block = 0; block < blocks; ++block)
            index.addCounted(counts[block]);
        reading.bytes.setDone(end);
        ++order.next;
        order.turned.notify_all();
    }
}

// Reads the whole file once, indexing its breaks and checking its characters; returns why it
// could not, or nothing. This thread and the helpers share it, each reading every n-th step
// into a buffer of its own, counting its breaks and checking its characters: reading the page
// cache, counting and checking cost about as much as each other, and a thread that did one of
// them while the other waited left START waiting too.
std::optional<FileFailure> readWhole(SourceBytes &source, LineIndex &index, TextEncoding encoding, Check check,
                                     DocumentReading &reading, const std::vector<WorkerThread *> &helpers,
                                     const std::stop_token &stop)
{
    StepOrder order;
    const auto abandon = [&order] {
        const std::lock_guard lock(order.mutex);
        order.abandoned = true;
        order.turned.notify_all();
    };
    const qint64 stride = qint64(helpers.size()) + 1;
    std::vector<std::future<void>> helping;
    // Whatever ends the reading, no helper is left counting once it is over.
    const auto waitForHelpers = qScopeGuard([&helping] {
        for (std::future<void> &helper : helping) {
            if (helper.valid())
                helper.wait();
        }
    });
    try {
        for (qint64 first = 1; first < stride; ++first) {
            helping.push_back(helpers[size_t(first - 1)]->submit([&, first, stop] {
                try {
                    countSteps(source, index, encoding, check, reading, order, first, stride, stop);
                } catch (...) {
                    abandon();
                    throw;
                }
            }));
        }
        try {
            countSteps(source, index, encoding, check, reading, order, 0, stride, stop);
        } catch (...) {
            abandon();
            throw;
        }
        for (std::future<void> &helper : helping)
            helper.get();
        return {};
    } catch (const Failure &failure) {
        abandon();
        return failure.failure();
    } catch (const std::bad_alloc &) {
        abandon();
        return FileFailure{FileFailure::Kind::CannotRead, source.path(), FileFailure::Cause::OutOfMemory, {}};
    } catch (const std::exception &failure) {
        abandon();
        return FileFailure{FileFailure::Kind::CannotRead, source.path(), FileFailure::Cause::System,
                           QString::fromUtf8(failure.what())};
    }
}

// A thread for each more the counting takes: a third where the characters are checked (as
// much work again as the counting), where the processor has the cores.
int countingHelpers(bool checked)
{
    return checked && std::thread::hardware_concurrency() > 2 ? 2 : 1;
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

DocumentReader::DocumentReader(std::shared_ptr<SourceBytes> source, bool mayHold, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_reading(std::make_shared<DocumentReading>())
{
    if (mayHold && MemoryBudget::fitsInMemory(MemoryBudget::neededToHold(m_source->size()))) {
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
    std::vector<WorkerThread *> helpers;
    for (int helper = countingHelpers(check != Check::Nothing); helper > 0; --helper)
        helpers.push_back(m_counters.emplace_back(std::make_unique<WorkerThread>()).get());
    m_reader = std::make_unique<WorkerThread>();
    m_reader->run(
        [source = m_source, index = m_index, encoding = m_encoding, check, reading = m_reading, helpers,
         stop = m_stop.get_token()] { return readWhole(*source, *index, encoding, check, *reading, helpers, stop); },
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
    m_counters.clear();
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
    origin.fitsCodePage = m_marked ? !m_reading->unfitForCodePage.load(std::memory_order_acquire)
                                   : m_encoding == TextEncoding::Windows1252;
    return origin;
}

#include "core/document.h"

#include "core/documentsnapshot.h"
#include "core/documenttext.h"
#include "core/edithistory.h"
#include "core/failure.h"
#include "core/lineindex.h"
#include "core/memorybudget.h"
#include "core/sourcebytes.h"
#include "core/workerthread.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <future>
#include <new>
#include <optional>
#include <stop_token>

namespace {

// The file is read in steps of this size, a whole number of the index's blocks.
constexpr qsizetype ReadBytes = qsizetype(16) * LineIndex::BlockBytes;
// Enough of a file without a mark to tell UTF-8 from the code page before anything is shown.
constexpr qsizetype HeadBytes = qsizetype(64) << 10;
// How often the window hears how far the reading has come.
constexpr int ProgressMilliseconds = 50;

// What the reading thread finds, told to the document's thread as it goes.
struct Reading
{
    JobProgress bytes;
    std::atomic<bool> illFormedUtf8 = false; // a file without a mark that is not all UTF-8
    std::atomic<bool> fitsCodePage = true;   // a marked file whose characters are all the code page's
};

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
std::optional<FileFailure> readWhole(SourceBytes &source, LineIndex &index, TextEncoding encoding, Check check, Reading &reading,
                  WorkerThread &checker, const std::stop_token &stop)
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
            // The bytes read before these are read over next: their check must be over. Held
            // bytes stay where they are: while a check is in hand they wait, and the next goes
            // over all that was read meanwhile, so neither thread waits for the other but at the
            // end.
            const bool checkerBusy = source.isHeld() && end < source.size() && checking.valid()
                && checking.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
            if (!checkerBusy) {
                takeCheck();
                if (check != Check::Nothing) {
                    // Whole characters only: the last, which may go on in the next bytes, waits
                    // for them.
                    const QByteArrayView unchecked(bytes.data() - (at - checked), end - checked);
                    const qint64 cut = end == source.size()
                        ? end
                        : checked + TextEncodings::characterStart(encoding, unchecked, unchecked.size() - unit);
                    checking = checker.submit([check, encoding, whole = unchecked.first(cut - checked)] {
                        return isRightAsRead(check, encoding, whole);
                    });
                    checked = cut;
                }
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

// Typed or pasted text as the document keeps it: UTF-8 with every line break CR LF.
QByteArray keptForm(QStringView text)
{
    QString normalised;
    normalised.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator) {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            normalised += QStringLiteral("\r\n");
        } else {
            normalised += c;
        }
    }
    return normalised.toUtf8();
}

} // namespace

struct DocumentStore
{
    DocumentText text;
    std::shared_ptr<SourceBytes> source;
    std::shared_ptr<LineIndex> index;
    TextEncoding encoding = TextEncoding::Utf8;
    bool marked = false;
    bool complete = true;
    std::optional<FileFailure> failure;
    EditHistory history;

    std::shared_ptr<Reading> reading;
    std::stop_source stop;
    QTimer progress;
    // Last: the reader's job uses the rest, the checker among them.
    std::unique_ptr<WorkerThread> checker;
    std::unique_ptr<WorkerThread> reader;
};

Document::Document(QObject *parent)
    : QObject(parent)
    , m_store(std::make_unique<DocumentStore>())
{
}

std::shared_ptr<SourceBytes> Document::open(const QString &path)
{
    return std::make_shared<SourceBytes>(path);
}

Document::Document(const QString &path, QObject *parent)
    : Document(open(path), parent)
{
}

Document::Document(std::shared_ptr<SourceBytes> file, QObject *parent)
    : QObject(parent)
    , m_store(std::make_unique<DocumentStore>())
{
    DocumentStore &store = *m_store;
    store.source = std::move(file);
    SourceBytes &source = *store.source;
    if (MemoryBudget::fitsInMemory(MemoryBudget::neededToHold(source.size()))) {
        try {
            source.hold();
        } catch (const std::bad_alloc &) {
            // Read from the file as needed instead.
        }
    }
    store.marked = source.isMarked();
    store.encoding = store.marked ? source.markedEncoding() : unmarkedEncodingOf(source);
    store.index = std::make_shared<LineIndex>(source.size(), store.encoding);
    store.text = DocumentText(store.source, store.index, store.encoding);
    store.reading = std::make_shared<Reading>();
    store.reading->bytes.setTotal(source.size());
    store.complete = false;
    Check check = Check::Nothing;
    if (!store.marked && store.encoding == TextEncoding::Utf8)
        check = Check::WellFormedUtf8;
    else if (store.marked)
        check = Check::FitsCodePage;

    store.progress.setInterval(ProgressMilliseconds);
    connect(&store.progress, &QTimer::timeout, this, [this] { takeProgress(); });
    store.progress.start();
    store.checker = std::make_unique<WorkerThread>();
    store.reader = std::make_unique<WorkerThread>();
    store.reader->run(
        [source = store.source, index = store.index, encoding = store.encoding, check, reading = store.reading,
         &checker = *store.checker, stop = store.stop.get_token()] {
            return readWhole(*source, *index, encoding, check, *reading, checker, stop);
        },
        [this](WorkerThread::Answer<std::optional<FileFailure>> failure) { finishReading(failure.get()); });
}

Document::~Document()
{
    m_store->stop.request_stop();
}

void Document::takeProgress()
{
    DocumentStore &store = *m_store;
    if (!store.marked && store.encoding == TextEncoding::Utf8
        && store.reading->illFormedUtf8.load(std::memory_order_acquire)) {
        store.encoding = TextEncoding::Windows1252;
        store.text.setSourceEncoding(store.encoding);
        emit encodingChanged();
    }
    if (!store.complete)
        store.text = DocumentText(store.source, store.index, store.encoding);
    emit progressed();
}

void Document::finishReading(const std::optional<FileFailure> &failure)
{
    DocumentStore &store = *m_store;
    store.progress.stop();
    store.reader.release()->deleteLater();
    store.checker.reset();
    if (failure) {
        fail(*failure);
        return;
    }
    takeProgress();
    store.complete = true;
    emit completed();
}

bool Document::isComplete() const
{
    return m_store->complete;
}

bool Document::isEditable() const
{
    return m_store->complete && !m_store->failure;
}

JobProgress::Reading Document::loadProgress() const
{
    const DocumentStore &store = *m_store;
    if (store.complete || !store.source)
        return {store.text.size(), store.text.size()};
    return store.reading->bytes.read();
}

TextEncoding Document::encoding() const
{
    return m_store->encoding;
}

bool Document::isHeld() const
{
    return !m_store->source || m_store->source->isHeld();
}

qint64 Document::size() const
{
    return m_store->text.size();
}

qint64 Document::breakCount() const
{
    const DocumentStore &store = *m_store;
    return store.complete ? store.text.breaks() : store.index->breaksBefore(store.index->blocks());
}

qint64 Document::lineCount() const
{
    const DocumentStore &store = *m_store;
    if (store.complete)
        return whileReading([&] { return store.text.lineCount(); }, [&] { return store.text.breaks(); });
    // The last line, unless the text ends with a break, once the end is counted.
    const qint64 breaks = breakCount();
    if (!store.index->isComplete())
        return breaks;
    // What cannot be read is taken for text without a break (see row()).
    const bool lastRowEmpty =
        whileReading([&] { return store.text.isLastRowEmpty(); }, [&] { return store.text.size() == 0; });
    return DocumentText::linesOf(breaks, lastRowEmpty);
}

// What cannot be read answers as text with no break in it (see the class's comment): every
// answer keeps its promise, so that a view in the middle of painting goes on.
Document::Row Document::row(qint64 number) const
{
    return whileReading([&] {
        const DocumentText::Row found = m_store->text.row(number);
        return Row{number, found.start, found.end, found.next};
    }, [&] { return Row{std::clamp<qint64>(number, 0, breakCount()), 0, 0, 0}; });
}

Document::Row Document::rowAt(qint64 position) const
{
    return row(whileReading([&] { return m_store->text.breaksBefore(characterStart(position)); },
                            [] { return qint64(0); }));
}

qint64 Document::rowStartBefore(qint64 position, qint64 limit) const
{
    return whileReading([&] { return m_store->text.rowStartBefore(position, limit); },
                        [&] { return position <= limit ? qint64(0) : qint64(-1); });
}

qint64 Document::rowEndAfter(qint64 position, qint64 limit) const
{
    return whileReading([&] { return m_store->text.rowEndAfter(position, limit); },
                        [&] { return size() - position <= limit ? size() : qint64(-1); });
}

qint64 Document::characterStart(qint64 position) const
{
    return whileReading([&] { return m_store->text.characterStart(position); },
                        [&] { return std::clamp<qint64>(position, 0, size()); });
}

QString Document::text(qint64 from, qint64 to, QList<qint64> *offsets) const
{
    const qsizetype given = offsets ? offsets->size() : 0;
    return whileReading([&] { return m_store->text.text(from, to, offsets); }, [&] {
        if (offsets) {
            offsets->resize(given);
            if (from < to)
                offsets->append(from);
            offsets->append(to);
        }
        return from < to ? QString(QChar::ReplacementCharacter) : QString();
    });
}

// A text read from its file may find the file cut short, changed or gone: the document fails,
// once, and the read answers as `otherwise` does.
template <class Read, class Otherwise>
auto Document::whileReading(Read read, Otherwise otherwise) const -> decltype(read())
{
    try {
        return read();
    } catch (const Failure &failure) {
        // Told from the event loop: the reader may be a view in the middle of painting.
        // A read that fails on a file that looks as it was is a failure of its own.
        auto *self = const_cast<Document *>(this);
        QMetaObject::invokeMethod(self, [self, failed = failure.failure()] {
            // Told of the change, its owner may let the document go.
            const QPointer<Document> alive(self);
            self->checkSource();
            if (alive)
                self->fail(failed);
        }, Qt::QueuedConnection);
        return otherwise();
    }
}

qint64 Document::replace(qint64 from, qint64 to, QStringView text, Edit edit)
{
    DocumentStore &store = *m_store;
    Q_ASSERT(isEditable());
    from = characterStart(std::clamp<qint64>(from, 0, size()));
    to = characterStart(std::clamp<qint64>(to, 0, size()));
    if (from > to)
        std::swap(from, to);
    const DocumentText::Replaced replaced = store.text.replace(from, to, keptForm(text));
    if (replaced.removed == 0 && replaced.added == 0)
        return from;
    store.history.add(edit, replaced, store.text);
    emit changed(replaced.position, replaced.removed, replaced.added);
    return replaced.position + replaced.added;
}

void Document::editAsOneStep(const std::function<void()> &edits)
{
    m_store->history.editAsOneStep(edits);
}

bool Document::isModified() const
{
    return m_store->history.isModified();
}

void Document::markUnmodified()
{
    m_store->history.markUnmodified();
}

bool Document::isUndoAvailable() const
{
    return m_store->history.isUndoAvailable() && isEditable();
}

bool Document::isRedoAvailable() const
{
    return m_store->history.isRedoAvailable() && isEditable();
}

Document::Change Document::undo()
{
    if (!isUndoAvailable())
        return {};
    const Change change = m_store->history.undo(m_store->text);
    emit changed(change.position, change.removed, change.added);
    return change;
}

Document::Change Document::redo()
{
    if (!isRedoAvailable())
        return {};
    const Change change = m_store->history.redo(m_store->text);
    emit changed(change.position, change.removed, change.added);
    return change;
}

const DocumentText &Document::contents() const
{
    return m_store->text;
}

std::unique_ptr<SplitText> Document::snapshot() const
{
    const DocumentStore &store = *m_store;
    Q_ASSERT(isEditable());
    DocumentSnapshot::Origin origin;
    origin.partsAsRead = store.source && !store.marked;
    origin.sourceFitsCodePage = !store.marked || store.reading->fitsCodePage.load(std::memory_order_acquire);
    return std::make_unique<DocumentSnapshot>(store.text, origin);
}

void Document::checkSource()
{
    const DocumentStore &store = *m_store;
    if (!store.failure && store.source && store.source->hasChanged())
        fail(FileFailure{FileFailure::Kind::ChangedOnDisk, store.source->path(), {}, {}});
}

const std::optional<FileFailure> &Document::failure() const
{
    return m_store->failure;
}

void Document::fail(const FileFailure &failure)
{
    if (m_store->failure)
        return;
    m_store->failure = failure;
    emit failed(failure);
}

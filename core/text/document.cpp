/*
 * Keeps one text that a reader fills from its file and the user then edits. While reading goes on,
 * the reader's signals rebuild the text over the growing index; once complete, edits, undo and
 * redo change that text through the history and are announced by changed(). Reads that can meet a
 * missing or altered file go through whileReading(), which gives a substitute answer at once and
 * reports the failure later from the event loop. A failure is kept for good and bars further
 * editing, undo and redo.
 */
#include "core/text/document.h"

#include "core/shared/failure.h"
#include "core/text/documentreader.h"
#include "core/text/documenttext.h"
#include "core/text/edithistory.h"
#include "core/text/lineindex.h"
#include "core/text/sourcebytes.h"

#include <QPointer>

#include <optional>

namespace {

// Typed or pasted text as the document keeps it: UTF-8 with every line break CR LF.
QByteArray keptForm(QStringView text)
{
    QString normalised;
    normalised.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator) {
            // CR LF is taken as one break, so the LF is skipped; LF CR stays two. "a\r\n\nb" thus
            // comes out with two CR LF between the letters.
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

// The state behind a document. The reader is declared last and so destroyed first, while the text
// and the source are still there. Without a file there is no reader and no source, and complete
// starts out true, so typed text can be edited at once.
struct DocumentStore
{
    DocumentText text;
    std::shared_ptr<SourceBytes> source;
    bool complete = true;
    std::optional<FileFailure> failure;
    EditHistory history;
    // While the file is read, and after: what the reading found.
    std::unique_ptr<DocumentReader> reader;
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
    : Document(std::move(file), Holding::WhereThereIsRoom, parent)
{
}

Document::Document(std::shared_ptr<SourceBytes> file, Holding holding, QObject *parent)
    : QObject(parent)
    , m_store(std::make_unique<DocumentStore>())
{
    DocumentStore &store = *m_store;
    store.source = std::move(file);
    store.reader = std::make_unique<DocumentReader>(store.source, holding == Holding::WhereThereIsRoom);
    DocumentReader &reader = *store.reader;
    // The text is built on the reader's own index, so it can be looked at while lines are still
    // being counted.
    store.text = DocumentText(store.source, reader.index(), reader.encoding());
    store.complete = false;
    connect(&reader, &DocumentReader::encodingChanged, this, [this] {
        m_store->text.setSourceEncoding(m_store->reader->encoding());
        emit encodingChanged();
    });
    connect(&reader, &DocumentReader::progressed, this, &Document::takeProgress);
    connect(&reader, &DocumentReader::finished, this, &Document::finishReading);
    // Started only after the connections are made, so that no signal of the reader's is missed.
    reader.start();
}

Document::~Document() = default;

void Document::takeProgress()
{
    DocumentStore &store = *m_store;
    // Rebuilding the text from the source would drop edits, so it is done only while the text is
    // incomplete and cannot have any.
    if (!store.complete)
        store.text = DocumentText(store.source, store.reader->index(), store.reader->encoding());
    emit progressed();
}

void Document::finishReading(const std::optional<FileFailure> &failure)
{
    // After a failure complete stays false, so the text remains readable as far as it was counted
    // but can never be edited.
    if (failure) {
        fail(*failure);
        return;
    }
    m_store->complete = true;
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
    if (store.complete || !store.reader)
        return {store.text.size(), store.text.size()};
    return store.reader->progress();
}

TextEncoding Document::encoding() const
{
    return m_store->reader ? m_store->reader->encoding() : TextEncoding::Utf8;
}

Document::Keeping Document::keeping() const
{
    const SourceBytes *source = m_store->source.get();
    // Typed text has no source and counts as held, as there is no file it could need.
    if (!source || source->isHeld())
        return Keeping::Held;
    return source->isToBeHeld() ? Keeping::BeingHeld : Keeping::FromFile;
}

qint64 Document::size() const
{
    return m_store->text.size();
}

qint64 Document::breakCount() const
{
    // A complete text counts its own breaks, edits included. Before that the reader's index is
    // asked; there is a reader then, because only the constructor that makes one sets complete to
    // false.
    const DocumentStore &store = *m_store;
    if (store.complete)
        return store.text.breaks();
    const LineIndex &index = *store.reader->index();
    return index.breaksBefore(index.blocks());
}

qint64 Document::lineCount() const
{
    // While the index is growing, the answer is the number of breaks so far, without the row still
    // open. At the end "a\r\nb" has 1 break and 2 lines, "a\r\n" 1 break and 1 line.
    const DocumentStore &store = *m_store;
    if (store.complete)
        return whileReading([&] { return store.text.lineCount(); }, [&] { return store.text.breaks(); });
    // The last line, unless the text ends with a break, once the end is counted.
    const qint64 breaks = breakCount();
    if (!store.reader->index()->isComplete())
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
    // The position is first moved to the start of its character, so a place between CR and LF
    // belongs to the row that break ends. If the read fails, row 0 is asked for.
    return row(whileReading([&] { return m_store->text.breaksBefore(characterStart(position)); },
                            [] { return qint64(0); }));
}

qint64 Document::rowStartBefore(qint64 position, qint64 limit) const
{
    // The substitute treats the text as a single row starting at 0: with a limit of 1000, position
    // 500 gives 0 and position 5000 gives -1.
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
    // The caller's list may already hold entries, and a read that fails halfway may have added
    // more. The list is cut back to this size before the substitute's places go in: for 10 to 50
    // the text is one U+FFFD and the places are 10 and 50, still one per unit and then the end.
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
    // Only Failure is turned into a substitute answer; any other exception passes on to the
    // caller.
    try {
        return read();
    } catch (const Failure &failure) {
        // Told from the event loop: the reader may be a view in the middle of painting.
        // A read that fails on a file that looks as it was is a failure of its own.
        auto *self = const_cast<Document *>(this);
        // Several reads may fail before the event loop runs, and each queues a call, but fail()
        // keeps only the first failure. checkSource() goes first so that a changed file is
        // reported as changed and not as a mere read error. A call still queued when the document
        // is destroyed is dropped.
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
    // Places outside the text are clamped, and one inside a character or a CR LF moves back to its
    // start, so an edit cannot cut either in two. Reversed ends are swapped below.
    from = characterStart(std::clamp<qint64>(from, 0, size()));
    to = characterStart(std::clamp<qint64>(to, 0, size()));
    if (from > to)
        std::swap(from, to);
    const DocumentText::Replaced replaced = store.text.replace(from, to, keptForm(text));
    // Nothing removed and nothing added makes no undo step and sends no signal.
    if (replaced.removed == 0 && replaced.added == 0)
        return from;
    // Recorded before the signal, so that receivers already find the new undo state. Typing "x\n"
    // at place 3 adds 3 bytes, the break being kept as CR LF, and the call returns 6.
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
    // With nothing to undo the change comes back all zero and no signal is sent.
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

TextOrigin Document::origin() const
{
    return m_store->reader ? m_store->reader->origin() : TextOrigin{};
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
    // Stored before the signal, so a receiver already finds the text not editable. The receiver
    // may also delete the document, so nothing here may touch it after the emit.
    m_store->failure = failure;
    emit failed(failure);
}

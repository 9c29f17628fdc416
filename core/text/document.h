#pragma once

#include "core/encodings/textencoding.h"
#include "core/shared/failure.h"
#include "core/shared/jobprogress.h"
#include "core/text/edithistory.h"
#include "core/text/textorigin.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DocumentText;
struct DocumentStore;
class SourceBytes;

// One text of any size: the bytes of its file as they are on disk, in their encoding, held in
// memory when there is room for them and read from the file when not; the user's edits over
// them; an index of its lines; an undo history. Used on the thread that made it; a run reads a
// snapshot of its contents, which does not change whatever happens to the document afterwards.
// It owns the text and answers for it at any moment; its file is read by a DocumentReader and
// its edits are kept by an EditHistory.
//
// A place in the text is a byte offset from 0 to size(), counted in the bytes the text is kept
// in: the file's for what came from it, UTF-8 for what was typed. Places given to the document
// lie between characters and never between the CR and the LF of a line break; characterStart()
// turns any offset into one.
//
// Line breaks are CR LF, a lone CR and a lone LF (so LF CR is two), in any encoding. The text
// has as many breaks plus one "rows" of text between them (the last one empty when the text
// ends with a break); the lines the user counts leave out that empty last one (lineCount()).
//
// A text read from its file may find the file cut short, rewritten or gone while it is shown.
// The document then fails (failed()), and every read keeps its promise all the same, so that a
// view in the middle of painting goes on: bytes that can no longer be read are taken for one
// U+FFFD without a line break, and a row that cannot be found is at place 0.
class Document : public QObject
{
    Q_OBJECT

public:
    // An empty text, as typed into a view with nothing loaded.
    explicit Document(QObject *parent = nullptr);
    // A file opened for a document's text, not read yet. Throws Failure when the file cannot
    // be opened, with the message the user sees. Opening is all that may fail before the text
    // is shown, so a load opens first and gives up the text it replaces only then.
    static std::shared_ptr<SourceBytes> open(const QString &path);
    // The text of a file, opened as open() does. The file is read and its lines indexed on a
    // thread of the document's; until that is over (isComplete()), the text can be looked at
    // but not edited, and the line count grows as the lines are counted. Whether the text is
    // held in memory is decided here, by the room there is now.
    explicit Document(std::shared_ptr<SourceBytes> file, QObject *parent = nullptr);
    // Whether a text read from its file may be copied into memory, where there is room for it:
    // a text looked at and edited gains by it, one read once from start to end does not.
    enum class Holding { WhereThereIsRoom, Never };
    Document(std::shared_ptr<SourceBytes> file, Holding holding, QObject *parent = nullptr);
    explicit Document(const QString &path, QObject *parent = nullptr);
    ~Document() override;

    // Whether the whole text is known: read and indexed, or typed. Only then can it be edited.
    bool isComplete() const;
    // How far reading the file has come, in bytes.
    JobProgress::Reading loadProgress() const;
    // How the file's bytes are read. For a file without a byte-order mark this is Utf8 while
    // every byte read so far is well-formed UTF-8, and Windows1252 from the first that is not
    // on (encodingChanged()).
    TextEncoding encoding() const;
    // Where the file's bytes are read from: the file when needed, or memory. A text there is
    // room to hold is read from its file until it is copied whole, a moment after its lines
    // are counted; held, its file no longer matters.
    enum class Keeping { FromFile, BeingHeld, Held };
    Keeping keeping() const;
    bool isHeld() const { return keeping() == Keeping::Held; }

    qint64 size() const;
    // Breaks in the text; while the text is not complete, those counted so far.
    qint64 breakCount() const;
    // The lines the user counts: a break at the very end opens no line, so "" has 0 lines and
    // "\r\n" has 1.
    qint64 lineCount() const;

    // Where a row of text (from 0 to breakCount()) begins and ends, its break left out. Only for
    // rows already counted.
    struct Row
    {
        qint64 number = 0;
        qint64 start = 0;
        qint64 end = 0;  // before the break
        qint64 next = 0; // after the break; end at the end of the text
    };
    Row row(qint64 number) const;
    Row rowAt(qint64 position) const;

    // Looks no further than `limit` bytes from position: the start of the row holding the
    // position, or -1 when it begins further back; the end of the row (before its break), or -1
    // when it ends further on. Whatever is counted yet: a view can show any place at once.
    qint64 rowStartBefore(qint64 position, qint64 limit) const;
    qint64 rowEndAfter(qint64 position, qint64 limit) const;

    // The start of the character (or line break) that holds the byte at position.
    qint64 characterStart(qint64 position) const;
    // The text of [from, to), both places between characters, decoded, each line break as
    // "\n". Bytes that are no character in their encoding come as U+FFFD. Given offsets, it
    // receives for each UTF-16 unit of the text the place where its character begins, and then
    // `to`.
    QString text(qint64 from, qint64 to, QList<qint64> *offsets = nullptr) const;

    // Edits, each a step of the undo history, as a text box groups them (see EditHistory).
    using Edit = EditHistory::Edit;
    // Replaces [from, to) by the text, whose line breaks (CR, LF, CR LF, U+2029) go in as
    // CR LF. Returns where the new text ends. Only while isEditable().
    qint64 replace(qint64 from, qint64 to, QStringView text, Edit edit = Edit::Other);
    // The edits made by `edits` are one step, however many and wherever they lie, as a text box
    // takes an input method's commit beside a selection with the selection it replaces; no edit
    // after them joins that step.
    void editAsOneStep(const std::function<void()> &edits);
    // Complete, and not failed.
    bool isEditable() const;

    // Whether the text differs by an edit from the file's, or from what it was at the last
    // markUnmodified() (undone edits aside).
    bool isModified() const;
    // The text as it is now counts as unmodified: it has gone into parts, say.
    void markUnmodified();
    bool isUndoAvailable() const;
    bool isRedoAvailable() const;
    // Where the text a step changed lies now.
    using Change = EditHistory::Change;
    Change undo();
    Change redo();

    // The text's contents as they are now: a copy reads the same text on any thread, whatever
    // the document does afterwards (a search, say, or a split run's snapshot).
    const DocumentText &contents() const;
    // What the reading found of the text's file (none for typed text alone); whole once the
    // text is complete.
    TextOrigin origin() const;

    // Looks whether the file a text is read from has changed since it was opened; if it has,
    // the document fails (see failed()). A held text never needs its file again.
    void checkSource();
    // Why the document failed; none while it has not.
    const std::optional<FileFailure> &failure() const;

signals:
    // [position, position + removed) is now [position, position + added); after every edit,
    // undo and redo.
    void changed(qint64 position, qint64 removed, qint64 added);
    // More of the file is read and counted.
    void progressed();
    // The whole text is known, and may be edited.
    void completed();
    // Reading the file failed, or the file changed while its text was read from it: the
    // failure says which. The text may not be edited any more. Told once.
    void failed(const FileFailure &failure);
    // The text reads otherwise from here on (see encoding()): every place stays where it was.
    void encodingChanged();

private:
    void takeProgress();
    void finishReading(const std::optional<FileFailure> &failure);
    void fail(const FileFailure &failure);
    template <class Read, class Otherwise>
    auto whileReading(Read read, Otherwise otherwise) const -> decltype(read());

    std::unique_ptr<DocumentStore> m_store;
};

#pragma once

#include "core/shared/failure.h"
#include "core/shared/jobprogress.h"
#include "core/split/partnames.h"
#include "core/split/splitplan.h"
#include "core/split/splitrun.h"
#include "core/text/document.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class SourceBytes;

// What one loaded text is, whatever face shows it (the window, a test, a command line): its
// document, the file it came from, whether it is being read, the look at that file, the plan
// of its parts and the run that writes them. The face drives it with plain values and hears
// what happened through its signals, in values too; the words are the face's.
class TextSession : public QObject
{
    Q_OBJECT

public:
    // A file opened to be loaded, nothing of it read yet: opening is all that may fail before
    // the text it replaces is given up (see open()).
    class OpenedFile
    {
    public:
        const QString &path() const { return m_path; }

    private:
        friend class TextSession;
        OpenedFile(QString path, std::shared_ptr<SourceBytes> bytes);

        QString m_path;
        std::shared_ptr<SourceBytes> m_bytes;
    };

    // What a run is asked for, as the face holds it.
    struct SplitChoice
    {
        // As chosen: empty for none; a relative one is taken against the text's folder.
        QString folder;
        int partCount = 2;
        NamingScheme naming = NamingScheme::PartIndex;
    };

    // One part as a run of a choice would write it.
    struct PlannedPart
    {
        QString fileName;
        qint64 firstLine = 0; // from 0; where it would begin when it has no lines
        qint64 lineCount = 0;
        qint64 bytes = 0; // its file's size, the mark and the breaks as written
    };

    // Why START does nothing: SplitRun's refusals, and then the text's file having changed
    // (see document().failure()).
    using Refusal = SplitRun::Refusal;
    enum class Ending { Finished, Stopped, Failed };

    explicit TextSession(QObject *parent = nullptr);
    ~TextSession() override;

    // Never null: an empty text with no file while none is loaded. Replaced by each load and
    // close (textReplaced()).
    Document &document() const { return *m_document; }
    // The loaded file's path; empty while none is (typed text has none).
    const QString &path() const { return m_path; }
    // The folder of path(), against which a relative output folder is taken: "/" kept for the
    // root, no trailing "/" for any other; empty with no file.
    QString folder() const;
    bool isLoading() const;
    bool isRunning() const { return m_run != nullptr; }
    // Changes made since the text was loaded or last went whole into a run's parts.
    bool hasChangesInNoPart() const;

    // Opens the file for load(); throws Failure, changing nothing.
    static OpenedFile open(const QString &path);
    // Gives up the text for the file's: the old one goes first, so that the room it took
    // counts for the new one, which is then read on a thread of its own (loadFinished() or
    // loadFailed()). Not while a run goes. `holding`: whether the text may be copied into
    // memory where there is room (see Document::Holding).
    void load(OpenedFile file, Document::Holding holding = Document::Holding::WhereThereIsRoom);
    // Whether close() has anything to do: a file's text, with lines or still being read (typed
    // text with no file stays, as does a file's empty text).
    bool hasTextToClose() const;
    // Back to no text and no file. Not while a run goes.
    void close();
    // How far the reading has come; whole once it is over.
    JobProgress::Reading loadProgress() const;
    // Looks whether the file the text is read from has changed; textFailed() if it has.
    void checkFile();

    // The folder the parts of this choice go to.
    QString outputFolder(const SplitChoice &choice) const;
    // Where a run of this choice would begin each part, and what it would call it: none
    // while the text is read, has no file or cannot be split, or has fewer lines than parts.
    std::optional<SplitPlan> plan(const SplitChoice &choice) const;
    std::optional<Refusal> refusal(const SplitChoice &choice) const;
    // Every part a run of this choice would write, its bytes made as the run makes them and
    // counted: the whole text is read on the calling thread, which waits meanwhile. Nothing
    // when refused; throws Failure when the file turns out to have changed.
    std::optional<QList<PlannedPart>> plannedParts(const SplitChoice &choice) const;
    // Starts a run of the text as it is now, unless refused. Not while a run goes.
    std::optional<Refusal> start(const SplitChoice &choice);
    // The part in hand is finished first.
    void stop();
    // Parts begun of the run's parts; after a run, of the last one's.
    JobProgress::Reading runProgress() const;

signals:
    // document() is another text now: a face shows it.
    void textReplaced();
    // The text is read whole, its lines counted: it may be edited and split.
    void loadFinished();
    // Reading the file failed before it was whole: the text is empty again, path() stays.
    void loadFailed(const FileFailure &failure);
    // A loaded text can no longer be edited or split: its file changed, or could not be read.
    void textFailed(const FileFailure &failure);
    // The text changed by an edit, undo or redo.
    void textEdited();
    // Part `number` (from 1) of a run is begun; `percent` of its parts will be written once it is.
    void partStarted(int number, int percent);
    // Every run ends with one of these; for Failed, what failed (a part not on disk, the
    // parts before it are).
    void runEnded(TextSession::Ending ending, const FileFailure &failure);

private:
    void replaceDocument(std::unique_ptr<Document> document);
    SplitSettings settingsOf(const SplitChoice &choice) const;
    void endRun(Ending ending, const FileFailure &failure = {});

    QString m_path;
    // The run reads a snapshot of the document, not the document: either may go first.
    std::unique_ptr<Document> m_document;
    std::unique_ptr<SplitRun> m_run;
    JobProgress::Reading m_lastRun;
};

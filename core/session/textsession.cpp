#include "core/session/textsession.h"

#include "core/split/documentsnapshot.h"
#include "core/split/splitsettings.h"
#include "core/text/document.h"

#include <QDir>

#include <exception>

TextSession::OpenedFile::OpenedFile(QString path, std::shared_ptr<SourceBytes> bytes)
    : m_path(std::move(path))
    , m_bytes(std::move(bytes))
{
}

TextSession::TextSession(QObject *parent)
    : QObject(parent)
{
    replaceDocument(std::make_unique<Document>());
}

TextSession::~TextSession()
{
    // A run's threads read its snapshot: they end, with the part in hand, before the rest goes.
    m_run.reset();
}

QString TextSession::folder() const
{
    const qsizetype slash = m_path.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : m_path.first(slash);
}

bool TextSession::isLoading() const
{
    return !m_document->isComplete();
}

bool TextSession::hasChangesInNoPart() const
{
    return m_document->isModified();
}

TextSession::OpenedFile TextSession::open(const QString &path)
{
    return OpenedFile(path, Document::open(path));
}

void TextSession::load(OpenedFile file, Document::Holding holding)
{
    Q_ASSERT(!isRunning());
    m_path = file.m_path;
    replaceDocument(std::make_unique<Document>());
    std::unique_ptr<Document> document;
    try {
        document = std::make_unique<Document>(std::move(file.m_bytes), holding);
    } catch (const std::exception &failure) {
        // No thread to read it with, no room for its index: the text stays empty.
        emit loadFailed(FileFailure{FileFailure::Kind::CannotRead, m_path, FileFailure::Cause::System,
                                    QString::fromUtf8(failure.what())});
        return;
    }
    replaceDocument(std::move(document));
}

bool TextSession::hasTextToClose() const
{
    return !m_path.isEmpty() && (m_document->lineCount() > 0 || isLoading());
}

void TextSession::close()
{
    Q_ASSERT(!isRunning());
    m_path.clear();
    replaceDocument(std::make_unique<Document>());
}

// The old text goes once the new one is shown: reading it, if it is read, stops.
void TextSession::replaceDocument(std::unique_ptr<Document> document)
{
    std::swap(m_document, document);
    Document *current = m_document.get();
    connect(current, &Document::completed, this, &TextSession::loadFinished);
    connect(current, &Document::failed, this, [this, current](const FileFailure &failure) {
        if (current->isComplete()) {
            emit textFailed(failure);
            return;
        }
        // Cut short or unreadable while read: nothing of it is kept, as after a failed load.
        replaceDocument(std::make_unique<Document>());
        emit loadFailed(failure);
    });
    connect(current, &Document::changed, this, &TextSession::textEdited);
    emit textReplaced();
    // Deleted only now: a face that showed it has let it go.
    document.reset();
}

JobProgress::Reading TextSession::loadProgress() const
{
    return m_document->loadProgress();
}

void TextSession::checkFile()
{
    m_document->checkSource();
}

QString TextSession::outputFolder(const SplitChoice &choice) const
{
    if (choice.folder.isEmpty() || QDir::isAbsolutePath(choice.folder) || m_path.isEmpty())
        return choice.folder;
    return folder() + u'/' + choice.folder;
}

SplitSettings TextSession::settingsOf(const SplitChoice &choice) const
{
    return SplitSettings{m_path, outputFolder(choice), choice.partCount, choice.naming};
}

std::optional<SplitPlan> TextSession::plan(const SplitChoice &choice) const
{
    const qint64 lines = m_document->lineCount();
    if (isLoading() || m_path.isEmpty() || m_document->failure() || choice.partCount < 1 || choice.partCount > lines)
        return std::nullopt;
    return SplitPlan{PartPlan(lines, choice.partCount), settingsOf(choice).naming()};
}

std::optional<TextSession::Refusal> TextSession::refusal(const SplitChoice &choice) const
{
    if (const auto refused = SplitRun::refusal(settingsOf(choice), m_document->lineCount()))
        return refused;
    if (!m_document->isEditable())
        return Refusal::FileChanged;
    return std::nullopt;
}

std::optional<QList<TextSession::PlannedPart>> TextSession::plannedParts(const SplitChoice &choice) const
{
    if (refusal(choice))
        return std::nullopt;
    const std::unique_ptr<DocumentSnapshot> text = DocumentSnapshot::of(*m_document);
    const PartPlan plan(text->lineCount(), choice.partCount);
    const PartNaming naming = settingsOf(choice).naming();
    PartWriter measure(text->partEncoding());
    QList<PlannedPart> parts;
    for (int part = 0; part < plan.partCount(); ++part) {
        const qint64 first = plan.firstLine(part);
        parts.append({FileNameOf(naming.path(part + 1)), first, plan.lineCountOf(part),
                      text->partBytes(measure, first, plan.lastLine(part))});
    }
    return parts;
}

std::optional<TextSession::Refusal> TextSession::start(const SplitChoice &choice)
{
    Q_ASSERT(!isRunning());
    // A change of the file not seen yet is seen now: nothing is written from a text that is no
    // longer its file's.
    if (const auto refused = SplitRun::refusal(settingsOf(choice), m_document->lineCount()))
        return refused;
    checkFile();
    if (!m_document->isEditable())
        return Refusal::FileChanged;
    m_run = std::make_unique<SplitRun>(settingsOf(choice), DocumentSnapshot::of(*m_document));
    connect(m_run.get(), &SplitRun::partStarted, this, &TextSession::partStarted);
    connect(m_run.get(), &SplitRun::finished, this, [this] {
        // Its changes are in the parts now: nothing is lost if the text goes.
        m_document->markUnmodified();
        endRun(Ending::Finished);
    });
    connect(m_run.get(), &SplitRun::stopped, this, [this] { endRun(Ending::Stopped); });
    connect(m_run.get(), &SplitRun::failed, this, [this](const FileFailure &failure) { endRun(Ending::Failed, failure); });
    m_run->start();
    return std::nullopt;
}

void TextSession::stop()
{
    if (m_run)
        m_run->requestStop();
}

JobProgress::Reading TextSession::runProgress() const
{
    return m_run ? m_run->progress() : m_lastRun;
}

void TextSession::endRun(Ending ending, const FileFailure &failure)
{
    m_lastRun = m_run->progress();
    // The run is the sender of the signal being handled.
    m_run.release()->deleteLater();
    emit runEnded(ending, failure);
}

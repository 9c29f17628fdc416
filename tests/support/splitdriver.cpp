/*
 * Runs a split over a real document's snapshot, with its file held in memory or read from disk,
 * whole or in pieces. documentText writes the bytes to a temporary folder, opens them as a
 * Document, waits until its keeping is settled and returns the snapshot together with the folder.
 * splitFile passes that text to a SplitRun and turns the run's signals into a SplitOutcome.
 */
#include "splitdriver.h"

#include "core/split/documentsnapshot.h"
#include "core/text/document.h"
#include "core/text/memorybudget.h"
#include "testfiles.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A snapshot with the folder its file is in, which it may read from.
class FolderText : public SplitText
{
public:
    FolderText(std::unique_ptr<QTemporaryDir> folder, std::unique_ptr<SplitText> text)
        : m_folder(std::move(folder))
        , m_text(std::move(text))
    {
    }
    qint64 lineCount() const override { return m_text->lineCount(); }
    PartFile::Encoding partEncoding() const override { return m_text->partEncoding(); }
    void writePart(PartWriter &writer, const QString &path, qint64 first, qint64 last) const override
    {
        m_text->writePart(writer, path, first, last);
    }

private:
    // Declared before the text so that it is destroyed after it: the folder is deleted only when
    // nothing reads from its file any more.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<SplitText> m_text;
};

// Each thirteenth character typed over by itself: the text is the same, in pieces.
void cutIntoPieces(Document &document)
{
    QList<qint64> offsets;
    const QString text = document.text(0, document.size(), &offsets);
    // Goes from the end to the start in steps of 13: 30 plain characters are retyped at 29, 16 and
    // 3. Each is replaced by itself, so the offsets read beforehand stay right.
    for (qsizetype i = text.size() - 1; i >= 0; i -= 13) {
        // A character whole: both halves of a surrogate pair.
        const qsizetype from = i > 0 && text.at(i).isLowSurrogate() ? i - 1 : i;
        const qsizetype to = text.at(from).isHighSurrogate() ? from + 2 : from + 1;
        // For the last character, to equals the text's size, so the offsets need one entry beyond
        // the characters.
        document.replace(offsets.at(from), offsets.at(to), QStringView(text).sliced(from, to - from));
        i = from;
    }
}

} // namespace

const char *nameOf(Keeping keeping)
{
    switch (keeping) {
    case Keeping::Held:
        return "held";
    case Keeping::HeldInPieces:
        return "held, in pieces";
    case Keeping::FromFile:
        return "from its file";
    case Keeping::FromFileInPieces:
        return "from its file, in pieces";
    }
    return "";
}

std::unique_ptr<SplitText> documentText(const QByteArray &fileBytes, Keeping keeping)
{
    auto folder = std::make_unique<QTemporaryDir>();
    const QString path = folder->filePath("source.txt");
    if (!writeFile(path, fileBytes))
        return nullptr;
    const bool fromFile = keeping == Keeping::FromFile || keeping == Keeping::FromFileInPieces;
    // The ceiling is shared by the whole process, so it is set just while the document is
    // constructed. With 0, a file of any bytes does not fit and is read from disk.
    MemoryBudget::setCeiling(fromFile ? 0 : -1);
    Document document(path);
    MemoryBudget::setCeiling(-1);
    if (!document.isComplete()) {
        QSignalSpy completed(&document, &Document::completed);
        if (!completed.wait(30000))
            return nullptr;
    }
    // Loading may be complete while the bytes are still being taken into memory; cutting or taking
    // the snapshot then would not test the keeping asked for.
    if (!QTest::qWaitFor([&] { return document.keeping() != Document::Keeping::BeingHeld; }, 30000))
        return nullptr;
    if (keeping == Keeping::HeldInPieces || keeping == Keeping::FromFileInPieces)
        cutIntoPieces(document);
    return std::make_unique<FolderText>(std::move(folder), DocumentSnapshot::of(document));
}

SplitOutcome splitFile(const SplitSettings &settings, const QByteArray &fileBytes,
                       const std::function<void(SplitRun &, int number)> &onPartStarted, Keeping keeping)
{
    SplitOutcome outcome;
    std::unique_ptr<SplitText> text = documentText(fileBytes, keeping);
    // Asked before the text is moved into the run, which leaves this pointer null.
    outcome.refusal = SplitRun::refusal(settings, text->lineCount());
    if (outcome.refusal)
        return outcome;
    SplitRun run(settings, std::move(text));
    outcome.partCount = run.partCount();
    QEventLoop loop;
    QObject::connect(&run, &SplitRun::partStarted, &loop, [&](int number, int percent) {
        outcome.percents << '%' + QString::number(percent);
        if (onPartStarted)
            onPartStarted(run, number);
    });
    QObject::connect(&run, &SplitRun::finished, &loop, [&] {
        outcome.boxes << "Lintrel -Done-: File is splitted successfully!";
        loop.quit();
    });
    QObject::connect(&run, &SplitRun::stopped, &loop, [&] {
        outcome.boxes << "Lintrel: Stopped by user!";
        loop.quit();
    });
    QObject::connect(&run, &SplitRun::failed, &loop, [&](const FileFailure &failure) {
        // The failure is kept as a value for tests to examine, and the box only marks that it
        // came.
        outcome.boxes << "Lintrel: failed";
        outcome.failure = failure;
        loop.quit();
    });
    run.start();
    loop.exec();
    return outcome;
}

#include "testfiles.h"
#include "textforms.h"
#include "core/shared/failure.h"
#include "core/text/document.h"
#include "core/text/memorybudget.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The text as the user sees it: every break one "\n".
QString seen(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

// Random text of breaks of every kind, long and short lines, and characters of one to four
// UTF-8 bytes (only the code page's for the code page).
QString randomText(QRandomGenerator &random, qsizetype length, bool codePage)
{
    static const QStringList breaks = {"\r\n", "\n", "\r", "\n\r"};
    static const QStringList wide = {"\u00E9", "\u20AC", "\u4E2D", "\U0001F600", "\u0101"};
    static const QStringList signs = {"\u00E9", "\u20AC", "\u00FF", "\u201C"};
    QString text;
    while (text.size() < length) {
        const int kind = random.bounded(10);
        if (kind < 3)
            text += breaks.at(random.bounded(breaks.size()));
        else if (kind < 5)
            text += (codePage ? signs : wide).at(random.bounded(5 - codePage));
        else
            text += QString(random.bounded(1, 12), QChar(u'a' + random.bounded(26)));
    }
    return text;
}

// Text to type or paste: short, with breaks now and then.
QString randomInsert(QRandomGenerator &random, bool codePage)
{
    switch (random.bounded(6)) {
    case 0:
        return QStringLiteral("\n");
    case 1:
        return QStringLiteral("\r\n");
    case 2:
        return randomText(random, random.bounded(1, 40), codePage);
    default:
        return QString(QChar(u'a' + random.bounded(26)));
    }
}

} // namespace

class TestDocument : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rowsOfEveryBreak_data();
    void rowsOfEveryBreak();
    void editsAgainstAModel_data();
    void editsAgainstAModel();
    void breaksAcrossTheIndexsBlocks_data();
    void breaksAcrossTheIndexsBlocks();
    void insertsBesideIllFormedBytes_data();
    void insertsBesideIllFormedBytes();
    void loneCrAndLfAreNeverJoined();
    void typingIsOneStep();
    void modifiedSinceTheLastMark();
    void editsMadeAsOneStep_data();
    void editsMadeAsOneStep();
    void unmarkedEncodingIsFoundAsRead();
    void charactersAcrossTheReadersSteps_data();
    void charactersAcrossTheReadersSteps();
    void fileChangedUnderTheText_data();
    void fileChangedUnderTheText();
    void answersWhileReadKeepTheTextWhole();
    void answersHoldOnceTheFileChanged_data();
    void answersHoldOnceTheFileChanged();
    void textNeverHeldIsReadFromItsFile();

private:
    QString write(const QByteArray &bytes);
    // Opens the file and waits for its whole text.
    std::unique_ptr<Document> open(const QString &path);
    // The text, its rows and its line count against the model.
    void compare(const Document &document, const QString &model, const QString &context);

    std::unique_ptr<QTemporaryDir> m_dir;
    int m_files = 0;
};

void TestDocument::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDocument::cleanup()
{
    MemoryBudget::setCeiling(-1);
}

QString TestDocument::write(const QByteArray &bytes)
{
    const QString path = m_dir->filePath(QString("text%1.txt").arg(m_files++));
    return writeFile(path, bytes) ? path : QString();
}

std::unique_ptr<Document> TestDocument::open(const QString &path)
{
    auto document = std::make_unique<Document>(path);
    if (!document->isComplete()) {
        QSignalSpy completed(document.get(), &Document::completed);
        if (!completed.wait(20000))
            qWarning("the document never completed");
    }
    // Held, once its copy is over: the tests of a held text read the held bytes.
    if (!QTest::qWaitFor([&] { return document->keeping() != Document::Keeping::BeingHeld; }, 20000))
        qWarning("the document was never held whole");
    return document;
}

void TestDocument::compare(const Document &document, const QString &model, const QString &context)
{
    QList<qint64> offsets;
    const QString text = document.text(0, document.size(), &offsets);
    QVERIFY2(text == model, qPrintable(context + ": text"));
    const QStringList lines = model.split(u'\n');
    QVERIFY2(document.breakCount() == lines.size() - 1, qPrintable(context + ": breaks"));
    QVERIFY2(document.lineCount() == (lines.constLast().isEmpty() ? lines.size() - 1 : lines.size()),
             qPrintable(context + ": line count"));
    qsizetype at = 0;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const Document::Row row = document.row(n);
        const qint64 start = offsets.at(at), end = offsets.at(at + lines.at(n).size());
        QVERIFY2(row.start == start && row.end == end,
                 qPrintable(QString("%1: row %2 is %3-%4, not %5-%6").arg(context).arg(n).arg(row.start).arg(row.end)
                                .arg(start).arg(end)));
        QVERIFY2(document.rowAt(end).start == start, qPrintable(QString("%1: row at %2").arg(context).arg(end)));
        // As the view finds a row, looking no further than it must.
        QVERIFY2(document.rowStartBefore(end, end + 1) == start,
                 qPrintable(QString("%1: row start before %2").arg(context).arg(end)));
        QVERIFY2(document.rowEndAfter(start, document.size() + 1) == end,
                 qPrintable(QString("%1: row end after %2").arg(context).arg(start)));
        at += lines.at(n).size() + 1;
    }
}

void TestDocument::rowsOfEveryBreak_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("lines");

    QTest::newRow("empty") << QByteArray() << QString() << qint64(0);
    QTest::newRow("only CR LF") << QByteArray("\r\n") << "\n" << qint64(1);
    QTest::newRow("every kind of break") << QByteArray("a\rb\nc\r\nd") << "a\nb\nc\nd" << qint64(4);
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << "a\n\nb" << qint64(3);
    QTest::newRow("trailing break opens no line") << QByteArray("a\r\n\r\n") << "a\n\n" << qint64(2);
    QTest::newRow("lone CR at the end") << QByteArray("a\r") << "a\n" << qint64(1);
    QTest::newRow("UTF-16 CR LF") << QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0", 10) << "a\nb" << qint64(2);
    QTest::newRow("UTF-16 odd byte at the end") << QByteArray("\xFF\xFE" "a\0\n\0b", 7) << "a\n\uFFFD" << qint64(2);
    QTest::newRow("code page with NUL") << QByteArray("a\0\x80\n", 4) << QStringLiteral("a\u0000\u20AC\n") << qint64(1);
    QTest::newRow("ill-formed UTF-8 after a mark") << QByteArray("\xEF\xBB\xBF" "a\xFF\n") << "a\uFFFD\n" << qint64(1);
}

// Each row's bytes, held and read from the file: the same text, breaks and count.
void TestDocument::rowsOfEveryBreak()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(qint64, lines);
    const QString path = write(bytes);
    for (const bool held : {true, false}) {
        MemoryBudget::setCeiling(held ? -1 : 0);
        const std::unique_ptr<Document> document = open(path);
        QCOMPARE(document->isHeld(), held || bytes.isEmpty());
        compare(*document, text, held ? "held" : "from the file");
        QCOMPARE(document->lineCount(), lines);
    }
}

void TestDocument::editsAgainstAModel_data()
{
    addTextFormRows();
}

// Random edits at random places (the very start and end of the text among them), compared with
// a plain model after each; then undone one by one back to the text as loaded, each undo giving
// a text that was there before, and redone to the end.
void TestDocument::editsAgainstAModel()
{
    QFETCH(int, form);
    QFETCH(bool, held);
    const TextForm &how = TextForms[form];
    const bool codePage = how.isCodePage();
    QRandomGenerator random(quint32(form * 2 + held + 1));
    MemoryBudget::setCeiling(held ? -1 : 0);
    for (int round = 0; round < 12; ++round) {
        // A code page text holds a byte that is no UTF-8, or it would be read as UTF-8.
        QString original = randomText(random, round == 0 ? 0 : random.bounded(1, 300), codePage);
        if (codePage)
            original += u'\u00E9';
        const QString path = write(how.bytesOf(original));
        const std::unique_ptr<Document> document = open(path);
        QVERIFY(document->isEditable());
        QString model = seen(original);
        compare(*document, model, "loaded");
        QStringList states{model};
        qsizetype caret = 0;
        for (int step = 0; step < 80; ++step) {
            QList<qint64> offsets;
            document->text(0, document->size(), &offsets);
            // Places in the model and in the document: the text's ends now and then.
            const auto place = [&] {
                const int choice = random.bounded(8);
                return choice == 0 ? 0 : choice == 1 ? model.size() : random.bounded(model.size() + 1);
            };
            qsizetype from = place(), to = random.bounded(3) == 0 ? place() : from;
            if (from > to)
                std::swap(from, to);
            // Mostly going on where the last edit ended, as typing and deleting do.
            const int kind = random.bounded(6);
            if (kind < 2)
                from = to = caret;
            else if (kind == 2 && caret > 0)
                from = (to = caret) - 1;
            else if (kind == 3 && caret < model.size())
                to = (from = caret) + 1;
            // Never between a surrogate pair's halves.
            if (from > 0 && from < model.size() && model.at(from).isLowSurrogate())
                --from;
            if (to > 0 && to < model.size() && model.at(to).isLowSurrogate())
                ++to;
            const QString inserted = kind == 2 || kind == 3 || random.bounded(4) == 0 ? QString() : randomInsert(random, codePage);
            const QString context = QString("round %1 step %2: %3-%4 by \"%5\" in \"%6\"")
                                        .arg(round).arg(step).arg(from).arg(to).arg(inserted, model);
            // Typing and deleting one character after another join steps of the history.
            static const Document::Edit edits[] = {Document::Edit::Typing, Document::Edit::DeletingBack,
                                                   Document::Edit::DeletingForward, Document::Edit::Other};
            document->replace(offsets.at(from), offsets.at(to), inserted, edits[random.bounded(4)]);
            model.replace(from, to - from, seen(inserted));
            caret = from + seen(inserted).size();
            compare(*document, model, context);
            if (states.constLast() != model)
                states << model;
        }
        qsizetype reached = states.size() - 1;
        while (document->isUndoAvailable()) {
            document->undo();
            const QString now = document->text(0, document->size());
            // A step that put back what it took gives the same text again.
            const qsizetype found = states.lastIndexOf(now, reached);
            QVERIFY2(found >= 0, qPrintable(QString("round %1: an undo gave \"%2\", never there before \"%3\"")
                                                .arg(round).arg(now, states.at(reached))));
            reached = found;
        }
        compare(*document, seen(original), "undone");
        while (document->isRedoAvailable())
            document->redo();
        compare(*document, model, "redone");
    }
}

void TestDocument::breaksAcrossTheIndexsBlocks_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<QByteArray>("mark");
    QTest::newRow("held") << true << QByteArray();
    QTest::newRow("from the file") << false << QByteArray();
    QTest::newRow("UTF-16 from the file") << false << QByteArray("\xFF\xFE");
}

// A text of several of the index's blocks, with a CR LF, a lone CR and a lone LF on each
// block's edge: every row where it is, and an edit in the middle of a far block counts right.
void TestDocument::breaksAcrossTheIndexsBlocks()
{
    QFETCH(bool, held);
    QFETCH(QByteArray, mark);
    const bool utf16 = !mark.isEmpty();
    constexpr qsizetype Block = 64 << 10;
    QString text;
    const QStringList edges = {"\r\n", "\r", "\n", "\n\r"};
    for (int block = 1; block <= 6; ++block) {
        const qsizetype edge = block * Block / (utf16 ? 2 : 1);
        while (text.size() < edge - 1)
            text += QString(std::min<qsizetype>(70, edge - 1 - text.size()), u'x') + (text.size() % 3 ? "\n" : "\r\n");
        text.truncate(edge - 1);
        text += edges.at(block % edges.size());
    }
    text += "tail";
    QStringEncoder encoder(utf16 ? "UTF-16LE" : "windows-1252");
    MemoryBudget::setCeiling(held ? -1 : 0);
    const std::unique_ptr<Document> document = open(write(mark + QByteArray(encoder.encode(text))));
    QString model = seen(text);
    compare(*document, model, "loaded");
    QList<qint64> offsets;
    document->text(0, document->size(), &offsets);
    const qsizetype middle = model.size() * 3 / 4;
    document->replace(offsets.at(middle), offsets.at(middle + 100), u"new\nrows\n");
    model.replace(middle, 100, QStringLiteral("new\nrows\n"));
    compare(*document, model, "edited");
}

void TestDocument::insertsBesideIllFormedBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // An odd byte last in UTF-16 is a character of its own, whatever a unit it would begin.
    QTest::newRow("UTF-16 BE lone high surrogate, then an odd low half")
        << QByteArray("\xFE\xFF" "\0x\xD8\x00\xDC", 7) << QStringLiteral("x\uFFFD\uFFFD");
    QTest::newRow("UTF-16 LE lone high surrogate, then an odd byte")
        << QByteArray("\xFF\xFE" "x\0\x00\xD8\xDC", 7) << QStringLiteral("x\uFFFD\uFFFD");
    QTest::newRow("UTF-16 LE break, then an odd byte") << QByteArray("\xFF\xFE" "\n\0\xDC", 5) << QStringLiteral("\n\uFFFD");
    QTest::newRow("UTF-8 cut short, then a lone continuation")
        << QByteArray("\xEF\xBB\xBF" "\xF0\x9F\x93" "x\x84\x84\x84\x84") << QStringLiteral("\uFFFDx\uFFFD\uFFFD\uFFFD\uFFFD");
    QTest::newRow("UTF-8 encoded surrogate") << QByteArray("\xEF\xBB\xBF" "\xED\xA0\x80") << QStringLiteral("\uFFFD\uFFFD\uFFFD");
}

// Typing at every place of a text that holds bytes that are no character, held and from the
// file: the typed character lands where it was typed, between the replacement characters.
void TestDocument::insertsBesideIllFormedBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString path = write(bytes);
    for (const bool held : {true, false}) {
        MemoryBudget::setCeiling(held ? -1 : 0);
        const std::unique_ptr<Document> document = open(path);
        compare(*document, text, "loaded");
        for (qsizetype at = 0; at <= text.size(); ++at) {
            QList<qint64> offsets;
            document->text(0, document->size(), &offsets);
            document->replace(offsets.at(at), offsets.at(at), u"\u00E9");
            compare(*document, QString(text).insert(at, u'\u00E9'), QString("typed at %1").arg(at));
            document->undo();
        }
        compare(*document, text, "undone");
    }
}

// A lone CR and a lone LF with text between: deleting the text leaves two breaks, as it would
// in any text box, not one CR LF.
void TestDocument::loneCrAndLfAreNeverJoined()
{
    const std::unique_ptr<Document> document = open(write("a\rX\nb"));
    QCOMPARE(document->lineCount(), 3);
    document->replace(2, 3, QStringView());
    compare(*document, "a\n\nb", "deleted");
    QCOMPARE(document->lineCount(), 3);
    document->undo();
    compare(*document, "a\nX\nb", "undone");
}

// Characters typed one after another are one step, as are those deleted with Backspace; a
// break typed or a move elsewhere begins another.
void TestDocument::typingIsOneStep()
{
    Document document;
    qint64 at = 0;
    for (const char16_t *c : {u"a", u"b", u"c"})
        at = document.replace(at, at, c, Document::Edit::Typing);
    at = document.replace(at, at, u"\n", Document::Edit::Other);
    for (const char16_t *c : {u"d", u"e"})
        at = document.replace(at, at, c, Document::Edit::Typing);
    document.replace(at - 1, at, QString(), Document::Edit::DeletingBack);
    document.replace(at - 2, at - 1, QString(), Document::Edit::DeletingBack);
    document.replace(1, 1, u"X", Document::Edit::Typing);
    QCOMPARE(document.text(0, document.size()), QString("aXbc\n"));
    QStringList undone;
    while (document.isUndoAvailable()) {
        document.undo();
        undone << document.text(0, document.size());
    }
    QCOMPARE(undone, (QStringList{"abc\n", "abc\nde", "abc\n", "abc", ""}));
}

// Modified means: changed since the text was loaded or last marked, undo and redo counted; a
// mark whose steps are gone can never be reached again.
void TestDocument::modifiedSinceTheLastMark()
{
    Document document;
    QVERIFY(!document.isModified());
    document.replace(0, 0, u"a", Document::Edit::Typing);
    QVERIFY(document.isModified());
    document.undo();
    QVERIFY(!document.isModified());
    document.redo();
    document.markUnmodified();
    QVERIFY(!document.isModified());
    // Typing on after the mark is a step of its own: undone, it gives back the marked text.
    document.replace(1, 1, u"b", Document::Edit::Typing);
    QVERIFY(document.isModified());
    document.undo();
    QCOMPARE(document.text(0, document.size()), QString("a"));
    QVERIFY(!document.isModified());
    document.undo();
    QVERIFY(document.isModified());
    // Another edit in place of the undone ones: the marked text is gone for good.
    document.replace(0, 0, u"c");
    QVERIFY(document.isModified());
    document.undo();
    QCOMPARE(document.text(0, document.size()), QString());
    QVERIFY(document.isModified());
}

void TestDocument::editsMadeAsOneStep_data()
{
    addTextFormRows();
}

// A few edits made as one step, anywhere in the text (apart, touching, overlapping), are undone
// and redone at once, each undo giving back the text before them and each redo the text after;
// what the document says an undo or a redo changed holds all it changed. An edit after them is
// a step of its own, whatever it is.
void TestDocument::editsMadeAsOneStep()
{
    QFETCH(int, form);
    QFETCH(bool, held);
    const TextForm &how = TextForms[form];
    const bool codePage = how.isCodePage();
    QRandomGenerator random(quint32(form * 2 + held + 1));
    MemoryBudget::setCeiling(held ? -1 : 0);
    QString original = randomText(random, 400, codePage);
    // A code page text holds a byte that is no UTF-8, or it would be read as UTF-8.
    if (codePage)
        original += u'\u00E9';
    const std::unique_ptr<Document> document = open(write(how.bytesOf(original)));
    QVERIFY(document->isEditable());
    QStringList states{seen(original)};
    for (int step = 0; step < 40; ++step) {
        QString model = states.constLast();
        document->editAsOneStep([&] {
            for (int edit = random.bounded(1, 4); edit > 0; --edit) {
                QList<qint64> offsets;
                document->text(0, document->size(), &offsets);
                qsizetype from = random.bounded(model.size() + 1);
                qsizetype to = std::min(model.size(), from + random.bounded(4));
                // Never between a surrogate pair's halves.
                if (from > 0 && from < model.size() && model.at(from).isLowSurrogate())
                    --from;
                if (to > 0 && to < model.size() && model.at(to).isLowSurrogate())
                    ++to;
                // Each edit changes something, so that the step is made.
                QString inserted = random.bounded(3) || from == to ? randomInsert(random, codePage) : QString();
                document->replace(offsets.at(from), offsets.at(to), inserted);
                model.replace(from, to - from, seen(inserted));
            }
        });
        compare(*document, model, QStringLiteral("step %1").arg(step));
        states << model;
    }
    // The text outside what a change says it changed is the same before it and after it.
    const auto holds = [](const QString &before, const QString &after, const Document::Change &change,
                          const Document &document) {
        QList<qint64> places;
        const QString now = document.text(0, document.size(), &places);
        const qsizetype start = places.indexOf(change.position), end = places.indexOf(change.position + change.added);
        const qsizetype unchangedEnd = now.size() - end;
        return now == after && start >= 0 && end >= start && before.left(start) == now.left(start)
            && before.right(unchangedEnd) == now.right(unchangedEnd);
    };
    for (qsizetype n = states.size() - 1; n > 0; --n) {
        QVERIFY(document->isUndoAvailable());
        QVERIFY2(holds(states.at(n), states.at(n - 1), document->undo(), *document), qPrintable(QString::number(n)));
    }
    QVERIFY(!document->isUndoAvailable());
    for (qsizetype n = 1; n < states.size(); ++n)
        QVERIFY2(holds(states.at(n - 1), states.at(n), document->redo(), *document), qPrintable(QString::number(n)));

    // Typing as one step, then typing on: two steps.
    const qint64 end = document->size();
    document->editAsOneStep([&] { document->replace(end, end, u"a", Document::Edit::Typing); });
    document->replace(document->size(), document->size(), u"b", Document::Edit::Typing);
    document->undo();
    compare(*document, states.constLast() + u'a', "typed on");
}

void TestDocument::unmarkedEncodingIsFoundAsRead()
{
    // Far beyond the head that is looked at first: the text is shown as UTF-8, then read again.
    const QByteArray utf8 = QByteArray("Z\xC3\xBCrich\n").repeated(20000);
    const std::unique_ptr<Document> late = std::make_unique<Document>(write(utf8 + "\xFC\n"));
    QSignalSpy changed(late.get(), &Document::encodingChanged);
    QCOMPARE(late->encoding(), TextEncoding::Utf8);
    QSignalSpy completed(late.get(), &Document::completed);
    QVERIFY(completed.wait());
    QCOMPARE(late->encoding(), TextEncoding::Windows1252);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(late->text(0, 8), QStringLiteral("Z\u00C3\u00BCrich\n"));

    const std::unique_ptr<Document> whole = open(write(utf8));
    QCOMPARE(whole->encoding(), TextEncoding::Utf8);
    QCOMPARE(whole->text(0, 8), QStringLiteral("Z\u00FCrich\n"));
}

void TestDocument::charactersAcrossTheReadersSteps_data()
{
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<QByteArray>("character"); // as it lies in the file
    QTest::addColumn<bool>("fits");            // well-formed UTF-8 without a mark; the code page's with one
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("step"); // from 0: the step whose start the character is near
    const struct
    {
        const char *name;
        QByteArray mark;
        QByteArray character;
        bool fits;
    } characters[] = {
        {"a four-byte character", "", "\xF0\x9F\x98\x80", true},
        {"a lone continuation byte", "", "\x80", false},
        {"a character cut short", "", "\xE2\x82", false},
        {"CR LF", "", "\r\n", true},
        {"a character beyond the code page, marked", "\xEF\xBB\xBF", "\xE4\xB8\xAD", false},
        {"a surrogate pair, marked UTF-16", "\xFF\xFE", QByteArray("\x3D\xD8\x00\xDE", 4), false},
        {"the code page's euro, marked UTF-16", "\xFF\xFE", QByteArray("\xAC\x20", 2), true},
    };
    for (const auto &character : characters) {
        for (const int step : {1, 2}) {
            for (const int offset : {-4, -3, -2, -1, 0, 1, 2})
                QTest::addRow("%s at %d of step %d's start", character.name, offset, step)
                    << character.mark << character.character << character.fits << offset << step;
        }
    }
}

// The file is read in steps of a megabyte that two or three threads share, each checking its
// own characters: a character across two steps, or bytes that are none, are found whichever
// thread reads which side of them.
void TestDocument::charactersAcrossTheReadersSteps()
{
    QFETCH(QByteArray, mark);
    QFETCH(QByteArray, character);
    QFETCH(bool, fits);
    QFETCH(int, offset);
    QFETCH(int, step);
    const bool utf16 = mark == "\xFF\xFE";
    // ASCII before and after, in the file's encoding, the character across the first step's end.
    const auto filler = [utf16](qsizetype bytes) {
        QByteArray text;
        for (qsizetype i = 0; text.size() < bytes; ++i) {
            text += char('a' + i % 26);
            if (utf16)
                text += '\0';
        }
        return text.left(bytes - bytes % (utf16 ? 2 : 1));
    };
    const qsizetype stepBytes = qsizetype(1) << 20;
    const qsizetype at = step * stepBytes + offset * (utf16 ? 2 : 1);
    const QByteArray bytes = mark + filler(at) + character + filler(3 * stepBytes);
    for (const bool held : {true, false}) {
        MemoryBudget::setCeiling(held ? -1 : 0);
        const std::unique_ptr<Document> document = open(write(bytes));
        QVERIFY(document->isEditable());
        if (mark.isEmpty()) {
            QCOMPARE(document->encoding(), fits ? TextEncoding::Utf8 : TextEncoding::Windows1252);
        } else {
            QCOMPARE(document->origin().fitsCodePage, fits);
        }
        QCOMPARE(document->lineCount(), character == "\r\n" ? 2 : 1);
    }
}

void TestDocument::fileChangedUnderTheText_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("when");
    for (const bool held : {true, false}) {
        for (const char *when : {"while read", "once counted", "once held"}) {
            if (held || QByteArray(when) != "once held")
                QTest::addRow("%s, cut short %s", held ? "held" : "from the file", when) << held << QString(when);
        }
    }
}

// A file cut short while it is read, or changed once its text is known: the document fails
// with a failure that names the file, and never reads past the file's end; a text is its own
// once held whole, and a file cut while its text is copied to be held is found out as any is.
void TestDocument::fileChangedUnderTheText()
{
    QFETCH(bool, held);
    QFETCH(QString, when);
    const QString path = write(numberedLines(2'000'000));
    MemoryBudget::setCeiling(held ? -1 : 0);
    Document document(path);
    QSignalSpy failed(&document, &Document::failed);
    QSignalSpy completed(&document, &Document::completed);
    bool cut = false;
    if (when == "while read") {
        cut = QFile::resize(path, 1000);
    } else if (when == "once counted") {
        // As soon as it is told, while the copy that holds it may go on.
        connect(&document, &Document::completed, this, [&] { cut = QFile::resize(path, 1000); });
    }
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || !completed.isEmpty(), 20000);
    if (when == "once held") {
        QTRY_VERIFY_WITH_TIMEOUT(document.isHeld(), 20000);
        cut = QFile::resize(path, 1000);
    }
    QVERIFY(cut);
    // Read whole before it was cut, or a copy that was whole before: the file no longer
    // matters. Anything else is found out at the next look.
    document.checkSource();
    if (held && !completed.isEmpty() && document.isHeld()) {
        QVERIFY(failed.isEmpty());
        QVERIFY(document.isEditable());
        QCOMPARE(document.text(document.size() - 9, document.size()), QString("1999999\n"));
        return;
    }
    QVERIFY(when != "once held");
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).value<FileFailure>().path, path);
    QVERIFY(!document.isEditable());
    QVERIFY(!document.isHeld());
    QCOMPARE(document.failure(), failed.at(0).at(0).value<FileFailure>());
    // Past what the file holds now: nothing, and no crash.
    document.text(document.size() - 1000, document.size());
}

// The ways a file changes under a text read from it, each with where it is cut (-1 for none).
enum class FileChange { CutShort, RewrittenWithoutBreaks, RewrittenAllBreaks, Grown, Removed, Replaced };

// While its file is read, a text is looked at anywhere, its end too (a scroll bar dragged
// there): the answers keep their promises, and nothing of it is taken for a changed file.
void TestDocument::answersWhileReadKeepTheTextWhole()
{
    const QString path = write(logLines(0, 8'000'000));
    MemoryBudget::setCeiling(0);
    Document document(path);
    MemoryBudget::setCeiling(-1);
    QSignalSpy failed(&document, &Document::failed);
    QSignalSpy completed(&document, &Document::completed);
    int looks = 0;
    while (completed.isEmpty() && failed.isEmpty()) {
        const qint64 size = document.size();
        for (const qint64 place : {size, size - 1, size / 2, size - 4096, qint64(0)}) {
            const qint64 start = document.characterStart(place);
            const Document::Row row = document.rowAt(start);
            QVERIFY2(row.start >= 0 && row.start <= row.end && row.end <= row.next && row.next <= size,
                     qPrintable(QString("row %1 at %2: %3-%4").arg(row.number).arg(start).arg(row.start).arg(row.end)));
            QVERIFY(document.rowStartBefore(start, 2048) <= start);
            document.text(start, document.characterStart(std::min(size, start + 100)));
        }
        ++looks;
        QTest::qWait(1);
    }
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).value<FileFailure>().path));
    QVERIFY(looks > 1);
}

void TestDocument::answersHoldOnceTheFileChanged_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("change");
    QTest::addColumn<double>("cutAt"); // of the text's bytes, for a cut; -1 for a byte
    QTest::addColumn<qint64>("cutBytes");
    // The same places in every run, so that a failure can be had again.
    QRandomGenerator places(1);
    for (int form = 0; form < int(TextForms.size()); ++form) {
        const char *name = TextForms[form].name;
        const auto cut = [&](const char *where, double at, qint64 bytes = 0) {
            QTest::addRow("%s, cut to %s", name, where) << form << int(FileChange::CutShort) << at << bytes;
        };
        cut("0 bytes", -1, 0);
        cut("1 byte", -1, 1);
        cut("inside a character", 0.5, 1);
        cut("between CR and LF", 0.5, 2);
        cut("its middle", 0.5);
        cut("a byte short", 1.0, -1);
        for (int random = 0; random < 3; ++random)
            cut(qPrintable(QString("a random place %1").arg(random)), places.generateDouble());
        const std::pair<FileChange, const char *> others[] = {
            {FileChange::RewrittenWithoutBreaks, "rewritten without breaks"},
            {FileChange::RewrittenAllBreaks, "rewritten all breaks"},
            {FileChange::Grown, "grown"},
            {FileChange::Removed, "removed"},
            {FileChange::Replaced, "replaced"},
        };
        for (const auto &[change, what] : others)
            QTest::addRow("%s, %s", name, what) << form << int(change) << 0.0 << qint64(0);
    }
}

// A text read from its file, which then changes: whatever the view asks of it at its start,
// middle and end is answered as promised (places within the text, rows in order, every unit
// of a decoded stretch with its place), read or not, and the document fails once, naming the
// file. Where a cut falls is chosen on purpose: inside a character, between the CR and the LF
// of a break, at 0 and 1 byte.
void TestDocument::answersHoldOnceTheFileChanged()
{
    QFETCH(int, form);
    QFETCH(int, change);
    QFETCH(double, cutAt);
    QFETCH(qint64, cutBytes);
    const TextForm &textForm = TextForms[form];
    QRandomGenerator random(qHash(QByteArray(QTest::currentDataTag())));
    // Long lines among short ones: the view looks for rows inside lines of kilobytes.
    QString text = randomText(random, 300'000, textForm.isCodePage());
    text.insert(100'000, QString(5000, u'w'));
    const QByteArray bytes = textForm.bytesOf(text);
    const QString path = write(bytes);
    MemoryBudget::setCeiling(0);
    const auto document = open(path);
    MemoryBudget::setCeiling(-1);
    QVERIFY(!document->isHeld() && document->isEditable());
    QSignalSpy failed(document.get(), &Document::failed);

    switch (FileChange(change)) {
    case FileChange::CutShort: {
        qint64 size = cutBytes;
        if (cutAt >= 0) {
            size = qint64(cutAt * bytes.size());
            if (cutBytes == 1) // the second byte of a character of several
                size = qsizetype(bytes.indexOf(textForm.bytesOf(QStringLiteral("\u20AC")).mid(textForm.mark.size()), size)) + 1;
            else if (cutBytes == 2) // after a CR that a LF follows
                size = qsizetype(bytes.indexOf(textForm.bytesOf(QStringLiteral("\r\n")).mid(textForm.mark.size()), size))
                    + (textForm.bytesOf(QStringLiteral("\r")).size() - textForm.mark.size());
            else if (cutBytes == -1)
                size = bytes.size() - 1;
        }
        QVERIFY(size >= 0 && size < bytes.size());
        QVERIFY(QFile::resize(path, size));
        break;
    }
    case FileChange::RewrittenWithoutBreaks:
        QVERIFY(writeFile(path, QByteArray(bytes.size(), 'x')));
        break;
    case FileChange::RewrittenAllBreaks:
        QVERIFY(writeFile(path, QByteArray(bytes.size(), '\n')));
        break;
    case FileChange::Grown: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append) && file.write("more\n") == 5);
        break;
    }
    case FileChange::Removed:
        QVERIFY(QFile::remove(path));
        break;
    case FileChange::Replaced:
        QVERIFY(writeFile(path + ".new", "new\n") && QFile::remove(path) && QFile::rename(path + ".new", path));
        break;
    }

    const qint64 size = document->size();
    const qint64 breaks = document->breakCount();
    QList<qint64> places = {0, 1, 2, size / 2, size - 2, size - 1, size};
    for (int i = 0; i < 200; ++i)
        places << random.bounded(size + 1);
    for (const qint64 place : std::as_const(places)) {
        const QString at = QString("at %1 of %2").arg(place).arg(size);
        const qint64 start = document->characterStart(place);
        QVERIFY2(start >= 0 && start <= size, qPrintable(at));
        for (const qint64 limit : {qint64(8), qint64(2048), size + 1}) {
            const qint64 rowStart = document->rowStartBefore(start, limit);
            QVERIFY2(rowStart == -1 ? start > limit : rowStart >= std::max<qint64>(0, start - limit) && rowStart <= start,
                     qPrintable(QString("%1: row start %2 within %3").arg(at).arg(rowStart).arg(limit)));
            const qint64 rowEnd = document->rowEndAfter(start, limit);
            QVERIFY2(rowEnd == -1 ? size - start > limit : rowEnd >= start && rowEnd <= std::min(size, start + limit),
                     qPrintable(QString("%1: row end %2 within %3").arg(at).arg(rowEnd).arg(limit)));
        }
        const qint64 to = document->characterStart(std::min(size, start + 1500));
        QList<qint64> offsets;
        const QString decoded = document->text(start, to, &offsets);
        QVERIFY2(offsets.size() == decoded.size() + 1 && offsets.constLast() == to
                     && (decoded.isEmpty() || offsets.constFirst() == start)
                     && std::is_sorted(offsets.cbegin(), offsets.cend()),
                 qPrintable(at + ": the places of a decoded stretch"));
        for (const Document::Row &row : {document->rowAt(start), document->row(random.bounded(breaks + 1))}) {
            QVERIFY2(row.number >= 0 && row.number <= breaks && row.start >= 0 && row.start <= row.end
                         && row.end <= row.next && row.next <= size,
                     qPrintable(QString("%1: row %2 is %3-%4-%5").arg(at).arg(row.number).arg(row.start).arg(row.end)
                                    .arg(row.next)));
        }
        QVERIFY(document->lineCount() >= 0);
    }
    document->checkSource();
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).value<FileFailure>().path, path);
    QVERIFY(!document->isEditable());
}

// A text that may never be held stays read from its file, though there is room for it, and
// reads the same as one held.
void TestDocument::textNeverHeldIsReadFromItsFile()
{
    const QByteArray bytes = "first\r\nsecond caf\xC3\xA9\nthird";
    const QString path = write(bytes);
    Document never(Document::open(path), Document::Holding::Never);
    const std::unique_ptr<Document> held = open(path);
    if (!never.isComplete()) {
        QSignalSpy completed(&never, &Document::completed);
        QVERIFY(completed.wait(20000));
    }
    QCOMPARE(held->keeping(), Document::Keeping::Held);
    QCOMPARE(never.keeping(), Document::Keeping::FromFile);
    QCOMPARE(never.lineCount(), 3);
    QCOMPARE(never.text(0, never.size()), held->text(0, held->size()));
}

QTEST_GUILESS_MAIN(TestDocument)
#include "tst_document.moc"

#include "testfiles.h"
#include "textforms.h"
#include "core/text/document.h"
#include "core/text/memorybudget.h"
#include "ui/editor/documentview.h"
#include "ui/editor/rowfinder.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>

namespace {

constexpr qint64 Row = RowFinder::RowBytes;

// Every row of the text, top to bottom.
QList<ViewRow> allRows(const RowFinder &rows)
{
    QList<ViewRow> found{rows.rowAt(0)};
    while (const std::optional<ViewRow> below = rows.rowBelow(found.back()))
        found << *below;
    return found;
}

} // namespace

class TestViewRows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void longLinesAreCutWhereTheyMayBe_data();
    void longLinesAreCutWhereTheyMayBe();
    void shortLinesAreWholeRows_data();
    void shortLinesAreWholeRows();
    void rowsFarIntoALineStillBeingRead();
    void linesEndingNearAMultiple_data();
    void linesEndingNearAMultiple();

private:
    std::unique_ptr<Document> open(const QByteArray &bytes, bool waitForAll = true);
    // The rows of the text, checked against what the rows promise; false with a message when
    // they break it.
    bool rowsHold(const Document &document, QList<ViewRow> *rows, QString *fault) const;
    // Home, End, Up, Down, Page Down and Page Up from each row of the view, which paints each.
    void walkTheView(Document &document, const QList<ViewRow> &rows, const QString &context);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestViewRows::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestViewRows::cleanup()
{
    MemoryBudget::setCeiling(-1);
}

std::unique_ptr<Document> TestViewRows::open(const QByteArray &bytes, bool waitForAll)
{
    const QString path = m_dir->filePath(QStringLiteral("text.txt"));
    if (!writeFile(path, bytes))
        return nullptr;
    auto document = std::make_unique<Document>(path);
    if (waitForAll && !document->isComplete()) {
        QSignalSpy completed(document.get(), &Document::completed);
        completed.wait(20000);
    }
    return document;
}

void TestViewRows::longLinesAreCutWhereTheyMayBe_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("cutAfter"); // the text every row but the last ends with, if any

    QTest::newRow("words") << "lorem ipsum " << QByteArray("UTF-8") << " ";
    QTest::newRow("words, UTF-16") << "lorem ipsum " << QByteArray("UTF-16LE") << " ";
    QTest::newRow("words and punctuation") << "lorem,ipsum;" << QByteArray("UTF-8") << "";
    QTest::newRow("ideographs") << "\u4E2D\u6587\u5B57" << QByteArray("UTF-8") << "";
    QTest::newRow("one endless word") << "abcdefghij" << QByteArray("UTF-8") << "";
    QTest::newRow("accents on letters") << "e\u0301a\u0308" << QByteArray("UTF-8") << "";
    QTest::newRow("emoji") << "\U0001F600\U0001F680" << QByteArray("UTF-16LE") << "";
    QTest::newRow("code page") << "caf\u00E9 na\u00EFve " << QByteArray("windows-1252") << " ";
    // Graphemes whose ends depend on what comes before them: a run of flags pairs its regional
    // indicators from its start (here runs of 800 bytes, longer than what a cut looks at, and
    // within what it looks back at); a joiner's sequence holds what follows the joiner.
    for (const QByteArray &encoding : {QByteArray("UTF-8"), QByteArray("UTF-16LE")}) {
        QTest::addRow("runs of flags, %s", encoding.constData())
            << QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA").repeated(50) + u'x' << encoding << "";
        QTest::addRow("joined emoji, %s", encoding.constData())
            << "\U0001F469\U0001F3FD\u200D\U0001F4BB\U0001F468\u200D\U0001F469\u200D\U0001F467" << encoding << "";
    }
}

// A line many rows long, between short ones: its rows join into it exactly, each one of about
// a row's bytes, cut after a space where there is one, never inside a grapheme; and the row
// found at any place is the one a walk down the rows finds there, and walking up finds them all.
void TestViewRows::longLinesAreCutWhereTheyMayBe()
{
    QFETCH(QString, unit);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, cutAfter);
    const QString line = unit.repeated(int(12 * Row / unit.size()));
    const QString text = QStringLiteral("first\n") + line + QStringLiteral("\r\nlast");
    QStringEncoder encoder(encoding.constData(), encoding.startsWith("UTF-16") ? QStringEncoder::Flag::WriteBom
                                                                                 : QStringEncoder::Flag::Default);
    const std::unique_ptr<Document> document = open(encoder.encode(text));
    QVERIFY(document && document->isComplete());
    const RowFinder rows(*document);
    const QList<ViewRow> found = allRows(rows);
    const Document::Row long_ = document->row(1);
    QString joined;
    qsizetype cuts = 0;
    for (const ViewRow &row : found) {
        if (row.start < long_.start || row.end > long_.end)
            continue;
        const QString shown = document->text(row.start, row.end);
        QVERIFY2(row.end - row.start <= 3 * Row / 2, qPrintable(QString::number(row.end - row.start)));
        QCOMPARE(row.continuesLine, row.start != long_.start);
        QCOMPARE(row.endsLine, row.end == long_.end);
        if (!row.endsLine) {
            ++cuts;
            QVERIFY2(shown.endsWith(cutAfter), qPrintable(shown.right(10)));
            // Between graphemes of the whole line.
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
            graphemes.setPosition(joined.size() + shown.size());
            QVERIFY2(graphemes.isAtBoundary(), qPrintable(QString::number(row.end)));
        }
        joined += shown;
    }
    QCOMPARE(joined, line);
    QVERIFY(cuts >= 8);
    QCOMPARE(document->text(0, document->size()), text.sliced(0).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    QRandomGenerator random(7);
    for (int i = 0; i < 200; ++i) {
        const qint64 place = document->characterStart(random.bounded(document->size() + 1));
        const ViewRow row = rows.rowAt(place);
        QVERIFY2(found.contains(row) && row.start <= place && place <= row.end, qPrintable(QString::number(place)));
    }
    QList<ViewRow> upwards{found.back()};
    while (const std::optional<ViewRow> above = rows.rowAbove(upwards.front()))
        upwards.prepend(*above);
    QCOMPARE(upwards, found);
}

void TestViewRows::shortLinesAreWholeRows_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<qint64>>("starts");

    QTest::newRow("empty") << QByteArray() << QList<qint64>{0};
    QTest::newRow("every break") << QByteArray("a\r\nbc\rd\n\ne") << QList<qint64>{0, 3, 6, 8, 9};
    QTest::newRow("ends with a break") << QByteArray("a\r\n") << QList<qint64>{0, 3};
    QTest::newRow("LF CR is two") << QByteArray("a\n\rb") << QList<qint64>{0, 2, 3};
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0", 10) << QList<qint64>{0, 6};
    // Lines of a row's bytes or less are never cut, whatever multiples of a row they cross.
    QTest::newRow("a full row across a multiple")
        << QByteArray(100, 'x') + "\n" + QByteArray(Row, 'y') + "\n" << QList<qint64>{0, 101, 102 + Row};
}

void TestViewRows::shortLinesAreWholeRows()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<qint64>, starts);
    const std::unique_ptr<Document> document = open(bytes);
    QVERIFY(document && document->isComplete());
    const RowFinder rows(*document);
    QList<qint64> found;
    for (const ViewRow &row : allRows(rows)) {
        QVERIFY(!row.continuesLine && row.endsLine);
        found << row.start;
    }
    QCOMPARE(found, starts);
}

// A text of one line of megabytes, read from its file: the rows around a place deep into it
// are found at once, before the reading has come that far, and are those found once it has.
void TestViewRows::rowsFarIntoALineStillBeingRead()
{
    MemoryBudget::setCeiling(0);
    QByteArray bytes;
    for (int i = 0; bytes.size() < (qsizetype(48) << 20); ++i)
        bytes += "token" + QByteArray::number(i) + (i % 7 ? " " : ";");
    const std::unique_ptr<Document> document = open(bytes, false);
    QVERIFY(document);
    // Each place's row and the rows on either side of it (none above the first).
    const auto rowsAround = [&](const RowFinder &rows) {
        QList<std::optional<ViewRow>> found;
        for (const qint64 place : {bytes.size() - 1, bytes.size() / 2, qint64(5)}) {
            const ViewRow row = rows.rowAt(place);
            found << row << rows.rowAbove(row) << rows.rowBelow(row);
        }
        return found;
    };
    const QList<std::optional<ViewRow>> early = rowsAround(RowFinder(*document));
    QSignalSpy completed(document.get(), &Document::completed);
    QVERIFY(document->isComplete() || completed.wait(20000));
    const QList<std::optional<ViewRow>> late = rowsAround(RowFinder(*document));
    QVERIFY(early == late);
    QVERIFY(late[0]->endsLine && late[0]->continuesLine && late[0]->end == bytes.size() && !late[2]);
    QVERIFY(!late[3]->endsLine && late[3]->continuesLine && late[4]->end == late[3]->start);
    QVERIFY(!late[6]->continuesLine && late[6]->start == 0 && !late[7]);
}

void TestViewRows::linesEndingNearAMultiple_data()
{
    addTextFormRows();
}

// A long line that ends a unit before, at or a unit after a multiple of a row's bytes from the
// text's start: at the text's start, after a short line, moved there by a line break typed
// before it, and at the text's end. Its last row ends at its end and begins at its last cut, however the place at its
// end is looked at (a place at a multiple lies at no cut when it is the line's end); the rows
// tile the text and every move from each of them lands on a row of it.
void TestViewRows::linesEndingNearAMultiple()
{
    QFETCH(int, form);
    QFETCH(bool, held);
    const TextForm &how = TextForms[form];
    MemoryBudget::setCeiling(held ? -1 : 0);
    const qint64 unit = how.bytesOf(QStringLiteral("a")).size() - how.mark.size();
    const qint64 shortLine = how.bytesOf(QStringLiteral("ab\n")).size() - how.mark.size();
    // A code page text holds a byte that is no UTF-8, or it would be read as UTF-8.
    const QString last = QStringLiteral("\nlast") + (how.isCodePage() ? QStringLiteral("\u00E9") : QString());
    // Where the line lies: first, after a short line, after a break typed before it, or as the
    // whole text.
    enum Shape { AtStart, AfterShortLine, AfterTypedBreak, WholeText };
    for (const QString &pattern : {QStringLiteral("lorem ipsum dolor sit amet, "), QStringLiteral("x")}) {
        for (const Shape before : {AtStart, AfterShortLine, AfterTypedBreak, WholeText}) {
            for (qint64 multiple = Row; multiple <= 5 * Row; multiple += Row) {
                for (const qint64 end : {multiple - unit, multiple, multiple + unit}) {
                    // The line's bytes before the edit: a typed CR LF is two bytes of UTF-8.
                    const qint64 start = before == AfterShortLine ? shortLine : before == AfterTypedBreak ? 2 : 0;
                    QString line = pattern.repeated(int(end / pattern.size()) + 1).left((end - start) / unit);
                    QString text = (before == AfterShortLine ? QStringLiteral("ab\n") : QString()) + line + last;
                    if (before == WholeText)
                        text = how.isCodePage() ? line.replace(0, 1, u'\u00E9') : line;
                    const std::unique_ptr<Document> document = open(how.bytesOf(text));
                    QVERIFY(document && document->isEditable());
                    if (before == AfterTypedBreak)
                        document->replace(0, 0, u"\n");
                    const QString context = QStringLiteral("line [%1, %2) of \"%3\"").arg(start).arg(end).arg(pattern);
                    QCOMPARE(document->row(before == AtStart || before == WholeText ? 0 : 1).end, end);
                    QList<ViewRow> rows;
                    QString fault;
                    QVERIFY2(rowsHold(*document, &rows, &fault), qPrintable(context + ": " + fault));
                    // A cut near each multiple well past the line's start, and only there.
                    qsizetype lineRows = 1;
                    for (qint64 m = Row; m < end; m += Row)
                        lineRows += m > start + Row / 2 && end - start > Row;
                    QVERIFY2(std::count_if(rows.begin(), rows.end(), [&](const ViewRow &row) {
                                 return row.start >= start && row.end <= end;
                             }) == lineRows, qPrintable(context));
                    // The view's moves, once for each way a line ends near a multiple.
                    if (pattern.size() > 1)
                        walkTheView(*document, rows, context);
                    if (QTest::currentTestFailed())
                        return;
                }
            }
        }
    }
}

bool TestViewRows::rowsHold(const Document &document, QList<ViewRow> *rows, QString *fault) const
{
    const RowFinder finder(document);
    *rows = allRows(finder);
    const auto describe = [](const ViewRow &row) { return QStringLiteral("[%1, %2)").arg(row.start).arg(row.end); };
    for (qsizetype i = 0; i < rows->size(); ++i) {
        const ViewRow &row = rows->at(i);
        if (row.start < 0 || row.start > row.end || row.end > document.size() || row.end - row.start > 3 * Row / 2) {
            *fault = QStringLiteral("row %1 is %2").arg(i).arg(describe(row));
            return false;
        }
        // Each row goes on where the one above ended, or begins the line after its break.
        const qint64 expected = i == 0 ? 0 : rows->at(i - 1).endsLine ? document.rowAt(rows->at(i - 1).end).next : rows->at(i - 1).end;
        const Document::Row line = document.rowAt(row.start);
        if (row.start != expected || row.continuesLine != (row.start != line.start) || row.endsLine != (row.end == line.end)) {
            *fault = QStringLiteral("row %1 %2 follows %3").arg(i).arg(describe(row), i ? describe(rows->at(i - 1)) : QString());
            return false;
        }
    }
    // The places around each row's ends, where a row found from a place may go wrong.
    QList<qint64> places;
    document.text(0, document.size(), &places);
    places.erase(std::unique(places.begin(), places.end()), places.end());
    places.removeIf([rows](qint64 place) {
        return std::none_of(rows->begin(), rows->end(), [place](const ViewRow &row) {
            return std::abs(place - row.start) <= 16 || std::abs(place - row.end) <= 16;
        });
    });
    for (const qint64 place : places) {
        const ViewRow row = finder.rowAt(place);
        // A place where a line is cut begins the row below the cut.
        if (!rows->contains(row) || place < row.start || place > row.end || (place == row.end && !row.endsLine)) {
            *fault = QStringLiteral("the row at %1 is %2").arg(place).arg(describe(row));
            return false;
        }
    }
    QList<ViewRow> upwards{rows->back()};
    while (const std::optional<ViewRow> above = finder.rowAbove(upwards.front()))
        upwards.prepend(*above);
    if (upwards != *rows) {
        *fault = QStringLiteral("walking up finds other rows");
        return false;
    }
    return true;
}

void TestViewRows::walkTheView(Document &document, const QList<ViewRow> &rows, const QString &context)
{
    DocumentView view;
    view.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    // A few rows high, so that a page is a few rows.
    view.resize(360, 100);
    view.setDocument(&document);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The row that begins at the place, or -1.
    const auto rowIndexOf = [&](qint64 start) {
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const ViewRow &row) { return row.start == start; });
        return found == rows.end() ? qsizetype(-1) : qsizetype(found - rows.begin());
    };
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(&view, key);
        view.viewport()->repaint();
        return view.caretPosition();
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString at = QStringLiteral("%1, row %2").arg(context).arg(i);
        view.setSelection(rows[i].start, rows[i].start);
        QVERIFY2(press(Qt::Key_End) == rows[i].end, qPrintable(at));
        const int top = view.caretRect().top();
        QVERIFY2(press(Qt::Key_Home) == rows[i].start && view.caretRect().top() == top, qPrintable(at));
        if (i + 1 < rows.size()) {
            press(Qt::Key_End);
            press(Qt::Key_Down);
            QVERIFY2(press(Qt::Key_Home) == rows[i + 1].start, qPrintable(at));
            press(Qt::Key_End);
            press(Qt::Key_Up);
            QVERIFY2(press(Qt::Key_Home) == rows[i].start, qPrintable(at));
        }
        press(Qt::Key_PageDown);
        const qsizetype paged = rowIndexOf(press(Qt::Key_Home));
        QVERIFY2(paged > i || paged == rows.size() - 1, qPrintable(at));
        press(Qt::Key_PageUp);
        const qsizetype back = rowIndexOf(press(Qt::Key_Home));
        QVERIFY2(back >= 0 && (back < paged || paged == 0), qPrintable(at));
    }
}

QTEST_MAIN(TestViewRows)
#include "tst_viewrows.moc"

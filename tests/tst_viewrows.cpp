#include "testfiles.h"
#include "core/document.h"
#include "core/memorybudget.h"
#include "ui/rowfinder.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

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

private:
    std::unique_ptr<Document> open(const QByteArray &bytes, bool waitForAll = true);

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
            const QString next = document->text(row.end, document->characterStart(row.end + 8));
            QVERIFY2(!next.front().isMark() && !next.front().isLowSurrogate(), qPrintable(next));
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

QTEST_MAIN(TestViewRows)
#include "tst_viewrows.moc"

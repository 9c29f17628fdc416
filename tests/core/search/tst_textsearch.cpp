#include "splitdriver.h"
#include "testfiles.h"
#include "textforms.h"
#include "core/search/searchrun.h"
#include "core/search/textsearch.h"
#include "core/text/document.h"
#include "core/text/documenttext.h"
#include "core/text/memorybudget.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Words of both cases, letters of the code page beyond ASCII and others beyond it (but for the
// code page), in lines of every break.
QString randomText(QRandomGenerator &random, bool codePage)
{
    static const QStringList words = {"needle", "Needle", "NEEDLE", "hay", "stack", "\u00E9t\u00E9", "\u00C9T\u00C9",
                                      "na\u00EFve", "\u20AC", "nee", "dle"};
    static const QStringList wide = {"\u4E2D\u6587", "\U0001F600", "\u0101"};
    static const QStringList breaks = {"\n", "\r\n", "\r", " ", " ", " "};
    QString text;
    const int count = random.bounded(0, 400);
    for (int i = 0; i < count; ++i) {
        text += !codePage && random.bounded(8) == 0 ? wide.at(random.bounded(wide.size()))
                                                      : words.at(random.bounded(words.size()));
        text += breaks.at(random.bounded(breaks.size()));
    }
    return text;
}

QString seen(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

} // namespace

class TestTextSearch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { MemoryBudget::setCeiling(-1); }
    void findsWhatTheModelFinds_data();
    void findsWhatTheModelFinds();
    void matchesAcrossTheChunksItReads_data();
    void matchesAcrossTheChunksItReads();
    void searchRunWrapsAtTheEnds_data();
    void searchRunWrapsAtTheEnds();
    void searchRunStopsWhenAsked();
};

void TestTextSearch::findsWhatTheModelFinds_data()
{
    addTextFormRows();
}

// Random texts, some edited into pieces, searched from random places both ways, with and
// without case, for words that are there (in another case, across pieces) and that are not:
// every match is where QString finds it in the same text.
void TestTextSearch::findsWhatTheModelFinds()
{
    QFETCH(int, form);
    QFETCH(bool, held);
    const TextForm &how = TextForms[form];
    const bool codePage = how.isCodePage();
    QRandomGenerator random(quint32(form * 2 + held + 3));
    QTemporaryDir dir;
    MemoryBudget::setCeiling(held ? -1 : 0);
    for (int round = 0; round < 20; ++round) {
        QString original = randomText(random, codePage);
        if (codePage)
            original += u'\u00FC'; // a byte that is no UTF-8, or the text would be read as UTF-8
        const QString path = dir.filePath(QString("text%1.txt").arg(round));
        QVERIFY(writeFile(path, how.bytesOf(original)));
        Document document(path);
        QSignalSpy completed(&document, &Document::completed);
        QVERIFY(document.isComplete() || completed.wait());
        QString model = seen(original);
        // Edits now and then, so that matches cross from the file's bytes into typed text.
        for (int edit = 0; edit < (round % 2) * 8; ++edit) {
            QList<qint64> offsets;
            document.text(0, document.size(), &offsets);
            qsizetype at = random.bounded(model.size() + 1);
            if (at < model.size() && model.at(at).isLowSurrogate())
                --at;
            const QString typed = QStringList{"dle", "Nee", "\u00E9", "x"}.at(random.bounded(4));
            document.replace(offsets.at(at), offsets.at(at), typed);
            model.insert(at, typed);
        }
        QList<qint64> offsets;
        QCOMPARE(document.text(0, document.size(), &offsets), model);
        const DocumentText contents = document.contents();
        for (int query = 0; query < 30; ++query) {
            static const QStringList needles = {"needle", "NEEDLE", "Needle", "eedl", "\u00E9t\u00E9", "\u00C9T\u00C9",
                                                "dle\nhay", "\U0001F600", "absent", "e", "\u20AC"};
            const QString needle = needles.at(random.bounded(needles.size()));
            const bool caseSensitive = random.bounded(2) == 0;
            const bool backward = random.bounded(2) == 0;
            qsizetype from = random.bounded(model.size() + 1);
            if (from < model.size() && model.at(from).isLowSurrogate())
                --from;
            const Qt::CaseSensitivity sensitivity = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
            // Forward: the first match that begins at or after the place; backward: the last that
            // begins before it.
            qsizetype expected = backward ? (from == 0 ? -1 : model.lastIndexOf(needle, from - 1, sensitivity))
                                          : model.indexOf(needle, from, sensitivity);
            // A match never takes in a line break, as in a text box.
            if (needle.contains(u'\n'))
                expected = -1;
            const TextSearch search(needle, caseSensitive);
            const std::optional<TextSearch::Match> found =
                backward ? search.find(contents, 0, offsets.at(from), true) : search.find(contents, offsets.at(from), contents.size(), false);
            const QString context = QString("round %1: \"%2\" %3, %4, from %5 in \"%6\"")
                                        .arg(round).arg(needle).arg(caseSensitive ? "with case" : "without case")
                                        .arg(backward ? "backward" : "forward").arg(from).arg(model.left(200));
            QVERIFY2(found.has_value() == (expected >= 0), qPrintable(context));
            if (found) {
                QVERIFY2(found->from == offsets.at(expected), qPrintable(context + QString(": found at %1").arg(found->from)));
                QVERIFY2(found->to == offsets.at(expected + needle.size()), qPrintable(context));
            }
        }
    }
}

void TestTextSearch::matchesAcrossTheChunksItReads_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QByteArray>("mark");
    QTest::newRow("held, with case") << true << true << QByteArray();
    QTest::newRow("from the file, without case") << false << false << QByteArray();
    QTest::newRow("UTF-16, from the file, without case") << false << false << QByteArray("\xFF\xFE");
}

// A text of megabytes is read a megabyte at a time: a match across the edge of two is found,
// forward and backward, at every place around the edge.
void TestTextSearch::matchesAcrossTheChunksItReads()
{
    QFETCH(bool, held);
    QFETCH(bool, caseSensitive);
    QFETCH(QByteArray, mark);
    const bool utf16 = !mark.isEmpty();
    QTemporaryDir dir;
    MemoryBudget::setCeiling(held ? -1 : 0);
    constexpr qsizetype Edge = qsizetype(1) << 20;
    for (qsizetype before = -7; before <= 7; ++before) {
        const qsizetype at = (utf16 ? Edge / 2 : Edge) + before;
        const QString text = QString(at, u'x') + "N\u00E9edle" + QString(Edge / 2, u'y');
        QStringEncoder encoder(utf16 ? "UTF-16LE" : "UTF-8");
        const QString path = dir.filePath(QString("text%1.txt").arg(before + 7));
        QVERIFY(writeFile(path, mark + QByteArray(encoder.encode(text))));
        Document document(path);
        QSignalSpy completed(&document, &Document::completed);
        QVERIFY(document.isComplete() || completed.wait());
        const TextSearch search(caseSensitive ? "N\u00E9edle" : "n\u00C9EDLE", caseSensitive);
        const qint64 place = utf16 ? at * 2 : at;
        const std::optional<TextSearch::Match> forward = search.find(document.contents(), 0, document.size(), false);
        QVERIFY(forward);
        QCOMPARE(forward->from, place);
        const std::optional<TextSearch::Match> backward = search.find(document.contents(), 0, document.size(), true);
        QVERIFY(backward);
        QCOMPARE(backward->from, place);
        QVERIFY(!search.find(document.contents(), place + 1, document.size(), false));
    }
}

void TestTextSearch::searchRunWrapsAtTheEnds_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<qint64>("found"); // -1 for none
    QTest::addColumn<bool>("wrapped");

    // "one needle two needle three": needles at 4 and 15.
    QTest::newRow("forward to the first") << qint64(0) << false << qint64(4) << false;
    QTest::newRow("forward from the first") << qint64(4) << false << qint64(4) << false;
    QTest::newRow("forward past the first") << qint64(5) << false << qint64(15) << false;
    QTest::newRow("forward past the last wraps") << qint64(16) << false << qint64(4) << true;
    QTest::newRow("forward from the end wraps") << qint64(27) << false << qint64(4) << true;
    QTest::newRow("back from the end") << qint64(27) << true << qint64(15) << false;
    QTest::newRow("back from the last") << qint64(15) << true << qint64(4) << false;
    QTest::newRow("back from the first wraps") << qint64(4) << true << qint64(15) << true;
    QTest::newRow("back from the start wraps") << qint64(0) << true << qint64(15) << true;
}

void TestTextSearch::searchRunWrapsAtTheEnds()
{
    QFETCH(qint64, from);
    QFETCH(bool, backward);
    QFETCH(qint64, found);
    QFETCH(bool, wrapped);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a.txt"), "one needle two needle three"));
    Document document(dir.filePath("a.txt"));
    QSignalSpy completed(&document, &Document::completed);
    QVERIFY(document.isComplete() || completed.wait());

    SearchRun run(document.contents(), "Needle", false, backward, from);
    QSignalSpy foundSpy(&run, &SearchRun::found);
    QVERIFY(foundSpy.wait());
    QCOMPARE(foundSpy.at(0).at(0).toLongLong(), found);
    QCOMPARE(foundSpy.at(0).at(1).toLongLong(), found + 6);
    QCOMPARE(foundSpy.at(0).at(2).toBool(), wrapped);

    SearchRun absent(document.contents(), "needles", true, backward, from);
    QSignalSpy notFound(&absent, &SearchRun::notFound);
    QVERIFY(notFound.wait());
}

// Stopped, or deleted, during a search of a large text read from its file: no word from it,
// and no wait for the whole text to be read.
void TestTextSearch::searchRunStopsWhenAsked()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a.txt"), QByteArray(64 << 20, 'x')));
    MemoryBudget::setCeiling(0);
    Document document(dir.filePath("a.txt"));
    QSignalSpy completed(&document, &Document::completed);
    QVERIFY(document.isComplete() || completed.wait());
    auto run = std::make_unique<SearchRun>(document.contents(), "needle", true, false, 0);
    QSignalSpy ended(run.get(), &SearchRun::notFound);
    run->stop();
    QVERIFY(!ended.wait(500));
    run = std::make_unique<SearchRun>(document.contents(), "needle", true, false, 0);
    run.reset();
}

QTEST_GUILESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"

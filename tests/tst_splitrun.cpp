#include "testfiles.h"
#include "fakesplitwindow.h"

#include "core/failure.h"
#include "core/splitrun.h"
#include "core/textdecoder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

} // namespace

class TestSplitRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void partSizes_data();
    void partSizes();
    void partFileFormat();
    void validation_data();
    void validation();
    void stopDuringPart2Of5();
    void stopDuringLastPartIsCleared();
    void overwritesEarlierParts();
    void utf16SourceWritesCodePage();
    void charactersOutsideCodePageWriteUtf8();
    void codePageBytesSurviveEveryPartCount();
    void unwritablePartReturnsToIdle();
    void refusesToOverwriteSource_data();
    void refusesToOverwriteSource();

private:
    QString partPath(int number) const { return m_out->filePath(QString("Part%1.txt").arg(number)); }

    std::unique_ptr<QTemporaryDir> m_out;
    FakeSplitWindow m_window;
};

void TestSplitRun::init()
{
    m_out = std::make_unique<QTemporaryDir>();
    m_window = FakeSplitWindow();
    m_window.source = "/docs/novel.txt";
    m_window.folder = m_out->path();
}

void TestSplitRun::partSizes_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("parts");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QStringList>("percents");

    QTest::newRow("10 in 3") << 10 << 3 << QList<int>{3, 3, 4} << QStringList{"%33", "%66", "%100"};
    QTest::newRow("10 in 10") << 10 << 10 << QList<int>(10, 1)
                              << QStringList{"%10", "%20", "%30", "%40", "%50", "%60", "%70",
                                             "%80", "%90", "%100"};
    QTest::newRow("5 in 2") << 5 << 2 << QList<int>{2, 3} << QStringList{"%50", "%100"};
    QTest::newRow("per 0: empty parts, last takes all") << 3 << 5 << QList<int>{0, 0, 0, 0, 3}
                                                        << QStringList{"%20", "%40", "%60", "%80", "%100"};
    QTest::newRow("one part") << 4 << 1 << QList<int>{4} << QStringList{"%100"};
}

void TestSplitRun::partSizes()
{
    QFETCH(int, lines);
    QFETCH(int, parts);
    QFETCH(QList<int>, sizes);
    QFETCH(QStringList, percents);

    m_window.setText(numberedLines(lines));
    m_window.parts = parts;
    SplitRun(m_window).run();

    int next = 0;
    for (int part = 1; part <= parts; ++part) {
        QByteArray expected;
        for (int i = 0; i < sizes.at(part - 1); ++i)
            expected += "line " + QByteArray::number(next++) + "\r\n";
        QCOMPARE(readFile(partPath(part)), expected);
    }
    QVERIFY(!QFile::exists(partPath(parts + 1)));
    QCOMPARE(m_window.percentsSeen, percents + QStringList{"%0"});
    QCOMPARE(m_window.boxes, QStringList{"Lintrel -Done-: File is splitted successfully!"});
    QCOMPARE(m_window.progressMaximum, parts);
    QCOMPARE(m_window.progressPosition, 0);
    QCOMPARE(m_window.activity, QString());
    QCOMPARE(m_window.controlSets, (QList<ControlSet>{ControlSet::Running, ControlSet::Idle}));
    QCOMPARE(m_window.eventPasses, parts);
    QCOMPARE(m_window.waited, parts * 100ms);
    QVERIFY(m_window.buffer.isEmpty());
}

// Every line ends with CR LF, the last included; the text's own breaks, whatever they were,
// are CR LF too.
void TestSplitRun::partFileFormat()
{
    m_window.setText("a\n\nb\rc");
    m_window.parts = 2;
    SplitRun(m_window).run();
    QCOMPARE(readFile(partPath(1)), QByteArray("a\r\n\r\n"));
    QCOMPARE(readFile(partPath(2)), QByteArray("b\r\nc\r\n"));
}

void TestSplitRun::validation_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<double>("parts");
    QTest::addColumn<QString>("message");

    QTest::newRow("nothing loaded, no folder") << "" << QByteArray() << "" << 2.0 << "File is not selected.";
    QTest::newRow("no lines") << "/docs/a.txt" << QByteArray() << "." << 2.0 << "No text to splitt.";
    QTest::newRow("empty folder") << "/docs/a.txt" << QByteArray("x") << "" << 2.0
                                  << "Output folder is not selected.";
    QTest::newRow("placeholder, even when such a folder exists")
        << "/docs/a.txt" << QByteArray("x") << "Select Output Folder" << 2.0
        << "Output folder is not selected.";
    QTest::newRow("missing folder") << "/docs/a.txt" << QByteArray("x") << "no such folder" << 2.0
                                    << "Selected folder does not exists.";
    QTest::newRow("folder is a file") << "/docs/a.txt" << QByteArray("x") << "a file" << 2.0
                                      << "Selected folder does not exists.";
    QTest::newRow("part count 0") << "/docs/a.txt" << QByteArray("x") << "." << 0.0
                                  << "Number of chunks must be at least 1.";
    QTest::newRow("part count negative") << "/docs/a.txt" << QByteArray("x") << "." << -5.0
                                         << "Number of chunks must be at least 1.";
}

void TestSplitRun::validation()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, text);
    QFETCH(QString, folder);
    QFETCH(double, parts);
    QFETCH(QString, message);

    // Relative folder texts are taken against the current directory.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(m_out->path());
    QVERIFY(QDir().mkdir("Select Output Folder"));
    QVERIFY(writeFile("a file", "x"));

    m_window.source = source;
    m_window.setText(text);
    m_window.folder = folder;
    m_window.parts = parts;
    SplitRun(m_window).run();
    QDir::setCurrent(previous);

    QCOMPARE(m_window.boxes, QStringList{"Error: " + message});
    QVERIFY(m_window.controlSets.isEmpty());
    QCOMPARE(m_window.progressMaximum, 0);
    QCOMPARE(m_window.percentsSeen, QStringList());
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files), QStringList{"a file"});
}

void TestSplitRun::stopDuringPart2Of5()
{
    m_window.setText(numberedLines(10));
    m_window.parts = 5;
    m_window.duringEvents = [this](int pass) {
        if (pass == 2)
            m_window.stop = true;
    };
    SplitRun(m_window).run();

    QCOMPARE(readFile(partPath(1)), QByteArray("line 0\r\nline 1\r\n"));
    QCOMPARE(readFile(partPath(2)), QByteArray("line 2\r\nline 3\r\n"));
    QVERIFY(!QFile::exists(partPath(3)));
    QCOMPARE(m_window.boxes, QStringList{"Lintrel: Stopped by user!"});
    QCOMPARE(m_window.stop, false);
    QCOMPARE(m_window.progressPosition, 0);
    QCOMPARE(m_window.percent, QString("%0"));
    QCOMPARE(m_window.activity, QString());
    QCOMPARE(m_window.controlSets, (QList<ControlSet>{ControlSet::Running, ControlSet::Idle}));
}

void TestSplitRun::stopDuringLastPartIsCleared()
{
    m_window.setText(numberedLines(4));
    m_window.parts = 2;
    m_window.duringEvents = [this](int pass) {
        if (pass == 2)
            m_window.stop = true;
    };
    SplitRun(m_window).run();
    QCOMPARE(m_window.boxes, QStringList{"Lintrel -Done-: File is splitted successfully!"});
    QCOMPARE(m_window.stop, false);
    QVERIFY(QFile::exists(partPath(2)));
}

void TestSplitRun::overwritesEarlierParts()
{
    QVERIFY(writeFile(partPath(1), QByteArray(5000, 'z')));
    m_window.setText("a\r\nb\r\n");
    SplitRun(m_window).run();
    QCOMPARE(readFile(partPath(1)), QByteArray("a\r\n"));
    QCOMPARE(readFile(partPath(2)), QByteArray("b\r\n"));
}

void TestSplitRun::utf16SourceWritesCodePage()
{
    // "é€" then a break, "ü": all in the code page.
    m_window.setText(QByteArray("\xFF\xFE\xE9\0\xAC\x20\n\0\xFC\0", 10));
    SplitRun(m_window).run();
    QCOMPARE(readFile(partPath(1)), QByteArray("\xE9\x80\r\n"));
    QCOMPARE(readFile(partPath(2)), QByteArray("\xFC\r\n"));
}

// A character the code page lacks would be lost: every part of the run is UTF-8 instead,
// with a mark, and reads back as the same text.
void TestSplitRun::charactersOutsideCodePageWriteUtf8()
{
    const QString text = u"caf\u00E9\r\n\u4E2D\u6587\r\n\U0001F600\r\n"_qs;
    m_window.setText("\xEF\xBB\xBF" + text.toUtf8());
    m_window.parts = 3;
    SplitRun(m_window).run();
    QString joined;
    for (int part = 1; part <= 3; ++part) {
        const QByteArray bytes = readFile(partPath(part));
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        joined += QString::fromUtf8(TextDecoder::decode(bytes));
    }
    QCOMPARE(joined, text);
    QCOMPARE(m_window.boxes, QStringList{"Lintrel -Done-: File is splitted successfully!"});
}

void TestSplitRun::codePageBytesSurviveEveryPartCount()
{
    QByteArray source;
    QRandomGenerator random(1252);
    for (int line = 0; line < 300; ++line) {
        const int length = random.bounded(40);
        for (int i = 0; i < length; ++i) {
            char byte;
            do
                byte = char(random.bounded(256));
            while (byte == '\r' || byte == '\n');
            source += byte;
        }
        source += line % 3 == 0 ? "\n" : "\r\n";
    }
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n')
            source += char(b);
    }
    QByteArray expected = source;
    expected.replace("\r\n", "\n").replace("\n", "\r\n");
    expected += "\r\n";

    for (int parts : {1, 2, 3, 7, 64, 301}) {
        init();
        m_window.setText(source);
        m_window.parts = parts;
        SplitRun(m_window).run();
        QByteArray joined;
        for (int part = 1; part <= parts; ++part)
            joined += readFile(partPath(part));
        QVERIFY2(joined == expected, qPrintable(QString("%1 parts").arg(parts)));
    }
}

void TestSplitRun::unwritablePartReturnsToIdle()
{
    QVERIFY(QDir(m_out->path()).mkdir("Part2.txt"));
    m_window.setText(numberedLines(6));
    m_window.parts = 3;
    try {
        SplitRun(m_window).run();
        QFAIL("no failure");
    } catch (const Failure &failure) {
        QVERIFY2(failure.message().contains(partPath(2)), qPrintable(failure.message()));
    }
    QCOMPARE(readFile(partPath(1)), QByteArray("line 0\r\nline 1\r\n"));
    QVERIFY(!QFile::exists(partPath(3)));
    QVERIFY(m_window.buffer.isEmpty());
    QCOMPARE(m_window.stop, false);
    QCOMPARE(m_window.progressPosition, 0);
    QCOMPARE(m_window.percent, QString("%0"));
    QCOMPARE(m_window.activity, QString());
    QCOMPARE(m_window.controlSets, (QList<ControlSet>{ControlSet::Running, ControlSet::Idle}));
    QVERIFY(m_window.boxes.isEmpty());
}

void TestSplitRun::refusesToOverwriteSource_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("folderSuffix");
    QTest::addColumn<NamingScheme>("scheme");

    QTest::newRow("Index over 1.txt") << "1.txt" << "" << NamingScheme::Index;
    QTest::newRow("Part + Index over Part2.txt") << "Part2.txt" << "" << NamingScheme::PartIndex;
    QTest::newRow("folder written another way") << "Part1.txt" << "/./" << NamingScheme::PartIndex;
    QTest::newRow("through a link") << "Part1.txt" << "/link" << NamingScheme::PartIndex;
}

void TestSplitRun::refusesToOverwriteSource()
{
    QFETCH(QString, sourceName);
    QFETCH(QString, folderSuffix);
    QFETCH(NamingScheme, scheme);

    QVERIFY(QFile::link(m_out->path(), m_out->filePath("link")));
    const QByteArray original = "1\r\n2\r\n3\r\n";
    m_window.source = m_out->filePath(sourceName);
    QVERIFY(writeFile(m_window.source, original));
    m_window.folder = m_out->path() + folderSuffix;
    m_window.scheme = scheme;
    m_window.setText(original);
    m_window.parts = 3;
    SplitRun(m_window).run();

    QCOMPARE(m_window.boxes, QStringList{"Error: A part would overwrite the source file."});
    QCOMPARE(readFile(m_window.source), original);
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files).size(), 1);
    QVERIFY(m_window.controlSets.isEmpty());
}

QTEST_GUILESS_MAIN(TestSplitRun)
#include "tst_splitrun.moc"

/*
 * Splits small texts into real files in a temporary folder and compares the bytes on disk, the
 * percentages, the message boxes and any refusal or failure with what is expected. The cases go
 * through splitFile(), which takes the settings, the text and, where given, a callback for each
 * part's start, and returns an outcome; two cases drive SplitRun directly so that they can hand it
 * a SplitText of their own. All paths come from the folder held in m_out, which init() replaces,
 * so a path taken before a call of init() does not lead into the new folder.
 */
#include "splitdriver.h"
#include "testfiles.h"

#include "core/shared/workerthread.h"
#include "core/split/partwriter.h"
#include "core/split/splitrun.h"
#include "core/split/splittext.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTest>

#include <atomic>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Compared character for character with the boxes of an outcome, so any change of the message's
// wording has to be made here too.
const QString Done = QStringLiteral("Lintrel -Done-: File is splitted successfully!");

} // namespace

class TestSplitRun : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot of this name before each test function and each data row; a slot ending
    // in _data supplies the rows of the test it is named after.
    void init();
    void partSizes_data();
    void partSizes();
    void partFileFormat();
    void refusals_data();
    void refusals();
    void stopDuringPart2Of5();
    void stopDuringLastPartIsTooLate();
    void partTakesItsNameOnlyOnceBegun_data();
    void partTakesItsNameOnlyOnceBegun();
    void partsAreWrittenOffTheCallersThread();
    void overwritesEarlierParts();
    void utf16SourceWritesCodePage();
    void charactersOutsideCodePageWriteUtf8();
    void codePageBytesSurviveEveryPartCount();
    void unwritablePartEndsTheRun();
    void refusesToOverwriteSource_data();
    void refusesToOverwriteSource();
    void failedEncodingEndsTheRun();
    void partTakenAwayIsWrittenAgainInTheNext();

private:
    // Fits NamingScheme::PartIndex with a .txt source only; tests of other schemes build their
    // names themselves.
    QString partPath(int number) const { return m_out->filePath(QString("Part%1.txt").arg(number)); }
    SplitSettings settings(int parts) const;

    // Assigning a new folder deletes the previous one with its contents.
    std::unique_ptr<QTemporaryDir> m_out;
};

void TestSplitRun::init()
{
    m_out = std::make_unique<QTemporaryDir>();
}

SplitSettings TestSplitRun::settings(int parts) const
{
    // No test creates this source file: the text is handed over separately, and the path serves
    // the run as a name.
    return SplitSettings{"/docs/novel.txt", m_out->path(), parts, NamingScheme::PartIndex};
}

void TestSplitRun::partSizes_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("parts");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QStringList>("percents");

    QTest::newRow("10 in 3") << 10 << 3 << QList<int>{3, 3, 4} << QStringList{"%33", "%66", "%100"};
    // The parentheses matter: QList<int>(10, 1) is ten ones, while braces would make a list of the
    // two numbers 10 and 1.
    QTest::newRow("10 in 10") << 10 << 10 << QList<int>(10, 1)
                              << QStringList{"%10", "%20", "%30", "%40", "%50", "%60", "%70",
                                             "%80", "%90", "%100"};
    // Each part takes the whole-number quotient and the last one the remainder as well: 5 / 2 = 2,
    // so the sizes are 2 and 5 - 2 = 3.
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

    const SplitOutcome outcome = splitFile(settings(parts), numberedLines(lines));

    int next = 0;
    for (int part = 1; part <= parts; ++part) {
        QByteArray expected;
        for (int i = 0; i < sizes.at(part - 1); ++i)
            expected += "line " + QByteArray::number(next++) + "\r\n";
        QCOMPARE(readFile(partPath(part)), expected);
    }
    QVERIFY(!QFile::exists(partPath(parts + 1)));
    QCOMPARE(outcome.percents, percents);
    QCOMPARE(outcome.boxes, QStringList{Done});
    QCOMPARE(outcome.partCount, parts);
}

// Every line ends with CR LF, the last included; the text's own breaks, whatever they were,
// are CR LF too.
void TestSplitRun::partFileFormat()
{
    // LF and a lone CR both end a line, and the empty line counts: the four lines are "a", "", "b"
    // and "c", two to a part.
    splitFile(settings(2), "a\n\nb\rc");
    QCOMPARE(readFile(partPath(1)), QByteArray("a\r\n\r\n"));
    QCOMPARE(readFile(partPath(2)), QByteArray("b\r\nc\r\n"));
}

void TestSplitRun::refusals_data()
{
    using Refusal = SplitRun::Refusal;
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("parts");
    QTest::addColumn<Refusal>("refusal");

    // Source, text and folder are all missing here, yet only the missing source is reported: this
    // row fixes which reason comes first.
    QTest::newRow("nothing loaded, no folder") << "" << QByteArray() << "" << 2 << Refusal::NoSourceFile;
    // The folder "." is the temporary one, since the test makes that the current directory.
    QTest::newRow("no lines") << "/docs/a.txt" << QByteArray() << "." << 2 << Refusal::NoText;
    QTest::newRow("empty folder") << "/docs/a.txt" << QByteArray("x") << "" << 2 << Refusal::NoFolder;
    QTest::newRow("missing folder") << "/docs/a.txt" << QByteArray("x") << "no such folder" << 2
                                    << Refusal::FolderMissing;
    // The test creates "a file" beforehand; a path that exists but is no folder is refused like a
    // missing one.
    QTest::newRow("folder is a file") << "/docs/a.txt" << QByteArray("x") << "a file" << 2
                                      << Refusal::FolderMissing;
    QTest::newRow("part count 0") << "/docs/a.txt" << QByteArray("x") << "." << 0 << Refusal::TooFewParts;
    QTest::newRow("part count negative") << "/docs/a.txt" << QByteArray("x") << "." << -5
                                         << Refusal::TooFewParts;
}

void TestSplitRun::refusals()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, text);
    QFETCH(QString, folder);
    QFETCH(int, parts);
    QFETCH(SplitRun::Refusal, refusal);

    // Relative folder texts are taken against the current directory.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(m_out->path());
    QVERIFY(writeFile("a file", "x"));

    const SplitOutcome outcome = splitFile(SplitSettings{source, folder, parts, NamingScheme::PartIndex}, text);
    // Put back before the comparisons, because a failing QCOMPARE returns from the function at
    // once and the current directory is shared by the whole process.
    QDir::setCurrent(previous);

    QCOMPARE(outcome.refusal, refusal);
    QCOMPARE(outcome.boxes, QStringList());
    QCOMPARE(outcome.percents, QStringList());
    // Only the file planted above is there: a refused run has created nothing.
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files), QStringList{"a file"});
}

void TestSplitRun::stopDuringPart2Of5()
{
    // Ten lines in five parts make two lines each. The request comes as part 2 begins, so that
    // part is still written whole and its %40 told, and the run stops before part 3.
    const SplitOutcome outcome = splitFile(settings(5), numberedLines(10), [](SplitRun &run, int number) {
        if (number == 2)
            run.requestStop();
    });

    QCOMPARE(readFile(partPath(1)), QByteArray("line 0\r\nline 1\r\n"));
    QCOMPARE(readFile(partPath(2)), QByteArray("line 2\r\nline 3\r\n"));
    QVERIFY(!QFile::exists(partPath(3)));
    QCOMPARE(outcome.percents, (QStringList{"%20", "%40"}));
    QCOMPARE(outcome.boxes, QStringList{"Lintrel: Stopped by user!"});
}

void TestSplitRun::stopDuringLastPartIsTooLate()
{
    // With the last part begun there is no later part to leave out, so the run ends as finished
    // and not as stopped.
    const SplitOutcome outcome = splitFile(settings(2), numberedLines(4), [](SplitRun &run, int number) {
        if (number == 2)
            run.requestStop();
    });
    QCOMPARE(outcome.boxes, QStringList{Done});
    QVERIFY(QFile::exists(partPath(2)));
}

void TestSplitRun::partTakesItsNameOnlyOnceBegun_data()
{
    QTest::addColumn<Keeping>("keeping");

    // Held, the part's bytes may be written ahead of its start; read from the file, not.
    QTest::newRow("held") << Keeping::Held;
    QTest::newRow("from its file") << Keeping::FromFile;
}

// However long the window takes to tell a part's start, the part before it is on disk and
// this one is not, nor any later one.
void TestSplitRun::partTakesItsNameOnlyOnceBegun()
{
    QFETCH(Keeping, keeping);

    QStringList seen;
    // The pause gives a writer that works ahead the time to show a part too early. Mismatches are
    // collected, since a QCOMPARE in here would leave only the lambda and not the test.
    const SplitOutcome outcome = splitFile(settings(4), numberedLines(8), [&](SplitRun &, int number) {
        QThread::msleep(20);
        for (int part = 1; part <= 4; ++part) {
            if (QFile::exists(partPath(part)) != (part < number))
                seen << QString("part %1 %2 as part %3 began").arg(part).arg(part < number ? "absent" : "there").arg(number);
        }
    }, keeping);

    QCOMPARE(seen, QStringList());
    QCOMPARE(outcome.boxes, QStringList{Done});
    QCOMPARE(readFile(partPath(4)), QByteArray("line 6\r\nline 7\r\n"));
}

// The first part goes to a named pipe, whose opening for writing waits for a reader: only
// the test's own event loop, running meanwhile, brings one.
void TestSplitRun::partsAreWrittenOffTheCallersThread()
{
    const QByteArray pipe = QFile::encodeName(partPath(1));
    QVERIFY(mkfifo(pipe.constData(), 0600) == 0);
    // Stays -1 if the timer never got to open the pipe; the read below is then skipped.
    int reader = -1;
    QByteArray received;
    // Should the write block this thread, a reader from elsewhere ends the wait, so that the
    // test fails instead of hanging.
    std::atomic<bool> rescued = false;
    std::atomic<bool> over = false;
    WorkerThread watchdog;
    std::future<void> watched = watchdog.submit([&] {
        // Waits at most about ten seconds (1000 times 10 ms), in short steps so that it notices
        // soon when the run is over.
        for (int tick = 0; tick < 1000 && !over; ++tick)
            std::this_thread::sleep_for(10ms);
        if (over)
            return;
        rescued = true;
        // Opening a pipe for reading with O_NONBLOCK returns at once, and its being open is what
        // releases a writer waiting in its own open.
        const int fd = open(pipe.constData(), O_RDONLY | O_NONBLOCK);
        // The reading end is held open for a while, so that the released writer does not find the
        // pipe without a reader again straight away.
        std::this_thread::sleep_for(1s);
        close(fd);
    });
    const SplitOutcome outcome = splitFile(settings(2), numberedLines(4), [&](SplitRun &, int number) {
        if (number == 1)
            QTimer::singleShot(50, [&] { reader = open(pipe.constData(), O_RDONLY | O_NONBLOCK); });
    });
    // Set before the wait below, or the watchdog would sit out its full time. Waiting for it also
    // makes the value of rescued final and keeps the locals it refers to alive until it is done.
    over = true;
    watched.get();
    if (reader >= 0) {
        char bytes[64];
        // The bytes wait in the pipe as long as its reading end is open. Two lines of 8 bytes make
        // 16, well within the buffer; an error (-1) or an empty pipe gives an empty array.
        const ssize_t n = read(reader, bytes, sizeof bytes);
        received = QByteArray(bytes, n > 0 ? n : 0);
        close(reader);
    }

    QVERIFY2(!rescued, "the part was written on the thread that runs the event loop");
    QCOMPARE(outcome.boxes, QStringList{Done});
    QCOMPARE(received, QByteArray("line 0\r\nline 1\r\n"));
    QCOMPARE(readFile(partPath(2)), QByteArray("line 2\r\nline 3\r\n"));
}

void TestSplitRun::overwritesEarlierParts()
{
    // Far longer than the 3 bytes that replace it, so any remains of the old content would show.
    QVERIFY(writeFile(partPath(1), QByteArray(5000, 'z')));
    splitFile(settings(2), "a\r\nb\r\n");
    QCOMPARE(readFile(partPath(1)), QByteArray("a\r\n"));
    QCOMPARE(readFile(partPath(2)), QByteArray("b\r\n"));
}

// The source is little-endian: the mark FF FE, then E9 00, AC 20 (U+20AC), 0A 00 and FC 00. Its
// length of 10 is passed because the zero bytes would otherwise end the string early.
void TestSplitRun::utf16SourceWritesCodePage()
{
    // "é€" then a break, "ü": all in the code page.
    splitFile(settings(2), QByteArray("\xFF\xFE\xE9\0\xAC\x20\n\0\xFC\0", 10));
    // The euro sign is the single byte 80 in Windows-1252, and no mark is put in front.
    QCOMPARE(readFile(partPath(1)), QByteArray("\xE9\x80\r\n"));
    QCOMPARE(readFile(partPath(2)), QByteArray("\xFC\r\n"));
}

// A character the code page lacks would be lost: every part of the run is UTF-8 instead,
// with a mark, and reads back as the same text.
void TestSplitRun::charactersOutsideCodePageWriteUtf8()
{
    // One line for each of three parts. The first would fit the code page by itself, but must
    // carry the mark too, as the encoding is chosen for the whole run.
    const QString text = u"caf\u00E9\r\n\u4E2D\u6587\r\n\U0001F600\r\n"_qs;
    const SplitOutcome outcome = splitFile(settings(3), "\xEF\xBB\xBF" + text.toUtf8());
    QString joined;
    for (int part = 1; part <= 3; ++part) {
        const QByteArray bytes = readFile(partPath(part));
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // Each part has a mark of its own, three bytes long, which has to come off before the
        // texts are joined.
        joined += QString::fromUtf8(bytes.sliced(3));
    }
    QCOMPARE(joined, text);
    QCOMPARE(outcome.boxes, QStringList{Done});

    // Bytes that are no character become U+FFFD, as they were shown; every break CR LF.
    splitFile(settings(1), "\xEF\xBB\xBF" "\xE4\xB8\xAD\xFF\n" "x\xE2\x82\r" "y");
    // FF is no UTF-8 byte and gives one U+FFFD. E2 82 begins a three-byte character that the CR
    // cuts short: the two bytes together give one U+FFFD, and the CR still counts as a break.
    QCOMPARE(readFile(partPath(1)), QByteArray("\xEF\xBB\xBF" "\xE4\xB8\xAD\xEF\xBF\xBD\r\n" "x\xEF\xBF\xBD\r\n" "y\r\n"));
}

void TestSplitRun::codePageBytesSurviveEveryPartCount()
{
    QByteArray source;
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(1252);
    for (int line = 0; line < 300; ++line) {
        const int length = random.bounded(40);
        for (int i = 0; i < length; ++i) {
            char byte;
            // CR and LF are drawn again, so that the only breaks are the ones added after each
            // line.
            do
                byte = char(random.bounded(256));
            while (byte == '\r' || byte == '\n');
            source += byte;
        }
        source += line % 3 == 0 ? "\n" : "\r\n";
    }
    // Ensures that every byte value but the two breaks occurs, whatever was drawn. This last line
    // has no break, which brings the text to 301 lines.
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n')
            source += char(b);
    }
    QByteArray expected = source;
    // The order matters: expanding LF directly would turn an existing CR LF into CR CR LF, so all
    // breaks are first brought down to LF.
    expected.replace("\r\n", "\n").replace("\n", "\r\n");
    expected += "\r\n";

    // 301 parts hold one line each; with 64 parts, 63 of them take 4 lines and the last takes 301
    // - 252 = 49.
    for (int parts : {1, 2, 3, 7, 64, 301}) {
        // A new folder for each count, so that a part left by the previous count cannot stand in
        // for one that was not written.
        init();
        splitFile(settings(parts), source);
        QByteArray joined;
        for (int part = 1; part <= parts; ++part)
            joined += readFile(partPath(part));
        QVERIFY2(joined == expected, qPrintable(QString("%1 parts").arg(parts)));
    }
}

void TestSplitRun::unwritablePartEndsTheRun()
{
    // A folder under the part's name makes creating the file fail, whatever rights the test runs
    // with.
    QVERIFY(QDir(m_out->path()).mkdir("Part2.txt"));
    const SplitOutcome outcome = splitFile(settings(3), numberedLines(6));

    QCOMPARE(outcome.boxes, QStringList{"Lintrel: failed"});
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->kind, FileFailure::Kind::CannotCreate);
    QCOMPARE(outcome.failure->path, partPath(2));
    QVERIFY(!outcome.failure->systemReason.isEmpty());
    // Part 2's percentage (2 * 100 / 3 = 66) is told although the part then fails, so a percentage
    // does not prove that its part was written.
    QCOMPARE(outcome.percents, (QStringList{"%33", "%66"}));
    QCOMPARE(readFile(partPath(1)), QByteArray("line 0\r\nline 1\r\n"));
    QVERIFY(!QFile::exists(partPath(3)));
}

void TestSplitRun::refusesToOverwriteSource_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("folderSuffix");
    QTest::addColumn<NamingScheme>("scheme");
    QTest::addColumn<int>("parts");

    QTest::newRow("Index over 1.txt") << "1.txt" << "" << NamingScheme::Index << 3;
    QTest::newRow("Part + Index over Part2.txt") << "Part2.txt" << "" << NamingScheme::PartIndex << 3;
    QTest::newRow("folder written another way") << "Part1.txt" << "/./" << NamingScheme::PartIndex << 3;
    QTest::newRow("through a link") << "Part1.txt" << "/link" << NamingScheme::PartIndex << 3;
    // So many parts that the folder's entries are looked through instead of each part's path.
    QTest::newRow("thousands of parts, the last") << "Part5000.txt" << "" << NamingScheme::PartIndex << 5000;
    QTest::newRow("thousands of parts, named as the source")
        << "novel.txt" << "/link" << NamingScheme::OriginalNamePartIndex << 5000;
    // With the index as the whole stem and the source's extension "1", part 4999 would be named
    // 4999.1, the source itself.
    QTest::newRow("thousands of parts, the extension a number") << "4999.1" << "/./" << NamingScheme::Index << 5000;
}

void TestSplitRun::refusesToOverwriteSource()
{
    QFETCH(QString, sourceName);
    QFETCH(QString, folderSuffix);
    QFETCH(NamingScheme, scheme);
    QFETCH(int, parts);

    // Leads back to the folder it lies in, so that the rows with "/link" reach the source by a
    // path spelled differently.
    QVERIFY(QFile::link(m_out->path(), m_out->filePath("link")));
    // One line for each part, so no part is empty even with 5000 of them.
    const QByteArray original = numberedLines(parts);
    const QString source = m_out->filePath(sourceName);
    QVERIFY(writeFile(source, original));
    // Under a name of the run's, when the source's own name is not one.
    if (sourceName == "novel.txt")
        QVERIFY(QFile::link(source, m_out->filePath("novelPart4321.txt")));
    const SplitOutcome outcome =
        splitFile(SplitSettings{source, m_out->path() + folderSuffix, parts, scheme}, original);

    QCOMPARE(outcome.refusal, SplitRun::Refusal::OverwritesSource);
    QCOMPARE(outcome.boxes, QStringList());
    QCOMPARE(readFile(source), original);
    QCOMPARE(outcome.percents, QStringList());

    // One part fewer than the source's number writes them all.
    if (sourceName.startsWith("Part5000")) {
        // Starts in an empty folder, where only the source lies and Part5000.txt is just beyond
        // the 4999 names of the run.
        init();
        QVERIFY(writeFile(m_out->filePath(sourceName), original));
        // The path is built anew, as the earlier one leads into the folder that init() has
        // deleted.
        const SplitOutcome fewer = splitFile(
            SplitSettings{m_out->filePath(sourceName), m_out->path(), parts - 1, scheme}, original);
        QCOMPARE(fewer.boxes, QStringList{Done});
        QCOMPARE(readFile(m_out->filePath(sourceName)), original);
    }
}

// A job of the run's that throws (no memory for a look at the whole text) ends the run with
// the reason, and nothing written; it does not end the program.
void TestSplitRun::failedEncodingEndsTheRun()
{
    class UnencodableText : public SplitText
    {
    public:
        // Two parts of two lines would be due, so the run has work to do and is not refused for
        // want of text.
        qint64 lineCount() const override { return 4; }
        PartFile::Encoding partEncoding() const override { throw std::bad_alloc(); }
        void writePart(PartWriter &, const QString &, qint64, qint64) const override { }
    };
    SplitRun run(settings(2), std::make_unique<UnencodableText>());
    // Both spies are connected before the start so that no signal is missed.
    QSignalSpy failed(&run, &SplitRun::failed);
    QSignalSpy started(&run, &SplitRun::partStarted);
    run.start();
    // Only a signal that arrives during the wait counts, so the failure has to be told through the
    // event loop and not from within start().
    QVERIFY(failed.wait());
    QCOMPARE(failed.at(0).at(0).value<FileFailure>().kind, FileFailure::Kind::OutOfMemory);
    QCOMPARE(started.size(), 0);
    QVERIFY(!QFile::exists(partPath(1)));
}

// A part another program takes away before the run has looked at it keeps its lines in hand:
// they open the next part, and the lines are all on disk at the end.
void TestSplitRun::partTakenAwayIsWrittenAgainInTheNext()
{
    using Lines = QList<QPair<qint64, qint64>>;
    class TextOfNumberedLines : public SplitText
    {
    public:
        explicit TextOfNumberedLines(Lines &asked) : asked(asked) { }
        qint64 lineCount() const override { return 9; }
        PartFile::Encoding partEncoding() const override { return PartFile::Encoding::Windows1252; }
        void writePart(PartWriter &writer, const QString &path, qint64 first, qint64 last) const override
        {
            // Records each range asked for, both ends included. The list is held by reference
            // because the run takes ownership of this object, while the test reads the list
            // afterwards.
            asked.push_back({first, last});
            writer.write(path, [&](const PartWriter::Output &out) {
                for (qint64 line = first; line <= last; ++line)
                    out(QByteArray::number(line) + "\r\n");
            });
            // Removed once the write has returned and before the run regains control, so the run
            // comes to look for a part that is already gone.
            if (path.endsWith("Part2.txt"))
                QFile::remove(path);
        }
        Lines &asked;
    };
    // Filled by the run's worker, and read once the run is over.
    Lines asked;
    SplitRun run(settings(3), std::make_unique<TextOfNumberedLines>(asked));
    QSignalSpy finished(&run, &SplitRun::finished);
    run.start();
    QVERIFY(finished.wait());
    QCOMPARE(asked, (Lines{{0, 2}, {3, 5}, {3, 8}}));
    QCOMPARE(readFile(partPath(1)), QByteArray("0\r\n1\r\n2\r\n"));
    // The lost part is not written again under its own name; its lines are found in part 3 alone.
    QVERIFY(!QFile::exists(partPath(2)));
    QCOMPARE(readFile(partPath(3)), QByteArray("3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n"));
}

// Provides a QCoreApplication without any GUI, which gives the signal waits and timers above their
// event loop.
QTEST_GUILESS_MAIN(TestSplitRun)
#include "tst_splitrun.moc"

/*
 * Runs the program's split subcommand in a child process and checks its exit status, its two
 * output streams and the files it leaves. A typical test writes a source text into the row's fresh
 * folder, runs the command there through lintrel(), and reads the output folder back as a
 * name-to-bytes map to compare. What the map should hold comes from a TextSession in this process,
 * from the command's own plan, or from the line helpers. The signal and terminal tests start their
 * own QProcess, because they have to act while the command is still running.
 */
#include "testfiles.h"
#include "core/session/textsession.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QRegularExpression>
#include <QSet>

#include <csignal>

#include <numeric>

#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

// `lintrel split` run as a user runs it, a process of its own with no display to find, against
// the parts the window's path (the session) writes for the same text and choices.
class TestSplitCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void writesTheSessionsParts_data();
    void writesTheSessionsParts();
    void plansThePartsItWrites_data();
    void plansThePartsItWrites();
    void stopsOnASignal_data();
    void stopsOnASignal();
    void tellsNothingWhenQuiet();
    void drawsABarOnATerminal();
    void refusesWithItsStatus_data();
    void refusesWithItsStatus();
    void refusesAnUnreadableFile();
    void namesThePartItCannotWrite();
    void answersHelp();

private:
    // The defaults stand for a run that gave no result: -1 equals no status a test expects, so a
    // hang or a crash fails at the first status check.
    struct Result
    {
        int status = -1;
        QByteArray standardError;
        QByteArray standardOutput;
    };
    static QProcessEnvironment withoutDisplay();
    Result lintrel(const QStringList &arguments, bool unprivileged = false);
    // Every file in the folder with its bytes, by name.
    static QMap<QString, QByteArray> filesIn(const QString &folder);
    // Gives an empty map when the load or the run does not come through, so a caller should check
    // the number of parts before comparing contents.
    static QMap<QString, QByteArray> partsOfSession(const QString &source, const TextSession::SplitChoice &choice);

    QTemporaryDir m_dir;
    QString m_work; // a fresh folder for each test function's row
    // Counts up in init() and names the next m_work, so no two rows share a folder.
    int m_rows = 0;
};

void TestSplitCommand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Open to nobody, so that a file's own permission bits decide what nobody may read.
    QVERIFY(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadOther | QFileDevice::ExeOther));
}

// Qt Test calls this before each row of a data-driven test, not just once per function. The "out"
// folder has to be made here because the command refuses an output folder that does not exist;
// mkpath creates m_work on the way.
void TestSplitCommand::init()
{
    m_work = m_dir.filePath(QString::number(++m_rows));
    QVERIFY(QDir().mkpath(m_work + "/out"));
}

// Keeps the rest of the environment, which the child may need to start. QT_QPA_PLATFORM goes as
// well, since a platform chosen there could hide that the program wants a display.
QProcessEnvironment TestSplitCommand::withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    return environment;
}

// Puts "split" before the arguments and runs in m_work, so relative paths in them start from the
// row's folder. It blocks until the child ends, for 60 seconds at most. A child that fails to
// start, runs too long or dies of a signal gives the default Result with status -1.
TestSplitCommand::Result TestSplitCommand::lintrel(const QStringList &arguments, bool unprivileged)
{
    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    process.setWorkingDirectory(m_work);
    if (unprivileged && geteuid() == 0) {
        // Debian's nobody and nogroup: permission bits do not bind root.
        process.setChildProcessModifier([] {
            // This runs in the child between fork and exec. The groups must go before the user:
            // once setuid has given up root, the process may no longer change them. If a step
            // fails, _exit ends the child at once without running the exit handlers copied from
            // the test, and 99 matches no status expected here.
            const gid_t noGroup = 65534;
            if (setgroups(1, &noGroup) != 0 || setgid(noGroup) != 0 || setuid(65534) != 0)
                _exit(99);
        });
    }
    process.start(LINTREL_PROGRAM, QStringList{"split"} + arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return Result{process.exitCode(), process.readAllStandardError(), process.readAllStandardOutput()};
}

// Hidden files are listed too, so a leftover dot file makes a comparison fail. Subfolders are not:
// reading m_work says nothing about what is in "out". The map is sorted by name, whatever order
// the files were written in.
QMap<QString, QByteArray> TestSplitCommand::filesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, readFile(folder + u'/' + name));
    return files;
}

QMap<QString, QByteArray> TestSplitCommand::partsOfSession(const QString &source, const TextSession::SplitChoice &choice)
{
    TextSession session;
    // Each spy is set up before the call whose signal it awaits. wait() reports a signal that
    // arrives while it is waiting, so it also runs the event loop the session reports through.
    QSignalSpy loaded(&session, &TextSession::loadFinished);
    session.load(TextSession::open(source));
    if (!loaded.wait(20000))
        return {};
    QSignalSpy ended(&session, &TextSession::runEnded);
    // A true value from start() is taken as a refusal: no run is awaited and the map stays empty.
    if (session.start(choice) || !ended.wait(20000))
        return {};
    return filesIn(choice.folder);
}

void TestSplitCommand::writesTheSessionsParts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("naming");
    QTest::addColumn<NamingScheme>("scheme");
    QTest::addColumn<int>("parts");

    // Six lines, the fifth of them empty, with CRLF, LF and CR breaks. Asking for 9 parts of it
    // therefore covers parts left without a line.
    const QByteArray mixed = "first\r\nsecond\nthird\rfourth\n\nsixth, no break at the end";
    QTest::newRow("original, 2 of mixed breaks") << mixed << "original" << NamingScheme::OriginalNamePartIndex << 2;
    QTest::newRow("part, 3 of 10 lines") << numberedLines(10, "\n") << "part" << NamingScheme::PartIndex << 3;
    QTest::newRow("index, as many as lines") << numberedLines(10) << "index" << NamingScheme::Index << 10;
    QTest::newRow("index, more than lines") << mixed << "index" << NamingScheme::Index << 9;
    // These bytes are not valid UTF-8: E9 would open a three-byte sequence, but a line feed
    // follows it.
    QTest::newRow("part, Windows-1252") << QByteArray("caf\xe9\nna\xefve\r\n\xa3 5\n") << "part"
                                        << NamingScheme::PartIndex << 2;
    // The length is given because the text holds NUL bytes: 2 for the mark and 6 units of 2 make
    // 14. The literal is split after \xfe since the "a" would otherwise be read as another hex
    // digit of the escape.
    QTest::newRow("original, UTF-16 with a mark")
        << QByteArray("\xff\xfe" "a\0\r\0\n\0\xe9\0\n\0z\0", 14) << "original" << NamingScheme::OriginalNamePartIndex << 3;
    QTest::newRow("part, 1000 of a log") << logLines(0, 5000) << "part" << NamingScheme::PartIndex << 1000;
}

// The command writes to "out" and the session to "window", both from the same source, so the two
// maps must agree in names and bytes.
void TestSplitCommand::writesTheSessionsParts()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, naming);
    QFETCH(NamingScheme, scheme);
    QFETCH(int, parts);
    const QString source = m_work + "/novel.txt";
    QVERIFY(writeFile(source, text));
    QVERIFY(QDir().mkpath(m_work + "/window"));

    // A relative folder is the terminal's current one's.
    const Result result = lintrel({"-n", QString::number(parts), "--naming", naming, "-o", "out", source});
    QCOMPARE(result.status, 0);
    const QMap<QString, QByteArray> expected = partsOfSession(source, {m_work + "/window", parts, scheme});
    // Comes before the comparison of the maps: a session that failed gives an empty map, which
    // would equal an "out" with nothing in it.
    QCOMPARE(expected.size(), parts);
    QCOMPARE(filesIn(m_work + "/out"), expected);
    // Not a terminal: no bar, the summary alone.
    const QString summary = QString("lintrel split: %1 of %1 parts (%2) written to '%3/out' in ")
                                .arg(parts)
                                .arg(QLocale::c().formattedDataSize(std::accumulate(expected.cbegin(), expected.cend(), qint64(0),
                                                                                    [](qint64 sum, const QByteArray &part) { return sum + part.size(); }),
                                                                    1, QLocale::DataSizeTraditionalFormat),
                                     m_work);
    const QString told = QString::fromUtf8(result.standardError);
    // The elapsed time differs from run to run, so just the text on either side of it is compared.
    // The single line feed shows that no other line was told.
    QVERIFY2(told.startsWith(summary) && told.endsWith(" s\n") && told.count(u'\n') == 1, qPrintable(told));
}

// In the UTF-16 row U+2014 has a place in Windows-1252 and U+0442 has none, so it is the second
// that calls for UTF-8. Its 16 bytes are the mark and 7 units.
void TestSplitCommand::plansThePartsItWrites_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("parts");

    QTest::newRow("mixed breaks, no break at the end") << QByteArray("one\r\ntwo\nthree\rfour\n\nsix") << 4;
    QTest::newRow("more parts than lines") << numberedLines(3, "\n") << 5;
    // A character Windows-1252 lacks: UTF-8 parts with a mark, which counts.
    QTest::newRow("UTF-16 into UTF-8 with a mark")
        << QByteArray("\xff\xfe" "a\0\n\0\x14\x20\n\0\x42\x04\r\0\n\0", 16) << 2;
    QTest::newRow("Windows-1252") << QByteArray("caf\xe9\nna\xefve\n\xa3 5\n") << 3;
}

// Runs the same arguments twice, first with --plan and then for real, and holds each planned row
// against the file written. "out" must be empty between the two, or files from the plan could pass
// for those of the run.
void TestSplitCommand::plansThePartsItWrites()
{
    QFETCH(QByteArray, text);
    QFETCH(int, parts);
    const QString source = m_work + "/text.txt";
    QVERIFY(writeFile(source, text));
    const QStringList arguments{"-n", QString::number(parts), "--naming", "original", "-o", "out", source};

    const Result planned = lintrel(QStringList{"--plan"} + arguments);
    QCOMPARE(planned.status, 0);
    QVERIFY2(planned.standardError.isEmpty(), planned.standardError);
    QVERIFY(filesIn(m_work + "/out").isEmpty());
    QCOMPARE(lintrel(arguments).status, 0);
    const QMap<QString, QByteArray> written = filesIn(m_work + "/out");

    // The output ends with a line feed, so splitting gives one empty piece after the last row: 4
    // parts make 5 pieces.
    const QList<QByteArray> rows = planned.standardOutput.split('\n');
    QCOMPARE(rows.size(), parts + 1);
    QCOMPARE(rows.last(), QByteArray());
    // The fields of a row are the part's name, its first line counted from 1, its number of lines
    // and its size in bytes. The lines are counted by the CRLFs in the written file, and their
    // running sum gives the next part's first line. A part without lines adds 0, so the row after
    // it must repeat the same first line.
    qint64 firstLine = 1;
    QStringList names;
    for (int part = 0; part < parts; ++part) {
        const QList<QByteArray> fields = rows.at(part).split('\t');
        QCOMPARE(fields.size(), 4);
        const QByteArray bytes = written.value(QString::fromUtf8(fields.at(0)), "<not written>");
        names << QString::fromUtf8(fields.at(0));
        QCOMPARE(fields.at(1).toLongLong(), firstLine);
        QCOMPARE(fields.at(2).toLongLong(), qint64(bytes.count("\r\n")));
        QCOMPARE(fields.at(3).toLongLong(), qint64(bytes.size()));
        firstLine += bytes.count("\r\n");
    }
    // Also shows that no file was written beyond the plan. The keys are sorted as text while the
    // rows are in part order; the two agree below ten parts, but "10" would sort before "2".
    QCOMPARE(names, written.keys());
}

// The statuses follow the shell's convention of 128 plus the signal's number: SIGINT is 2 and
// gives 130, SIGTERM is 15 and gives 143.
void TestSplitCommand::stopsOnASignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    QTest::newRow("SIGINT") << SIGINT << 130;
    QTest::newRow("SIGTERM") << SIGTERM << 143;
}

// A part of a line each, so many that the run is far from its end when the signal comes: the
// parts before the stop are whole, the rest absent, and no unfinished file stays behind.
void TestSplitCommand::stopsOnASignal()
{
    QFETCH(int, signal);
    QFETCH(int, status);
    constexpr int Parts = 100000;
    const QString source = m_work + "/log.txt";
    QVERIFY(writeFile(source, logLines(0, Parts)));
    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    process.start(LINTREL_PROGRAM, {"split", "-n", QString::number(Parts), "-o", m_work + "/out", source});
    QVERIFY(process.waitForStarted());
    // The wait below looks for 22 entries: "." and "..", which a plain QDir counts, and 20 parts.
    // It also ends when the process does, so an early exit is reported without waiting out the 30
    // seconds. This object is not listed until the process is over.
    const QDir out(m_work + "/out");
    // A QDir keeps the entries it listed first: each look is a new one.
    QVERIFY(QTest::qWaitFor([&] { return QDir(out.path()).count() >= 2 + 20 || process.state() != QProcess::Running; },
                            30000));
    // The id must be positive: kill() with 0 would signal the test's own process group.
    QVERIFY2(process.state() == QProcess::Running && process.processId() > 0, "the run was over before the signal");
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(30000));
    // A normal exit means the program caught the signal and chose its status itself; a process
    // killed by the signal would count as a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);

    // Hidden and system entries are included so that an unfinished file under any such name is
    // listed and then fails the name pattern.
    const QStringList names = out.entryList(QDir::Files | QDir::Hidden | QDir::System);
    QVERIFY(names.size() >= 20);
    QVERIFY2(names.size() < Parts, "the run was over before the signal");
    QSet<int> numbers;
    for (const QString &name : names) {
        const QRegularExpressionMatch part = QRegularExpression("^Part(\\d+)\\.txt$").match(name);
        QVERIFY2(part.hasMatch(), qPrintable(name));
        const int number = part.captured(1).toInt();
        // Parts are numbered from 1 and log lines from 0: Part7.txt must hold just the line at
        // index 6.
        QCOMPARE(readFile(out.filePath(name)), logLines(number - 1, 1));
        numbers.insert(number);
    }
    // The parts must be the first ones without a gap: 25 files have to be Part1 to Part25. The
    // message checked next must give that same count.
    for (int number = 1; number <= names.size(); ++number)
        QVERIFY2(numbers.contains(number), qPrintable(QString::number(number)));
    const QString told = QString::fromUtf8(process.readAllStandardError());
    const QString stopped = QString("lintrel split: stopped by %1: %2 of %3 parts (")
                                .arg(signal == SIGINT ? "SIGINT" : "SIGTERM")
                                .arg(names.size())
                                .arg(Parts);
    QVERIFY2(told.startsWith(stopped), qPrintable(told));
}

void TestSplitCommand::tellsNothingWhenQuiet()
{
    const QString source = m_work + "/text.txt";
    QVERIFY(writeFile(source, numberedLines(6)));
    const Result result = lintrel({"-q", "-n", "3", "-o", "out", source});
    // The parts are counted as well, so silence cannot come from a run that did nothing.
    QCOMPARE(result.status, 0);
    QCOMPARE(result.standardError, QByteArray());
    QCOMPARE(filesIn(m_work + "/out").size(), 3);
}

// Standard error on a terminal of its own: the bar is drawn over itself while the run goes,
// and the summary takes its line at the end.
void TestSplitCommand::drawsABarOnATerminal()
{
    constexpr int Parts = 20000;
    const QString source = m_work + "/log.txt";
    QVERIFY(writeFile(source, logLines(0, Parts)));
    // The child writes to errorEnd and the test reads from terminal. The test keeps errorEnd open
    // until its last read, so the terminal does not hang up when the child exits.
    int terminal = -1, errorEnd = -1;
    QCOMPARE(::openpty(&terminal, &errorEnd, nullptr, nullptr, nullptr), 0);
    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    // Runs in the child once QProcess has set up its channels, and puts the terminal in place of
    // the standard error pipe.
    process.setChildProcessModifier([errorEnd] { ::dup2(errorEnd, STDERR_FILENO); });
    process.start(LINTREL_PROGRAM, {"split", "-n", QString::number(Parts), "-o", m_work + "/out", source});
    QByteArray told;
    // Takes what is there without blocking, as poll has a timeout of 0. It has to be called during
    // the run: a terminal buffers a limited amount, and the child would stall on a full one.
    const auto readTerminal = [&] {
        char buffer[4096];
        pollfd ready{terminal, POLLIN, 0};
        while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN)) {
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got <= 0)
                break;
            told.append(buffer, got);
        }
    };
    QVERIFY(QTest::qWaitFor([&] { readTerminal(); return process.state() == QProcess::NotRunning; }, 60000));
    // Picks up what was written between the last read in the wait and the end of the process,
    // which is where the summary may be.
    readTerminal();
    ::close(errorEnd);
    ::close(terminal);
    QCOMPARE(process.exitCode(), 0);
    // Matches a line such as "[######..................] 5000/20000 parts  1.2 MB  3.4 MB/s  0:03
    // left". The carriage return before it draws over the previous bar, and ESC [ K after it
    // clears what a longer one left behind.
    QVERIFY2(QRegularExpression("\r\\[[#.]{24}\\] \\d+/20000 parts  [^ ]+ [^ ]+  [^ ]+ [^ ]+/s  \\d+:\\d\\d left\\x1b\\[K")
                 .match(QString::fromUtf8(told)).hasMatch(),
             told.left(200));
    // The summary must clear the line first, or the end of the bar could show after it.
    QVERIFY2(told.contains("\r\x1b[Klintrel split: 20000 of 20000 parts ("), told.right(200));
}

// Status 2 is for arguments that do not parse, status 1 for a request that parses but cannot be
// met. A "%1" left in a message stands for m_work, which is not known yet here since init() sets
// it for each row.
void TestSplitCommand::refusesWithItsStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("no file") << QStringList{"-n", "3"} << 2 << "no FILE given";
    QTest::newRow("two files") << QStringList{"text.txt", "text.txt"} << 2 << "one FILE only";
    QTest::newRow("unknown option") << QStringList{"--lines", "3", "text.txt"} << 2 << "Unknown option 'lines'.";
    QTest::newRow("no value") << QStringList{"text.txt", "-n"} << 2 << "Missing value after '-n'.";
    QTest::newRow("missing file") << QStringList{"absent.txt"} << 1
                                  << "cannot open '%1/absent.txt': No such file or directory";
    QTest::newRow("a folder as the file") << QStringList{"out"} << 1 << "cannot open '%1/out': Is a directory";
    QTest::newRow("empty text") << QStringList{"empty.txt"} << 1 << "'%1/empty.txt' has no lines to split";
    QTest::newRow("missing folder") << QStringList{"-o", "absent", "text.txt"} << 1
                                    << "the output folder '%1/absent' does not exist";
    QTest::newRow("a file as the folder") << QStringList{"-o", "text.txt", "text.txt"} << 1
                                          << "the output folder '%1/text.txt' is not a folder";
    QTest::newRow("no folder") << QStringList{"-o", "", "text.txt"} << 1 << "no output folder given";
    // A plan writes no parts, yet the output folder is checked just the same.
    QTest::newRow("a plan into a file") << QStringList{"--plan", "-o", "text.txt", "text.txt"} << 1
                                        << "the output folder '%1/text.txt' is not a folder";
    // The last value is a whole number but does not fit in a 32-bit int; it must be refused in the
    // same words, not wrapped round.
    for (const char *count : {"0", "1", "-3", "three", "2.5", "", "99999999999"})
        QTest::addRow("%s parts", count) << QStringList{"--parts", count, "text.txt"} << 1
                                         << QString("the number of parts must be a whole number from 2, not '%1'").arg(count);
    // Scheme names are matched with their case: "index" is one and "Index" is not.
    QTest::newRow("unknown naming") << QStringList{"--naming", "Index", "text.txt"} << 1
                                    << "no naming 'Index': original, part or index";
    // Part 1 of "Part1.txt" named by part and index is Part1.txt itself.
    QTest::newRow("a part over the source") << QStringList{"Part1.txt"} << 1
                                            << "a part would replace the source file '%1/Part1.txt'";
}

void TestSplitCommand::refusesWithItsStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QVERIFY(writeFile(m_work + "/text.txt", numberedLines(4)));
    QVERIFY(writeFile(m_work + "/Part1.txt", numberedLines(4)));
    QVERIFY(writeFile(m_work + "/empty.txt", ""));
    // Taken after the three sources are written, so that any change the command makes shows up.
    // The map leaves out subfolders, which is why "out" gets a check of its own at the end.
    const QMap<QString, QByteArray> before = filesIn(m_work);

    const Result result = lintrel(arguments);
    QCOMPARE(result.status, status);
    const QString told = QString::fromUtf8(result.standardError);
    // More text may follow, so just the first line is compared, up to its line feed.
    QVERIFY2(told.startsWith("lintrel split: " + message.replace("%1", m_work) + u'\n'), qPrintable(told));
    QCOMPARE(filesIn(m_work), before);
    QVERIFY(filesIn(m_work + "/out").isEmpty());
}

void TestSplitCommand::refusesAnUnreadableFile()
{
    const QString source = m_work + "/secret.txt";
    QVERIFY(writeFile(source, numberedLines(4)));
    // With no read bit for anyone, the file is closed to its owner as well, so the test also holds
    // when it is not run as root.
    QVERIFY(QFile::setPermissions(source, QFileDevice::WriteOwner));
    // Lets nobody pass through the row's folder, so that the denial comes from the file's own bits
    // and not from the path to it.
    QVERIFY(QFile::setPermissions(m_work, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // The row's "out" belongs to the test's user; with /tmp, which any user may normally write to,
    // the source is the one obstacle.
    const Result result = lintrel({"-o", "/tmp", source}, true);
    QCOMPARE(result.status, 1);
    QCOMPARE(result.standardError, "lintrel split: cannot open '" + source.toUtf8() + "': Permission denied\n");
}

// A folder of a part's name cannot be replaced by it: the parts before it are written whole,
// it and those after are not.
void TestSplitCommand::namesThePartItCannotWrite()
{
    const QString source = m_work + "/text.txt";
    QVERIFY(writeFile(source, numberedLines(6)));
    QVERIFY(QDir().mkpath(m_work + "/out/Part2.txt"));
    const Result result = lintrel({"-n", "3", "-o", "out", source});
    QCOMPARE(result.status, 3);
    const QString told = QString::fromUtf8(result.standardError);
    QVERIFY2(told.startsWith("lintrel split: cannot create part '" + m_work + "/out/Part2.txt': "), qPrintable(told));
    // Six lines in 3 parts are 2 lines each, so Part1.txt holds the first two. The folder
    // Part2.txt is not in the map because filesIn() lists files alone.
    QCOMPARE(filesIn(m_work + "/out"), (QMap<QString, QByteArray>{{"Part1.txt", numberedLines(2)}}));
}

void TestSplitCommand::answersHelp()
{
    const Result result = lintrel({"--help"});
    QCOMPARE(result.status, 0);
    const QString help = QString::fromUtf8(result.standardOutput);
    QVERIFY2(help.startsWith("Usage: lintrel split [options] FILE\n"), qPrintable(help));
    for (const char *option : {"-n, --parts <N>", "--naming <SCHEME>", "-o, --output <FOLDER>", "--plan", "-q, --quiet"})
        QVERIFY2(help.contains(option), option);
    // The manual page and the completion keep up with every option the help lists.
    const QString manual = QString::fromUtf8(readFile(LINTREL_MANUAL_PAGE));
    const QString completion = QString::fromUtf8(readFile(LINTREL_COMPLETION));
    // Group 1 is the short letter, if there is one, and group 2 the long name: "  -n, --parts <N>"
    // gives "n" and "parts", while "  --plan" gives just "plan".
    QRegularExpressionMatchIterator options = QRegularExpression("^  (?:-(\\w), )?--([\\w-]+)", QRegularExpression::MultilineOption)
                                                  .globalMatch(help);
    int listed = 0;
    for (; options.hasNext(); ++listed) {
        const QRegularExpressionMatch option = options.next();
        const QString name = option.captured(2);
        // The manual page is roff source, where a literal hyphen is written as a backslash and a
        // hyphen.
        QVERIFY2(manual.contains("\\-\\-" + name), qPrintable(name));
        QVERIFY2(completion.contains("--" + name), qPrintable(name));
        if (option.hasCaptured(1)) {
            QVERIFY2(manual.contains(".BR \\-" + option.captured(1) + " "), qPrintable(option.captured(1)));
            // The characters on either side are checked so that "-n" is not found inside
            // "--naming".
            QVERIFY2(completion.contains(QRegularExpression("(?<![\\w-])-" + option.captured(1) + "(?![\\w-])")),
                     qPrintable(option.captured(1)));
        }
    }
    // Guards the loop itself: with a pattern that matched nothing, it would pass without checking
    // an option. The number has to change whenever an option is added or removed.
    QCOMPARE(listed, 6);
    for (const char *scheme : {"original", "part", "index"})
        QVERIFY2(completion.contains(scheme), scheme);
}

// Needs no display, yet gives the tests the event loop that the signal spies and qWaitFor depend
// on.
QTEST_GUILESS_MAIN(TestSplitCommand)
#include "tst_splitcommand.moc"

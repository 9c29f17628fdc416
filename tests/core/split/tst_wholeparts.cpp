#include "splitdriver.h"
#include "testfiles.h"

#include "core/split/replacingfile.h"
#include "core/split/splitrun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>
#include <optional>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QString UnfinishedMark = QStringLiteral(".lintrel-unfinished-");

// Files may grow no larger than `bytes` for the lifetime of this: a write beyond fails with
// "File too large" instead of the signal that would end the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_isSet = getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        m_isSet = m_isSet && setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_isSet)
            setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    bool isSet() const { return m_isSet; }

private:
    rlimit m_previous{};
    bool m_isSet = false;
    void (*m_previousHandler)(int) = SIG_DFL;
};

// The kill test's run: KilledLines lines of the log in KilledParts parts. Each part is large
// enough to be caught while it is written.
constexpr qint64 KilledParts = 3;
constexpr qint64 KilledLines = KilledParts * (qint64(32) << 20) / LogLineSize;
constexpr qint64 KilledPartBytes = KilledLines / KilledParts * LogLineSize;
const char ChildArgument[] = "--split-in-child";

// The child process's side of the kill test: splits the log into the folder and exits.
int splitInChild(const QString &folder, bool unnamedFiles)
{
    // Slower than the test that watches it, so that a part is seen half-written.
    setpriority(PRIO_PROCESS, 0, 19);
    ReplacingFile::useUnnamedFiles(unnamedFiles);
    SplitRun run(SplitSettings{"/docs/log.txt", folder, KilledParts, NamingScheme::PartIndex},
                 documentText(logLines(0, KilledLines)));
    QObject::connect(&run, &SplitRun::finished, &run, [] { QCoreApplication::exit(0); });
    QObject::connect(&run, &SplitRun::stopped, &run, [] { QCoreApplication::exit(1); });
    QObject::connect(&run, &SplitRun::failed, &run, [](const FileFailure &failure) {
        qWarning("cannot write %s: %s", qPrintable(failure.path), qPrintable(failure.systemReason));
        QCoreApplication::exit(1);
    });
    run.start();
    return QCoreApplication::exec();
}

// Whether every thread of the process has come to a stop after SIGSTOP.
bool isStopped(qint64 pid)
{
    const QString tasks = QString("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
        QFile stat(tasks + '/' + thread + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue; // a thread that has ended
        const QByteArray line = stat.readAll();
        const qsizetype state = line.lastIndexOf(')') + 2;
        if (state >= line.size() || (line.at(state) != 'T' && line.at(state) != 't'))
            return false;
    }
    return !threads.isEmpty();
}

// The part a process is writing into the folder: a hidden file there, or a file without a
// name that only the process's descriptors lead to (its link in /proc reads
// "FOLDER/#INODE (deleted)").
struct Unfinished
{
    int part = 0;
    QString hiddenName; // empty for a file without a name
    qint64 size = 0;
};

std::optional<Unfinished> unfinishedPart(qint64 pid, const QDir &folder)
{
    for (int part = 1; part <= KilledParts; ++part) {
        const QString stem = QString(".Part%1.txt").arg(part) + UnfinishedMark;
        const QStringList found = folder.entryList({stem + '*'}, QDir::Files | QDir::Hidden);
        if (!found.isEmpty())
            return Unfinished{part, found.at(0), QFileInfo(folder.filePath(found.at(0))).size()};
    }
    const QString descriptors = QString("/proc/%1/fd").arg(pid);
    for (const QString &descriptor : QDir(descriptors).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray link = QFile::encodeName(descriptors + '/' + descriptor);
        char target[PATH_MAX];
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        const QString leadsTo = QFile::decodeName(QByteArray(target, length > 0 ? length : 0));
        struct stat file;
        if (!leadsTo.startsWith(folder.path() + '/') || !leadsTo.endsWith(" (deleted)") || ::stat(link.constData(), &file) != 0)
            continue;
        // Parts are named in order: this one follows those named already.
        int named = 0;
        while (named < KilledParts && folder.exists(QString("Part%1.txt").arg(named + 1)))
            ++named;
        return Unfinished{named + 1, {}, qint64(file.st_size)};
    }
    return std::nullopt;
}

} // namespace

class TestWholeParts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void endings_data();
    void endings();
    void partNameIsALink_data();
    void partNameIsALink();
    void nameTakenAsThePartBegins_data();
    void nameTakenAsThePartBegins();
    void permissions_data();
    void permissions();
    void nameOfTheLongestLength();
    void nameTakenWhileWritten_data();
    void nameTakenWhileWritten();
    void killedRun_data();
    void killedRun();

private:
    QString partPath(int number) const { return m_out->filePath(QString("Part%1.txt").arg(number)); }
    SplitSettings settings(int parts) const
    {
        return SplitSettings{"/docs/novel.txt", m_out->path(), parts, NamingScheme::PartIndex};
    }
    // The folder's hidden entries: unfinished parts left behind.
    QStringList hiddenEntries() const;

    std::unique_ptr<QTemporaryDir> m_out;
};

void TestWholeParts::init()
{
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_out->isValid());
}

QStringList TestWholeParts::hiddenEntries() const
{
    QStringList hidden;
    for (const QString &name : QDir(m_out->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                             | QDir::NoDotAndDotDot)) {
        if (name.startsWith('.'))
            hidden << name;
    }
    return hidden;
}

void TestWholeParts::endings_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("olderParts");
    // What each part's name holds at the end: the run's part, the older one, or nothing.
    QTest::addColumn<QStringList>("parts");
    // UTF-16: the parts' bytes are made, and a part of more than a megabyte is written on a
    // thread of its own while they are.
    QTest::addColumn<bool>("utf16");

    QTest::newRow("finished") << "finished" << true << QStringList{"new", "new", "new"} << false;
    QTest::newRow("finished, made from UTF-16") << "finished" << false << QStringList{"new", "new", "new"} << true;
    QTest::newRow("stopped during part 2") << "stopped" << true << QStringList{"new", "new", "old"} << false;
    QTest::newRow("failed half-way through part 2, older parts kept")
        << "failed" << true << QStringList{"new", "old", "old"} << false;
    QTest::newRow("failed half-way through part 2") << "failed" << false << QStringList{"new", "absent", "absent"}
                                                    << false;
    QTest::newRow("failed half-way through part 2, made from UTF-16")
        << "failed" << false << QStringList{"new", "absent", "absent"} << true;
    // Part 2 is written whole when its writing had begun, and not at all when it had not.
    QTest::newRow("run destroyed as part 2 begins") << "destroyed" << true << QStringList{"new", "old or new", "old"}
                                                    << false;
}

// However a run ends, it leaves no unfinished part behind, and an older part is either
// replaced whole or untouched.
void TestWholeParts::endings()
{
    QFETCH(QString, ending);
    QFETCH(bool, olderParts);
    QFETCH(QStringList, parts);
    QFETCH(bool, utf16);

    // Part 2 holds a line of two megabytes, so that a limit of 100 KB stops it half-way.
    const QByteArray longLine(2 << 20, 'x');
    const QByteArrayList newParts{"a\r\nb\r\n", longLine + "\r\nc\r\n", "d\r\ne\r\n"};
    QByteArray source = newParts.join();
    if (utf16) {
        const QString text = QString::fromLatin1(source);
        source = "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    }
    std::unique_ptr<SplitText> text = documentText(source);
    for (int part = 1; olderParts && part <= 3; ++part)
        QVERIFY(writeFile(partPath(part), "older part " + QByteArray::number(part) + "\r\n"));

    std::optional<FileSizeLimit> limit;
    if (ending == "failed") {
        limit.emplace(100 << 10);
        QVERIFY(limit->isSet());
    }
    auto run = std::make_unique<SplitRun>(settings(3), std::move(text));
    QEventLoop loop;
    QString end;
    // Queued: part 2's writing is asked for before this is called, and its end is told after.
    connect(run.get(), &SplitRun::partStarted, &loop, [&](int number) {
        if (number == 2 && ending == "stopped")
            run->requestStop();
        if (number == 2 && ending == "destroyed") {
            run.reset();
            end = "destroyed";
            loop.quit();
        }
    }, Qt::QueuedConnection);
    connect(run.get(), &SplitRun::finished, &loop, [&] {
        end = "finished";
        loop.quit();
    });
    connect(run.get(), &SplitRun::stopped, &loop, [&] {
        end = "stopped";
        loop.quit();
    });
    connect(run.get(), &SplitRun::failed, &loop, [&](const FileFailure &failure) {
        end = failure.kind == FileFailure::Kind::CannotWrite ? "cannot write " + failure.path + ": " + failure.systemReason
                                                             : QString("another failure");
        loop.quit();
    });
    run->start();
    loop.exec();
    run.reset();
    limit.reset();

    QCOMPARE(end, ending == "failed" ? QString("cannot write %1: File too large").arg(partPath(2)) : ending);
    for (int part = 1; part <= 3; ++part) {
        const QByteArray bytes = readFile(partPath(part));
        const QByteArray older = "older part " + QByteArray::number(part) + "\r\n";
        const QString expected = parts.at(part - 1);
        const QString found = bytes == newParts.at(part - 1) ? "new"
                              : olderParts && bytes == older ? "old"
                              : !QFileInfo::exists(partPath(part)) ? "absent"
                                                                    : QString("%1 other bytes").arg(bytes.size());
        QVERIFY2(expected.split(" or ").contains(found), qPrintable(QString("part %1: %2").arg(part).arg(found)));
    }
    QCOMPARE(hiddenEntries(), QStringList());
}

void TestWholeParts::partNameIsALink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("writtenThrough");

    QTest::newRow("link to a file outside the folder") << "file" << false;
    QTest::newRow("hard link to a file outside the folder") << "hard" << false;
    QTest::newRow("link to nothing") << "dangling" << false;
    QTest::newRow("link to a folder") << "folder" << false;
    // No file is overwritten through it, and what reads the bytes is not replaced.
    QTest::newRow("link to a character device") << "device" << true;
}

// A link planted under a part's name gives way to the part: what it leads to, outside the
// output folder, is not touched.
void TestWholeParts::partNameIsALink()
{
    QFETCH(QString, link);
    QFETCH(bool, writtenThrough);

    const QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath("precious.txt");
    const QByteArray precious = "not a part\n";
    QVERIFY(writeFile(outside, precious));
    if (link == "file")
        QVERIFY(QFile::link(outside, partPath(1)));
    else if (link == "hard")
        QVERIFY(::link(QFile::encodeName(outside).constData(), QFile::encodeName(partPath(1)).constData()) == 0);
    else if (link == "dangling")
        QVERIFY(QFile::link(elsewhere.filePath("missing.txt"), partPath(1)));
    else if (link == "folder")
        QVERIFY(QFile::link(elsewhere.path(), partPath(1)));
    else
        QVERIFY(QFile::link("/dev/null", partPath(1)));

    const SplitOutcome outcome = splitFile(settings(2), "a\nb\n");

    QCOMPARE(outcome.boxes, QStringList{"Lintrel -Done-: File is splitted successfully!"});
    QCOMPARE(readFile(partPath(2)), QByteArray("b\r\n"));
    QCOMPARE(readFile(outside), precious);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"precious.txt"});
    const QFileInfo part(partPath(1));
    if (writtenThrough) {
        QCOMPARE(part.symLinkTarget(), QString("/dev/null"));
    } else {
        QVERIFY(!part.isSymLink());
        QCOMPARE(readFile(partPath(1)), QByteArray("a\r\n"));
    }
    QCOMPARE(hiddenEntries(), QStringList());
}

void TestWholeParts::nameTakenAsThePartBegins_data()
{
    QTest::addColumn<QString>("planted");

    QTest::newRow("an older part") << "file";
    QTest::newRow("a link to a file outside the folder") << "link";
    QTest::newRow("a link to a character device") << "device";
}

// What comes to a part's name as the part begins, once its bytes may have been written
// ahead, is met as if it had been there before the run: an older part replaced with its
// permissions kept, a link replaced and never followed, a device written into.
void TestWholeParts::nameTakenAsThePartBegins()
{
    QFETCH(QString, planted);

    const QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath("precious.txt");
    QVERIFY(writeFile(outside, "not a part\n"));
    bool done = false;
    const SplitOutcome outcome = splitFile(settings(3), numberedLines(6), [&](SplitRun &, int number) {
        if (number != 2)
            return;
        if (planted == "file")
            done = writeFile(partPath(2), "older part\r\n")
                   && ::chmod(QFile::encodeName(partPath(2)).constData(), 0640) == 0;
        else
            done = QFile::link(planted == "link" ? outside : QString("/dev/null"), partPath(2));
    });

    QVERIFY(done);
    QCOMPARE(outcome.boxes, QStringList{"Lintrel -Done-: File is splitted successfully!"});
    QCOMPARE(readFile(outside), QByteArray("not a part\n"));
    const QFileInfo part(partPath(2));
    if (planted == "device") {
        QCOMPARE(part.symLinkTarget(), QString("/dev/null"));
    } else {
        QVERIFY(!part.isSymLink());
        QCOMPARE(readFile(partPath(2)), QByteArray("line 2\r\nline 3\r\n"));
    }
    struct stat written;
    if (planted == "file") {
        QVERIFY(::stat(QFile::encodeName(partPath(2)).constData(), &written) == 0);
        QCOMPARE(int(written.st_mode & 07777), 0640);
    }
    QCOMPARE(readFile(partPath(3)), QByteArray("line 4\r\nline 5\r\n"));
    QCOMPARE(hiddenEntries(), QStringList());
}

void TestWholeParts::permissions_data()
{
    QTest::addColumn<int>("olderMode"); // 0: no older part
    QTest::addColumn<int>("mode");

    QTest::newRow("new part: as the umask lets a new file be") << 0 << 0644;
    QTest::newRow("older part: its permissions kept") << 0640 << 0640;
    QTest::newRow("older part readable by all") << 0664 << 0664;
}

void TestWholeParts::permissions()
{
    QFETCH(int, olderMode);
    QFETCH(int, mode);

    const mode_t previousMask = ::umask(022);
    if (olderMode != 0) {
        QVERIFY(writeFile(partPath(1), "older part\r\n"));
        QVERIFY(::chmod(QFile::encodeName(partPath(1)).constData(), mode_t(olderMode)) == 0);
    }
    splitFile(settings(1), "a\n");
    ::umask(previousMask);

    QCOMPARE(readFile(partPath(1)), QByteArray("a\r\n"));
    struct stat written;
    QVERIFY(::stat(QFile::encodeName(partPath(1)).constData(), &written) == 0);
    QCOMPARE(int(written.st_mode & 07777), mode);
}

// The unfinished part's name holds the part's: one as long as a name may be still works.
void TestWholeParts::nameOfTheLongestLength()
{
    // "1.a" and 126 two-byte characters: 255 bytes.
    const QString extension = "a" + QString(126, u'\u00E9');
    const QString partName = "1." + extension;
    QCOMPARE(QFile::encodeName(partName).size(), 255);
    const SplitOutcome outcome =
        splitFile(SplitSettings{"/docs/x." + extension, m_out->path(), 1, NamingScheme::Index}, "a\n");

    QCOMPARE(outcome.boxes, QStringList{"Lintrel -Done-: File is splitted successfully!"});
    QCOMPARE(readFile(m_out->filePath(partName)), QByteArray("a\r\n"));
    QCOMPARE(hiddenEntries(), QStringList());
}

void TestWholeParts::nameTakenWhileWritten_data()
{
    QTest::addColumn<bool>("unnamedFiles");

    QTest::newRow("file without a name") << true;
    QTest::newRow("hidden file") << false;
}

// A file that comes to a free name while the part is written is replaced by it, as a file
// there from the start would be.
void TestWholeParts::nameTakenWhileWritten()
{
    QFETCH(bool, unnamedFiles);

    ReplacingFile::useUnnamedFiles(unnamedFiles);
    const auto unnamed = qScopeGuard([] { ReplacingFile::useUnnamedFiles(true); });
    ReplacingFile part(partPath(1));
    QVERIFY2(part.open(), qPrintable(part.errorString()));
    QCOMPARE(hiddenEntries().isEmpty(), unnamedFiles);
    QVERIFY(writeFile(partPath(1), "came meanwhile\r\n"));
    QVERIFY(part.write("the part\r\n", 10));
    QVERIFY2(part.commit(), qPrintable(part.errorString()));

    QCOMPARE(readFile(partPath(1)), QByteArray("the part\r\n"));
    QCOMPARE(hiddenEntries(), QStringList());
}

void TestWholeParts::killedRun_data()
{
    QTest::addColumn<int>("caughtFrom"); // the first part the child may be killed during
    QTest::addColumn<bool>("olderParts");
    QTest::addColumn<bool>("unnamedFiles");

    QTest::newRow("during part 1, no older parts") << 1 << false << true;
    QTest::newRow("during part 1, no older parts, hidden files") << 1 << false << false;
    QTest::newRow("during part 2 or later, older parts") << 2 << true << true;
}

// A run killed while it writes a part, in a process of its own: every file under a part's
// name is whole, the older part where the run had not got to; only a hidden file is left
// beside them, where the part was written into one. The child is frozen (SIGSTOP) once its
// part's file is seen growing and killed only if the part is still unfinished then, so the
// moment is never left to chance.
void TestWholeParts::killedRun()
{
    QFETCH(int, caughtFrom);
    QFETCH(bool, olderParts);
    QFETCH(bool, unnamedFiles);

    const auto older = [](int part) { return "older part " + QByteArray::number(part) + "\r\n"; };
    for (int part = 1; olderParts && part <= KilledParts; ++part)
        QVERIFY(writeFile(partPath(part), older(part)));

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {ChildArgument, m_out->path(), unnamedFiles ? "unnamed" : "hidden"});
    QVERIFY(child.waitForStarted());
    const qint64 pid = child.processId();
    const QDir folder(m_out->path());
    std::optional<Unfinished> caught;
    const QDeadlineTimer deadline(120s);
    while (!caught && !deadline.hasExpired() && !child.waitForFinished(1)) {
        const std::optional<Unfinished> growing = unfinishedPart(pid, folder);
        if (!growing || growing->size == 0 || growing->part < caughtFrom)
            continue;
        ::kill(pid_t(pid), SIGSTOP);
        QVERIFY(QTest::qWaitFor([pid] { return isStopped(pid); }, 10000));
        const std::optional<Unfinished> frozen = unfinishedPart(pid, folder);
        if (frozen && frozen->part >= caughtFrom && frozen->size < KilledPartBytes)
            caught = frozen;
        else
            ::kill(pid_t(pid), SIGCONT);
    }
    if (!caught) {
        child.kill();
        child.waitForFinished();
        QFAIL(qPrintable("the run was not caught writing a part: " + child.readAllStandardError()));
    }
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // Parts of new names go to files without a name unless they are kept from it.
    QCOMPARE(caught->hiddenName.isEmpty(), unnamedFiles && !olderParts);

    QStringList names;
    for (int part = 1; part <= KilledParts; ++part) {
        const QString name = QFileInfo(partPath(part)).fileName();
        if (part < caught->part) {
            const QByteArray bytes = readFile(partPath(part));
            QVERIFY2(bytes == logLines((part - 1) * KilledPartBytes / LogLineSize, KilledPartBytes / LogLineSize),
                     qPrintable(QString("part %1: %2 bytes, not the part").arg(part).arg(bytes.size())));
            names << name;
        } else if (olderParts) {
            QCOMPARE(readFile(partPath(part)), older(part));
            names << name;
        } else {
            QVERIFY2(!QFileInfo::exists(partPath(part)), qPrintable(name));
        }
    }
    if (!caught->hiddenName.isEmpty())
        names << caught->hiddenName;
    names.sort();
    QCOMPARE(QDir(m_out->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                           QDir::Name),
             names);
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], ChildArgument) == 0)
        return splitInChild(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "unnamed") == 0);
    TestWholeParts test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wholeparts.moc"

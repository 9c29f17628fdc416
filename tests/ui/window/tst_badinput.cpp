/*
 * Feeds the main window files, folders and typed counts that go wrong, then checks the box shown,
 * the parts on disk and the state the window is left in. Root rights are given up before the
 * application exists, and the outcome travels into the test object, where the cases that lean on
 * permission bits consult it. Around each case a new folder, box capture, window and driver are
 * built, and taken down in reverse. A typical case writes a source into "docs", drops it on the
 * window, starts a run into "out" and compares the captured boxes and the folder's listing with
 * its data row. Several end by checking that the window is idle and that a good file still loads
 * and splits, so a failure may leave nothing behind.
 */
#include "addressspacelimit.h"
#include "testdrops.h"
#include "testfiles.h"
#include "windowdriver.h"
#include "core/shared/workerthread.h"
#include "core/text/document.h"
#include "ui/controls/folderfield.h"
#include "ui/controls/messagebox.h"
#include "ui/controls/partcountbox.h"
#include "ui/editor/documentview.h"
#include "ui/pane/textview.h"
#include "ui/window/mainwindow.h"
#include "ui/window/statusbar.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <future>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Permission bits bind only an unprivileged user: as root every chmod case would pass for
// the wrong reason. Gives what went wrong, or an empty text when permission bits now hold.
QString becomeUnprivileged()
{
    // Any other user skips straight to the probe below, which tests the result whichever way the
    // process came by its rights.
    if (geteuid() == 0) {
        // Debian's nobody and nogroup.
        constexpr gid_t NoGroup = 65534;
        constexpr uid_t Nobody = 65534;
        // The groups and the group id have to go first: once setuid has given root away, the
        // process may no longer change them. The list of one group replaces root's supplementary
        // groups, which could otherwise still open files through their group bits.
        if (setgroups(1, &NoGroup) != 0 || setgid(NoGroup) != 0 || setuid(Nobody) != 0)
            return "cannot become nobody: " + QString::fromLocal8Bit(std::strerror(errno));
        // Called as root, setuid changes the real, effective and saved ids together, so this call
        // has to fail. If it succeeded, the rights would only have been put aside.
        if (setuid(0) == 0)
            return QStringLiteral("root could be taken back after becoming nobody");
    }
    // An array and not a pointer to a literal, because mkstemp writes the name it chose over the
    // X's.
    char probe[] = "/tmp/lintrel-badinput-probe-XXXXXX";
    const int created = mkstemp(probe);
    if (created < 0)
        return "cannot create a probe file in /tmp: " + QString::fromLocal8Bit(std::strerror(errno));
    close(created);
    // The process owns the probe, so these are the owner's bits, and with none set an ordinary
    // open must fail with EACCES.
    chmod(probe, 0);
    const int opened = open(probe, O_RDONLY);
    // Kept before unlink, which may set errno itself.
    const int openError = errno;
    unlink(probe);
    // A changed user id alone proves little, since a process can hold the right to pass over
    // permission bits without being root. Only the refused open shows that the chmod cases mean
    // something.
    if (opened >= 0) {
        close(opened);
        return QStringLiteral("a file without permissions can still be read (uid %1)").arg(geteuid());
    }
    // Any error but EACCES says that something else stopped the open, and proves nothing about
    // permission bits.
    if (openError != EACCES)
        return "the probe file failed to open oddly: " + QString::fromLocal8Bit(std::strerror(openError));
    return {};
}

// Whether the file holds `unit` so many times and then `tail`, read a megabyte at a time.
bool fileRepeats(const QString &path, const QByteArray &unit, qint64 times, const QByteArray &tail)
{
    // The size is compared first, so a file too long or too short is turned down without being
    // read. For 4 units of CR LF and no tail, 2 * 4 + 0 = 8 bytes are expected.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != unit.size() * times + tail.size())
        return false;
    // As many whole units as fit in a megabyte: 1048576 of one byte, or 524288 of CR LF. Whole
    // units keep each full block beginning where a unit begins, so the same block serves for every
    // comparison. The unit must not be empty, as its size divides here.
    const QByteArray block = unit.repeated(qsizetype((1 << 20) / unit.size()));
    qint64 left = unit.size() * times;
    while (left > 0) {
        // Capped at what is left of the units, so that the tail stays unread for the last
        // comparison.
        const QByteArray read = file.read(std::min<qint64>(left, block.size()));
        // An empty read is an error or an early end. Without this test `left` would stop shrinking
        // and the loop would not end.
        if (read.isEmpty() || read != block.first(read.size()))
            return false;
        left -= read.size();
    }
    // What remains has to be the tail exactly; an empty tail asks for the end of the file here.
    return file.readAll() == tail;
}

// Builds the log in pieces of 65536 lines and cuts it to size afterwards, so the size need not be
// a whole number of lines and the whole log is not in memory at once. A failed open, a short write
// or a failed cut gives false.
bool writeLog(const QString &path, qint64 size)
{
    constexpr qint64 LinesAtATime = 1 << 16;
    QFile log(path);
    if (!log.open(QIODevice::WriteOnly))
        return false;
    // The test looks at where the next piece would start, so the last piece usually runs past
    // `size`; the resize below takes the surplus off. A size of 0 writes nothing.
    for (qint64 line = 0; line * LogLineSize < size; line += LinesAtATime) {
        if (log.write(logLines(line, LinesAtATime)) != LinesAtATime * LogLineSize)
            return false;
    }
    return log.resize(size);
}

// Where the text first differs from the log's bytes, or -1 when it is a prefix of them.
qint64 firstDifferenceFromLog(QByteArrayView text, qint64 logSize)
{
    // Makes the expected bytes again piece by piece with the call that wrote the log, in place of
    // reading the file, which has been cut by the time this is used.
    constexpr qint64 LinesAtATime = 1 << 16;
    // A longer text cannot be a prefix, and the first byte without a counterpart is the one at
    // `logSize`.
    if (text.size() > logSize)
        return logSize;
    for (qint64 line = 0; line * LogLineSize < text.size(); line += LinesAtATime) {
        const qint64 offset = line * LogLineSize;
        const QByteArray expected = logLines(line, LinesAtATime);
        // The last piece of the text may end inside a line, so only as many bytes as the text
        // still has are compared.
        const QByteArrayView piece = text.sliced(offset, std::min<qint64>(expected.size(), text.size() - offset));
        // Whole pieces are compared at once, and only one that differs is walked byte by byte.
        // That walk needs no bound, because memcmp has already found a difference within the
        // piece.
        if (std::memcmp(piece.data(), expected.constData(), size_t(piece.size())) != 0) {
            qint64 at = 0;
            while (piece.at(at) == expected.at(at))
                ++at;
            return offset + at;
        }
    }
    // An empty text ends here too, so a caller that wants some text must check for it separately.
    return -1;
}

} // namespace

// One object serves all the cases, while the folder, the window and their helpers are made anew
// for each case and each data row. State meant to outlast a row cannot be kept in them.
class TestBadInput : public QObject
{
    Q_OBJECT

public:
    // Takes the outcome of giving up root, which is why the program has a main of its own: the
    // stock one builds the test object without arguments.
    explicit TestBadInput(const QString &privilegeProblem) : m_privilegeProblem(privilegeProblem) { }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unloadableSource_data();
    void unloadableSource();
    void namedPipeIsRefusedAtOnce();
    void fileTruncatedWhileLoading_data();
    void fileTruncatedWhileLoading();
    void textWithoutLines_data();
    void textWithoutLines();
    void oneEmptyLine_data();
    void oneEmptyLine();
    void malformedText_data();
    void malformedText();
    void megabyteLineComesBackWhole();
    void failedPartEndsTheRun_data();
    void failedPartEndsTheRun();
    void readOnlyPartIsKept();
    void partWouldOverwriteSource_data();
    void partWouldOverwriteSource();
    void closingDuringARun_data();
    void closingDuringARun();
    void partCountBoxInput_data();
    void partCountBoxInput();
    void textBeyondMemory_data();
    void textBeyondMemory();

private:
    QString file(const QString &name) const { return m_dir->filePath(name); }
    const QList<Box> &boxes() const { return m_capture->boxes; }
    bool showActive();
    bool leavePartCountBox();
    QStringList outFiles() const;
    // A check that fails inside these two helpers returns from the helper alone. The test is
    // marked as failed, yet the code after the call still runs, so nothing after it may rely on
    // the helper having passed.
    void verifyIdle();
    void verifyStillWorks();

    // Empty when permission bits bind this process. The cases that need them fail with this text
    // in place of passing or failing for another reason; the other cases run regardless.
    const QString m_privilegeProblem;
    // These four are declared in the order they are built, so destruction without a cleanup would
    // also take driver, window, capture and folder in that order.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BoxCapture> m_capture;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<WindowDriver> m_driver;
};

void TestBadInput::initTestCase()
{
    // As the program's entry does: the title is the error report's caption.
    QCoreApplication::setApplicationName("Lintrel");
}

void TestBadInput::init()
{
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/lintrel-badinput-XXXXXX"));
    // A failed check in here keeps the test function from running, so the tests can count on the
    // folder and its two subfolders.
    QVERIFY(m_dir->isValid());
    // Sources lie in "docs" and parts go to "out", so that a listing of "out" shows what a run
    // wrote and nothing else. The exceptions are the cases that put an older part or the source
    // there on purpose.
    QVERIFY(QDir(m_dir->path()).mkpath("docs"));
    QVERIFY(QDir(m_dir->path()).mkpath("out"));
    // In place before the window exists and taken away after it, so a box raised while the window
    // is built or closed is captured too.
    m_capture = std::make_unique<BoxCapture>();
    m_window = std::make_unique<MainWindow>();
    m_driver = std::make_unique<WindowDriver>(*m_window);
}

void TestBadInput::cleanup()
{
    // The driver was built on the window and has to go before it.
    m_driver.reset();
    m_window.reset();
    m_capture.reset();
    // A test that took permissions away gives them back, or the folder cannot be removed.
    if (m_dir) {
        // One level is enough. Removing an entry takes write and search permission on the folder
        // that holds it, not on the entry itself: an "out" made read-only needs its bits back,
        // while an unreadable file inside "elsewhere" can be deleted as it is.
        const QString root = m_dir->path();
        const auto entries = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        for (const QString &name : entries)
            QFile::setPermissions(root + '/' + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    m_dir.reset();
}

// Widgets get the keyboard focus only in an active window, so the tests that move the focus or
// type into the part count box call this first. The test of closing needs it to have a visible
// window to close.
bool TestBadInput::showActive()
{
    m_window->show();
    return QTest::qWaitForWindowActive(m_window.get());
}

// Focus moves on to START, as a click or Tab does; the box is left with it.
bool TestBadInput::leavePartCountBox()
{
    // The box must really have the focus before START takes it. Otherwise it would have no focus
    // to lose, and the correction of its count on leaving would not be exercised.
    PartCountBox *box = m_driver->partCountBox();
    QPushButton *start = m_driver->button("startButton");
    box->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([box] { return box->hasFocus(); }))
        return false;
    start->setFocus(Qt::TabFocusReason);
    return QTest::qWaitFor([start] { return start->hasFocus(); });
}

// Sorted by name, so callers can compare with a list in part order. That holds up to nine parts,
// as Part10.txt would sort before Part2.txt; no test here writes more than seven.
QStringList TestBadInput::outFiles() const
{
    // Hidden ones too: a part left unfinished would be one.
    return QDir(file("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                                       QDir::Name);
}

// The state after a run or load has ended, however it ended: what starts work is enabled again,
// what stops it is not, and the progress display is back at its beginning.
void TestBadInput::verifyIdle()
{
    QVERIFY(m_driver->button("startButton")->isEnabled());
    QVERIFY(m_driver->button("openTextButton")->isEnabled());
    QVERIFY(m_driver->textView()->isEnabled());
    QVERIFY(!m_driver->button("stopButton")->isEnabled());
    // The text itself, sign first; without a call to arg() the %0 is no placeholder.
    QCOMPARE(m_driver->panel(StatusBar::Percent), QString("%0"));
    QCOMPARE(m_driver->panel(StatusBar::Activity), QString());
    QCOMPARE(m_driver->progressBar()->value(), 0);
}

// A good file loads and splits after whatever went wrong before; its parts hold its own
// lines and nothing a failed run had gathered.
void TestBadInput::verifyStillWorks()
{
    // Boxes of the failure before are dropped, so the count of one further down is this run's own.
    m_capture->boxes.clear();
    QVERIFY(writeFile(file("docs/good.txt"), "good 1\ngood 2\ngood 3\n"));
    // A folder of its own, because "out" may by now be read-only, moved or gone.
    QVERIFY(QDir(m_dir->path()).mkpath("again"));
    QVERIFY(m_driver->drop(file("docs/good.txt")));
    QCOMPARE(m_driver->textBytes(), QByteArray("good 1\r\ngood 2\r\ngood 3\r\n"));
    m_driver->folderField()->setText(file("again"));
    m_driver->radio("partIndexButton")->setChecked(true);
    // Three lines in two parts: 3 / 2 gives one line to the first part, and the last takes the
    // remaining two.
    m_driver->partCountBox()->setValue(2);
    QVERIFY(m_driver->start());
    QCOMPARE(boxes().size(), 1);
    QCOMPARE(boxes().at(0).kind, MessageBox::Kind::Done);
    QCOMPARE(readFile(file("again/Part1.txt")), QByteArray("good 1\r\n"));
    QCOMPARE(readFile(file("again/Part2.txt")), QByteArray("good 2\r\ngood 3\r\n"));
}

void TestBadInput::unloadableSource_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("fromCommandLine");

    // Each obstacle comes in both ways a file can reach the window. The removal between drag and
    // drop stands outside the loop, since the command line has no such moment.
    for (const bool fromCommandLine : {false, true}) {
        const char *way = fromCommandLine ? "on the command line" : "dropped";
        QTest::addRow("no read permission, %s", way) << "unreadable" << "Permission denied" << fromCommandLine;
        QTest::addRow("a folder, %s", way) << "folder" << "Is a directory" << fromCommandLine;
        QTest::addRow("never existed, %s", way) << "missing" << "No such file or directory" << fromCommandLine;
    }
    QTest::newRow("removed between drag and drop") << "vanished" << "No such file or directory" << false;
}

// A file that cannot be opened takes nothing away: the text loaded before, what was typed into
// it and its undo, the status bar, the part count and the current folder stay as they were.
void TestBadInput::unloadableSource()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QFETCH(bool, fromCommandLine);

    QVERIFY(writeFile(file("docs/kept.txt"), "kept 1\nkept 2\nkept 3\n"));
    QVERIFY(m_driver->drop(file("docs/kept.txt")));
    m_driver->partCountBox()->setValue(3);
    m_driver->document()->replace(0, 0, u"typed ");
    // Invoked before each of the two readings of the panels, so that a refresh still outstanding
    // cannot make them differ.
    QMetaObject::invokeMethod(m_window.get(), "refreshStatus");
    const QByteArray text = m_driver->textBytes();
    const auto panels = [this] {
        QStringList texts;
        for (auto panel : {StatusBar::FileName, StatusBar::Lines, StatusBar::Size, StatusBar::Activity})
            texts << m_driver->panel(panel);
        return texts;
    };
    const QStringList panelsBefore = panels();

    // The failing source lies in a folder other than the one loaded from before. Were both in
    // "docs", the check of the current folder at the end could not tell whether the failed load
    // had moved it.
    QVERIFY(QDir(m_dir->path()).mkpath("elsewhere"));
    const QString path = file("elsewhere/source.txt");
    // Stays empty except for the vanished file. The lambda holds `path` by reference, which is
    // sound because it runs within the drop call below.
    std::function<void()> betweenEnterAndDrop;
    // The kind "missing" has no branch here: its path is simply not created.
    if (kind == "unreadable") {
        QVERIFY2(m_privilegeProblem.isEmpty(), qPrintable(m_privilegeProblem));
        QVERIFY(writeFile(path, "secret\n"));
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "vanished") {
        QVERIFY(writeFile(path, "brief\n"));
        betweenEnterAndDrop = [&path] { QFile::remove(path); };
    }
    if (fromCommandLine)
        m_window->openFiles({path});
    else
        QVERIFY(m_driver->drop(path, nullptr, betweenEnterAndDrop));

    QCOMPARE(boxes().size(), 1);
    QCOMPARE(boxes().at(0).kind, MessageBox::Kind::ErrorReport);
    QCOMPARE(boxes().at(0).text, QString("Cannot open file \"%1\". %2.").arg(path, reason));
    QVERIFY(m_driver->waitUntilIdle());
    QCOMPARE(m_driver->textBytes(), text);
    QMetaObject::invokeMethod(m_window.get(), "refreshStatus");
    QCOMPARE(panels(), panelsBefore);
    // kept.txt has three lines, so a limit of 3 shows that the count still belongs to it. The
    // box's value is a floating-point number, hence the 3.0.
    QCOMPARE(m_driver->partCountBox()->maximum(), 3);
    QCOMPARE(m_driver->partCountBox()->value(), 3.0);
    QCOMPARE(QDir::currentPath(), file("docs"));
    QVERIFY(m_driver->button("startButton")->isEnabled());
    QVERIFY(m_driver->document()->isUndoAvailable());
    // Takes back just the "typed " put in above. The file's own text must come out, with its LF
    // breaks as CR LF.
    m_driver->document()->undo();
    QCOMPARE(m_driver->textBytes(), QByteArray("kept 1\r\nkept 2\r\nkept 3\r\n"));
    verifyStillWorks();
}

// A pipe has no end until its writer closes it, and opening one to read waits for a writer:
// a load must not wait on either.
void TestBadInput::namedPipeIsRefusedAtOnce()
{
    const QString path = file("docs/pipe.txt");
    // Readable and writable for its owner, so that a refusal comes from what the file is and not
    // from its permissions.
    QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    std::atomic<bool> loaded = false;
    std::atomic<bool> waitedForWriter = false;
    // Stands in for a writer only once the load has had ample time, so the test never hangs.
    WorkerThread writerThread;
    std::future<void> writer = writerThread.submit([&] {
        const QByteArray name = QFile::encodeName(path);
        // At most 300 ticks of 10 ms, about 3 seconds. During the first 50, half a second, the
        // thread only watches whether the load has ended; from then on a load still running counts
        // as one that waits.
        for (int tick = 0; tick < 300 && !loaded; ++tick) {
            std::this_thread::sleep_for(10ms);
            if (tick < 50)
                continue;
            waitedForWriter = true;
            // Without O_NONBLOCK this open would itself wait for a reader. With it the open fails
            // while nobody reads, and the next tick tries again. Once it succeeds, the close gives
            // the reader its end of file.
            const int fd = open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                close(fd);
                return;
            }
        }
    });
    // The result is kept and checked only after writer.get(). A check that failed right here would
    // leave the function while the other thread may still use the path and the two flags, which it
    // holds by reference.
    const bool dropped = m_driver->drop(path);
    loaded = true;
    writer.get();
    QVERIFY(dropped);

    QVERIFY2(!waitedForWriter, "the load waited for a writer to open the pipe");
    QCOMPARE(boxes().size(), 1);
    QCOMPARE(boxes().at(0).kind, MessageBox::Kind::ErrorReport);
    QVERIFY2(boxes().at(0).text.startsWith(QString("Cannot open file \"%1\". ").arg(path)),
             qPrintable(boxes().at(0).text));
    verifyStillWorks();
}

void TestBadInput::fileTruncatedWhileLoading_data()
{
    QTest::addColumn<bool>("fromAnotherThread");

    QTest::newRow("right after the drop") << false;
    QTest::newRow("from another thread a few milliseconds later") << true;
}

// A log rotated while it is being opened shrinks under the load: a file read through a
// mapping would fault on the pages cut off.
void TestBadInput::fileTruncatedWhileLoading()
{
    QFETCH(bool, fromAnotherThread);

    // 300 MiB, so that the load is likely still under way when the cut comes.
    constexpr qint64 LogSize = qint64(300) << 20;
    // Not a whole number of lines, and not cut between a CR and its LF.
    constexpr qint64 RotatedSize = 6250 * LogLineSize + 8;
    const QString log = file("docs/app.log");
    const auto removeLog = qScopeGuard([&log] { QFile::remove(log); });
    QVERIFY(writeLog(log, LogSize));

    WorkerThread rotationThread;
    std::future<void> rotation;
    // Dropping and waiting are separate steps here, because the cut has to fall between the drop
    // and the end of the load.
    QVERIFY(dropOn(m_window.get(), log));
    if (fromAnotherThread) {
        rotation = rotationThread.submit([&log] {
            std::this_thread::sleep_for(5ms);
            QFile::resize(log, RotatedSize);
        });
    } else {
        QVERIFY(QFile::resize(log, RotatedSize));
    }
    const bool ended = m_driver->waitUntilIdle(120000);
    // Only the threaded row has a task, and get() may be called only on a valid future. It comes
    // before the check of `ended`, whose failure would leave while the task still holds `log` by
    // reference.
    if (rotation.valid())
        rotation.get();
    QVERIFY2(ended, "the load never ended");
    // The resize on the other thread has its result checked nowhere else; this size shows that it
    // took effect.
    QCOMPARE(QFileInfo(log).size(), RotatedSize);

    // Timing decides which outcome comes, and both are accepted: a text that is a true beginning
    // of the log, or an error box and no text. A mixture, such as a text with foreign bytes or an
    // error with lines left over, fails.
    if (boxes().isEmpty()) {
        const QByteArray text = m_driver->textBytes();
        QVERIFY(!text.isEmpty());
        const qint64 difference = firstDifferenceFromLog(text, LogSize);
        QVERIFY2(difference < 0, qPrintable(QString("the text differs from the log at byte %1 of %2")
                                                .arg(difference).arg(text.size())));
        // Rounded up, as a last line that was cut still counts. With 6250 whole lines and 8 bytes
        // of the next, the text has 6251 lines.
        QCOMPARE(qint64(m_driver->document()->lineCount()), (text.size() + LogLineSize - 1) / LogLineSize);
    } else {
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().at(0).kind, MessageBox::Kind::ErrorReport);
        QVERIFY2(boxes().at(0).text.contains('"' + log + '"'), qPrintable(boxes().at(0).text));
        QCOMPARE(m_driver->document()->lineCount(), 0);
    }
    verifyIdle();
    verifyStillWorks();
}

void TestBadInput::textWithoutLines_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // A byte order mark is no text, so each of these files must come out as empty as the one with
    // no bytes at all.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("UTF-8 mark only") << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("UTF-16 LE mark only") << QByteArray("\xFF\xFE");
    QTest::newRow("UTF-16 BE mark only") << QByteArray("\xFE\xFF");
}

void TestBadInput::textWithoutLines()
{
    QFETCH(QByteArray, bytes);

    QVERIFY(writeFile(file("docs/source.txt"), bytes));
    QVERIFY(m_driver->drop(file("docs/source.txt")));
    QVERIFY(boxes().isEmpty());
    QCOMPARE(m_driver->document()->lineCount(), 0);
    QCOMPARE(m_driver->textBytes().size(), 0);

    m_driver->folderField()->setText(file("out"));
    // START can be pressed with no lines loaded; the run is refused with a message and no file is
    // created.
    QVERIFY(m_driver->start());
    QCOMPARE(boxes().size(), 1);
    QCOMPARE(boxes().at(0).kind, MessageBox::Kind::Error);
    QCOMPARE(boxes().at(0).text, QString("No text to splitt."));
    QCOMPARE(outFiles(), QStringList());
    verifyIdle();
}

void TestBadInput::oneEmptyLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("leaveBox");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QList<QByteArray>>("parts");

    // The upper limit, 1, is tested first and shows; leaving the box brings 1 up to 2.
    QTest::newRow("CR LF, the limit shows") << QByteArray("\r\n") << false << "1"
                                            << QList<QByteArray>{"\r\n"};
    QTest::newRow("CR LF, box entered and left") << QByteArray("\r\n") << true << "2"
                                                 << QList<QByteArray>{"", "\r\n"};
    QTest::newRow("LF alone, box entered and left") << QByteArray("\n") << true << "2"
                                                    << QList<QByteArray>{"", "\r\n"};
    // The length is given because the literal holds NUL bytes: without it the array would end at
    // the first one, after three bytes of six.
    QTest::newRow("UTF-16 LE CR LF, the limit shows") << QByteArray("\xFF\xFE\r\0\n\0", 6) << false << "1"
                                                      << QList<QByteArray>{"\r\n"};
}

void TestBadInput::oneEmptyLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, leaveBox);
    QFETCH(QString, shown);
    QFETCH(QList<QByteArray>, parts);

    QVERIFY(showActive());
    QVERIFY(writeFile(file("docs/source.txt"), bytes));
    QVERIFY(m_driver->drop(file("docs/source.txt")));
    QCOMPARE(m_driver->document()->lineCount(), 1);
    QCOMPARE(m_driver->textBytes(), QByteArray("\r\n"));
    QCOMPARE(m_driver->partCountBox()->text(), QString("1"));
    if (leaveBox)
        QVERIFY(leavePartCountBox());
    QCOMPARE(m_driver->partCountBox()->text(), shown);

    m_driver->folderField()->setText(file("out"));
    QVERIFY(m_driver->start());
    QCOMPARE(boxes().size(), 1);
    QCOMPARE(boxes().at(0).kind, MessageBox::Kind::Done);
    QStringList names;
    // With two parts for one line, 1 / 2 gives the first part no line and the last part the only
    // one, so Part1.txt is empty and Part2.txt holds the CR LF.
    for (qsizetype part = 1; part <= parts.size(); ++part) {
        names << QString("Part%1.txt").arg(part);
        QCOMPARE(readFile(file("out/" + names.last())), parts.at(part - 1));
    }
    // The listing shows that Part1.txt is there even where it is expected to be empty, and that
    // nothing else is.
    QCOMPARE(outFiles(), names);
}

void TestBadInput::malformedText_data()
{
    // `source` is the file's bytes, `view` the loaded text as UTF-8 with CR LF breaks, `part` the
    // file a run in one part writes. In these rows a part is UTF-8 with a mark when the text holds
    // a character outside the code page, U+FFFD included, and a last line without a break gains CR
    // LF.
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("view");
    QTest::addColumn<QByteArray>("part");

    const QByteArray utf8Mark = "\xEF\xBB\xBF";
    const QByteArray r = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

    // One U+FFFD for each maximal ill-formed subpart, the way Unicode recommends.
    QTest::newRow("UTF-8: stray continuation byte and impossible lead")
        << utf8Mark + "a\x80" "b\xFF" "c\r\n" << "a" + r + "b" + r + "c\r\n"
        << utf8Mark + "a" + r + "b" + r + "c\r\n";
    // E2 82 begins a three-byte sequence that the LF cannot continue. The two bytes give one
    // U+FFFD together, and the LF still breaks the line.
    QTest::newRow("UTF-8: sequence cut by a break")
        << utf8Mark + "\xE2\x82\nx" << r + "\r\nx" << utf8Mark + r + "\r\nx\r\n";
    // C0 can begin no sequence and AF is then a stray continuation: two marks. After ED only 80 to
    // 9F may follow, so A0 does not join it and ED, A0 and 80 count singly: three marks.
    QTest::newRow("UTF-8: overlong form and encoded surrogate")
        << utf8Mark + "\xC0\xAF|\xED\xA0\x80" << r + r + "|" + r + r + r
        << utf8Mark + r + r + "|" + r + r + r + "\r\n";
    // After F4 the next byte may be at most 8F. With 90 nothing joins up, and each of the four
    // bytes gives a U+FFFD.
    QTest::newRow("UTF-8: beyond U+10FFFF") << utf8Mark + "\xF4\x90\x80\x80" << r + r + r + r
                                            << utf8Mark + r + r + r + r + "\r\n";
    // F0 9F 98 is a proper beginning of a four-byte sequence, so the three bytes together give a
    // single U+FFFD.
    QTest::newRow("UTF-8: sequence cut by the end of the file")
        << utf8Mark + "ab\xF0\x9F\x98" << "ab" + r << utf8Mark + "ab" + r + "\r\n";
    // The literals are split because a hex escape takes in every hex digit after it: "\xFEa" would
    // be read as one escape. The bytes 3D D8 are the unit D83D, a high surrogate followed by b
    // where a low one is due.
    QTest::newRow("UTF-16 LE: lone high surrogate")
        << QByteArray("\xFF\xFE" "a\0" "\x3D\xD8" "b\0", 8) << "a" + r + "b" << utf8Mark + "a" + r + "b\r\n";
    // DC00, DE00 and D83D each stand without a partner, since the low surrogate DE00 comes before
    // the high one. That makes three U+FFFD before the z.
    QTest::newRow("UTF-16 BE: lone low surrogate, then a pair the wrong way round")
        << QByteArray("\xFE\xFF" "\xDC\x00" "\xDE\x00\xD8\x3D" "\0z", 10) << r + r + r + "z"
        << utf8Mark + r + r + r + "z\r\n";
    // The seventh byte is half a UTF-16 unit. It becomes U+FFFD and makes a second line, not a b.
    QTest::newRow("UTF-16 LE: odd length") << QByteArray("\xFF\xFE" "a\0" "\n\0" "b", 7)
                                           << "a\r\n" + r << utf8Mark + "a\r\n" + r + "\r\n";
    // Two marks: one for the high surrogate D83D, one for the single byte left after it.
    QTest::newRow("UTF-16 BE: high surrogate cut by the end")
        << QByteArray("\xFE\xFF" "\0a" "\xD8\x3D" "\xDE", 7) << "a" + r + r << utf8Mark + "a" + r + r + "\r\n";
    // The euro sign is 0x80 in the code page, so the part is written in the code page without a
    // mark and holds that byte again. The NULs pass through as characters and end neither the text
    // nor a line.
    QTest::newRow("Windows-1252: NUL bytes") << QByteArray("a\0b\n\0\n\x80\0", 8)
                                             << QByteArray("a\0b\r\n\0\r\n\xE2\x82\xAC\0", 12)
                                             << QByteArray("a\0b\r\n\0\r\n\x80\0\r\n", 12);
    QTest::newRow("UTF-8: NUL beside a character the code page lacks")
        << utf8Mark + QByteArray("x\0\xE4\xB8\xAD\0", 6) << QByteArray("x\0\xE4\xB8\xAD\0", 6)
        << utf8Mark + QByteArray("x\0\xE4\xB8\xAD\0\r\n", 8);
}

void TestBadInput::malformedText()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, view);
    QFETCH(QByteArray, part);

    QVERIFY(writeFile(file("docs/source.txt"), source));
    QVERIFY(m_driver->drop(file("docs/source.txt")));
    QVERIFY(boxes().isEmpty());
    // Compared as hex, so a failure shows every byte, NULs and broken sequences included.
    QCOMPARE(m_driver->textBytes().toHex(' '), view.toHex(' '));

    m_driver->folderField()->setText(file("out"));
    m_driver->partCountBox()->setValue(1);
    QVERIFY(m_driver->start());
    QCOMPARE(boxes().size(), 1);
    QCOMPARE(boxes().at(0).kind, MessageBox::Kind::Done);
    QCOMPARE(readFile(file("out/Part1.txt")).toHex(' '), part.toHex(' '));
    QCOMPARE(outFiles(), QStringList{"Part1.txt"});
}

void TestBadInput::megabyteLineComesBackWhole()
{
    // Every byte but the breaks, in an order that shows any piece moved or lost.
    QByteArray line;
    line.reserve(1 << 20);
    // `i` also counts the breaks passed over, so it runs somewhat beyond the megabyte while the
    // line's own length ends the loop.
    for (int i = 0; line.size() < (1 << 20); ++i) {
        // 131 is odd, so 256 steps in a row give every byte value once, and i / 256 shifts each
        // following run by one. It begins 0, 131, 6 for i = 0, 1, 2, and the run at i = 256 begins
        // with 1.
        const char byte = char((i * 131 + i / 256) & 0xFF);
        if (byte != '\r' && byte != '\n')
            line += byte;
    }
    QVERIFY(writeFile(file("docs/source.txt"), "before\n" + line + "\r\nafter"));
    QVERIFY(m_driver->drop(file("docs/source.txt")));
    QVERIFY(boxes().isEmpty());
    QCOMPARE(m_driver->document()->lineCount(), 3);

    m_driver->folderField()->setText(file("out"));
    m_driver->partCountBox()->setValue(3);
    QVERIFY(m_driver->start());
    QCOMPARE(boxes().size(), 1);
    QCOMPARE(boxes().at(0).kind, MessageBox::Kind::Done);
    QCOMPARE(readFile(file("out/Part1.txt")), QByteArray("before\r\n"));
    const QByteArray middle = readFile(file("out/Part2.txt"));
    // The part is the line and its CR LF. The size comes first, so that lost or added bytes are
    // reported as two numbers before the contents are compared.
    QCOMPARE(middle.size(), line.size() + 2);
    QVERIFY(middle == line + "\r\n");
    QCOMPARE(readFile(file("out/Part3.txt")), QByteArray("after\r\n"));
}

void TestBadInput::failedPartEndsTheRun_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<int>("raisedAsPart"); // as this part begins; 0: before START
    QTest::addColumn<int>("failingPart");
    // The folder where the parts already written are to be found afterwards; it differs from "out"
    // only where that folder was moved away.
    QTest::addColumn<QString>("partsNowIn");
    QTest::addColumn<QString>("message");

    QTest::newRow("folder without write permission")
        << "read-only folder" << 0 << 1 << "out" << "Cannot create file \"%1\". Permission denied.";
    QTest::newRow("folder made read-only after part 1")
        << "read-only folder" << 2 << 2 << "out" << "Cannot create file \"%1\". Permission denied.";
    QTest::newRow("folder removed before part 1")
        << "removed folder" << 1 << 1 << "out" << "Cannot create file \"%1\". No such file or directory.";
    QTest::newRow("folder moved away after part 2")
        << "moved folder" << 3 << 3 << "moved" << "Cannot create file \"%1\". No such file or directory.";
    QTest::newRow("part path is a folder")
        << "folder at part 2" << 0 << 2 << "out" << "Cannot create file \"%1\". Is a directory.";
    // Part2.txt is a link to /dev/full, which opens but refuses every write. The message therefore
    // speaks of writing, where the other rows fail at creating.
    QTest::newRow("part lands on a full device")
        << "full device at part 2" << 0 << 2 << "out"
        << "Cannot write file \"%1\". No space left on device.";
}

void TestBadInput::failedPartEndsTheRun()
{
    QFETCH(QString, obstacle);
    QFETCH(int, raisedAsPart);
    QFETCH(int, failingPart);
    QFETCH(QString, partsNowIn);
    QFETCH(QString, message);

    const QString out = file("out");
    // Holds whether the obstacle was really put in place. The check after the run thus catches
    // both an operation that failed and a part that never began.
    bool raised = false;
    const auto raise = [&] {
        if (obstacle == "read-only folder")
            raised = QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner);
        else if (obstacle == "removed folder")
            raised = QDir(out).removeRecursively();
        else if (obstacle == "moved folder")
            raised = QDir().rename(out, file("moved"));
        else if (obstacle == "folder at part 2")
            raised = QDir(out).mkdir("Part2.txt");
        else if (obstacle == "full device at part 2")
            raised = QFile::link("/dev/full", out + "/Part2.txt");
    };
    // Checked ahead of the run, since a process that permission bits do not bind would write into
    // the read-only folder and the case would prove nothing.
    if (obstacle == "read-only folder")
        QVERIFY2(m_privilegeProblem.isEmpty(), qPrintable(m_privilegeProblem));
    if (obstacle == "full device at part 2")
        QVERIFY2(QFileInfo("/dev/full").isWritable(), "this case needs /dev/full");

    QVERIFY(writeFile(file("docs/source.txt"), numberedLines(6)));
    QVERIFY(m_driver->prepareRun(file("docs/source.txt"), out, 3));
    if (raisedAsPart == 0)
        raise();
    // As a part begins, the part before it is on disk, and this one's file not touched yet, so
    // the obstacle meets exactly this part.
    QVERIFY(m_driver->start([&](int part) {
        if (part == raisedAsPart && !raised)
            raise();
    }));
    QVERIFY(raised);

    QCOMPARE(boxes().size(), 1);
    QCOMPARE(boxes().at(0).kind, MessageBox::Kind::ErrorReport);
    // The path is under "out" even in the row that moves the folder, as the run goes on using the
    // path it was started with.
    QCOMPARE(boxes().at(0).text, message.arg(out + QString("/Part%1.txt").arg(failingPart)));
    verifyIdle();
    for (int part = 1; part < failingPart; ++part) {
        QCOMPARE(readFile(file(QString("%1/Part%2.txt").arg(partsNowIn).arg(part))),
                 numberedLines(6).mid((part - 1) * 16, 16));
    }
    for (int part = failingPart + 1; part <= 3; ++part)
        QVERIFY(!QFile::exists(file(QString("%1/Part%2.txt").arg(partsNowIn).arg(part))));
    // True for a path that is absent, a folder or a link to a device. What must not be there is a
    // regular file, such as a half-written part.
    QVERIFY(!QFileInfo(file(QString("%1/Part%2.txt").arg(partsNowIn).arg(failingPart))).isFile());
    verifyStillWorks();
}

// Parts take the place of older ones by a rename, which the folder would allow; an older
// part the user may not write is refused all the same, and stays as it was.
void TestBadInput::readOnlyPartIsKept()
{
    QVERIFY2(m_privilegeProblem.isEmpty(), qPrintable(m_privilegeProblem));
    QVERIFY(writeFile(file("out/Part2.txt"), "older part 2\r\n"));
    // Only the file is read-only while its folder stays writable, so a refusal has to come from a
    // look at the older part itself.
    QVERIFY(QFile::setPermissions(file("out/Part2.txt"), QFile::ReadOwner));
    QVERIFY(writeFile(file("docs/source.txt"), numberedLines(6)));
    QVERIFY(m_driver->prepareRun(file("docs/source.txt"), file("out"), 3));
    QVERIFY(m_driver->start());

    QCOMPARE(boxes().size(), 1);
    QCOMPARE(boxes().at(0).kind, MessageBox::Kind::ErrorReport);
    QCOMPARE(boxes().at(0).text, QString("Cannot create file \"%1\". Permission denied.").arg(file("out/Part2.txt")));
    QCOMPARE(readFile(file("out/Part1.txt")), numberedLines(6).first(16));
    QCOMPARE(readFile(file("out/Part2.txt")), QByteArray("older part 2\r\n"));
    // Part 3 was not begun, and as hidden files are listed too, no unfinished part lies beside the
    // two.
    QCOMPARE(outFiles(), (QStringList{"Part1.txt", "Part2.txt"}));
    verifyIdle();
}

void TestBadInput::partWouldOverwriteSource_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("parts");

    QTest::newRow("Index over 1.txt") << "1.txt" << "indexButton" << 2;
    QTest::newRow("Part + Index over Part1.txt") << "Part1.txt" << "partIndexButton" << 2;
    // The clash is with part 3 and not with the first. As the folder must still hold only the
    // source afterwards, it has to be noticed before any part is written.
    QTest::newRow("Part + Index over the last part") << "Part3.txt" << "partIndexButton" << 3;
    // Parts named by their index keep the source's extension, so part 1 of "1.1" is "1.1" again.
    QTest::newRow("Index over a name whose extension is a number") << "1.1" << "indexButton" << 2;
}

void TestBadInput::partWouldOverwriteSource()
{
    QFETCH(QString, sourceName);
    QFETCH(QString, radio);
    QFETCH(int, parts);

    const QByteArray original = numberedLines(4);
    // The source lies in the folder the parts go to, as only there can a part's name meet it.
    const QString source = file("out/" + sourceName);
    QVERIFY(writeFile(source, original));
    QVERIFY(m_driver->prepareRun(source, file("out"), parts));
    m_driver->radio(qPrintable(radio))->setChecked(true);
    QVERIFY(m_driver->start());

    QCOMPARE(boxes().size(), 1);
    QCOMPARE(boxes().at(0).kind, MessageBox::Kind::Error);
    QCOMPARE(boxes().at(0).text, QString("A part would overwrite the source file."));
    QCOMPARE(outFiles(), QStringList{sourceName});
    QCOMPARE(readFile(source), original);
    verifyIdle();
}

void TestBadInput::closingDuringARun_data()
{
    QTest::addColumn<int>("atPart");
    // How many parts are on disk at the end. When stopped, the part in hand is still finished, so
    // it equals `atPart`; when cancelled, it is all five.
    QTest::addColumn<int>("written");

    QTest::addColumn<bool>("stopAndQuit");

    QTest::newRow("during part 1") << 1 << 1 << true;
    QTest::newRow("during part 3") << 3 << 3 << true;
    QTest::newRow("during the last part") << 5 << 5 << true;
    QTest::newRow("during part 3, cancelled") << 3 << 5 << false;
}

// Closing the window while parts are written asks first: stopping ends the run after the part
// in hand, every part whole or absent, and the window closes; Cancel lets the run go on.
void TestBadInput::closingDuringARun()
{
    QFETCH(int, atPart);
    QFETCH(int, written);
    QFETCH(bool, stopAndQuit);

    QVERIFY(showActive());
    QVERIFY(writeFile(file("docs/source.txt"), numberedLines(10)));
    QVERIFY(m_driver->prepareRun(file("docs/source.txt"), file("out"), 5));
    // Typed into, so that the text has changes: the question of the run is the only one.
    m_driver->document()->replace(0, 0, u"x");
    // The answer the captured question gets: true stops the run and quits, false cancels the
    // closing.
    m_capture->goesOn = stopAndQuit;
    QVERIFY(m_driver->start([this, atPart](int number) {
        if (number == atPart)
            m_window->close();
    }));

    QCOMPARE(m_window->isVisible(), !stopAndQuit);
    // A run that was stopped shows no box of its own, so the question stands alone. A run that
    // goes on adds the one that says it is done.
    QCOMPARE(boxes().size(), stopAndQuit ? 1 : 2);
    QCOMPARE(boxes().at(0).kind, MessageBox::Kind::Question);
    QCOMPARE(boxes().at(0).text, QString("Parts are still being written. Stop once the part in hand is whole, and quit?"));
    if (!stopAndQuit)
        QCOMPARE(boxes().at(1).kind, MessageBox::Kind::Done);
    QStringList names;
    for (int part = 1; part <= written; ++part) {
        names << QString("Part%1.txt").arg(part);
        // Ten lines in five parts are two lines or 16 bytes each, counted in the text before the
        // edit. The typed x belongs to part 1 alone, making it 17 bytes, and the others are cut at
        // the old offsets, part 3 at 32.
        QCOMPARE(readFile(file("out/" + names.last())),
                 (part == 1 ? "x" : "") + numberedLines(10).mid((part - 1) * 16, 16));
    }
    QCOMPARE(outFiles(), names);
}

void TestBadInput::partCountBoxInput_data()
{
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("fed");
    // `shownBefore` and `readBefore` are the box's text and value while it still has the focus,
    // `parts` the count once it is left. Leaving brings a value below 2 up to 2 and one above 7
    // down to 7.
    QTest::addColumn<QString>("shownBefore");
    QTest::addColumn<double>("readBefore");
    QTest::addColumn<int>("parts");

    // The box shows 5 before it is fed; the text has 7 lines, so the upper limit is 7.
    QTest::newRow("typed letters are refused") << false << "abc" << "5" << 5.0 << 5;
    QTest::newRow("pasted letters read as 2") << true << "abc" << "abc" << 2.0 << 2;
    QTest::newRow("typed negative") << false << "-5" << "-5" << -5.0 << 2;
    QTest::newRow("pasted negative") << true << "-5" << "-5" << -5.0 << 2;
    QTest::newRow("typed, too large for an int")
        << false << "99999999999" << "99999999999" << 99999999999.0 << 7;
    QTest::newRow("pasted, too large for an int")
        << true << "99999999999" << "99999999999" << 99999999999.0 << 7;
    QTest::newRow("pasted 1, not above the limit") << true << "1" << "1" << 1.0 << 2;
    QTest::newRow("pasted within the limits") << true << "3" << "3" << 3.0 << 3;
}

void TestBadInput::partCountBoxInput()
{
    QFETCH(bool, pasted);
    QFETCH(QString, fed);
    QFETCH(QString, shownBefore);
    QFETCH(double, readBefore);
    QFETCH(int, parts);

    QVERIFY(showActive());
    const QByteArray text = numberedLines(7);
    QVERIFY(writeFile(file("docs/source.txt"), text));
    QVERIFY(m_driver->prepareRun(file("docs/source.txt"), file("out"), 5));
    PartCountBox *box = m_driver->partCountBox();
    box->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(box->hasFocus());
    // What is fed replaces the 5. Letters that are refused leave it standing, selected, which is
    // why the first row still reads 5.
    box->selectAll();
    // Pasting goes by the clipboard because it lets in text that typing does not: "abc" pasted is
    // shown, typed it is refused.
    if (pasted) {
        QApplication::clipboard()->setText(fed);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::keyClicks(box, fed);
    }
    QCOMPARE(box->text(), shownBefore);
    // The value follows the raw text and is not yet brought within the limits. As a double it
    // holds 99999999999 exactly, which an int could not.
    QCOMPARE(box->value(), readBefore);

    QVERIFY(leavePartCountBox());
    QCOMPARE(box->text(), QString::number(parts));
    QVERIFY(m_driver->start());

    QCOMPARE(boxes().size(), 1);
    QCOMPARE(boxes().at(0).kind, MessageBox::Kind::Done);
    QStringList names;
    QByteArray joined;
    for (int part = 1; part <= parts; ++part) {
        names << QString("Part%1.txt").arg(part);
        joined += readFile(file("out/" + names.last()));
    }
    QCOMPARE(outFiles(), names);
    // Joined in order, the parts must give back the source byte for byte, whatever the count.
    // Every line of it already ends in CR LF, so the run has no break to add.
    QCOMPARE(joined, text);
}

void TestBadInput::textBeyondMemory_data()
{
    QTest::addColumn<char>("filler");
    QTest::addColumn<qint64>("fileSize");
    // Address space allowed on top of what the process uses when the limit is set. In the first
    // row that is 96 MiB for a file of 256 MiB.
    QTest::addColumn<qint64>("headroom");
    // Each part, in 2 parts: its `unit` so many times, and CR LF at the very end of the last.
    QTest::addColumn<QByteArray>("unit");
    // A text of one line in two parts gives 1 / 2 = 0 lines to the first, so all its units are in
    // the last. The row of breaks has 8388608 lines and halves them, 4194304 to each part.
    QTest::addColumn<qint64>("firstPartUnits");
    QTest::addColumn<qint64>("lastPartUnits");

    // NUL bytes make a sparse file: large, yet it takes no disk. One line: the first part
    // has none.
    QTest::newRow("less room than the file")
        << '\0' << qint64(256 << 20) << qint64(96 << 20) << QByteArray(1, '\0') << qint64(0) << qint64(256 << 20);
    // Room for the file's bytes, not for them and what the rest of the program needs besides;
    // each byte 0x80 is a euro sign, three bytes in a part of UTF-8, one in the code page's.
    QTest::newRow("room for the file, not for the program as well")
        << '\x80' << qint64(64 << 20) << qint64(160 << 20) << QByteArray(1, '\x80') << qint64(0) << qint64(64 << 20);
    // Bare LF become CR LF pairs in the parts: 8 million lines.
    QTest::newRow("millions of lines")
        << '\n' << qint64(8 << 20) << qint64(64 << 20) << QByteArray("\r\n") << qint64(4 << 20) << qint64(4 << 20);
}

// A text the process has no room for is read from its file: the view shows it, the window
// counts its lines, and START splits it from the file, within the same limit, into the parts
// a run from a held text would write.
void TestBadInput::textBeyondMemory()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("The sanitizers reserve terabytes of address space: no address-space limit can be set under them");
#endif
    QFETCH(char, filler);
    QFETCH(qint64, fileSize);
    QFETCH(qint64, headroom);
    QFETCH(QByteArray, unit);
    QFETCH(qint64, firstPartUnits);
    QFETCH(qint64, lastPartUnits);

    const QString big = file("docs/big.txt");
    {
        QFile bigFile(big);
        QVERIFY(bigFile.open(QIODevice::WriteOnly));
        // A resize leaves a hole that reads as NUL bytes; any other filler has to be written out.
        // The enclosing block closes the file before it is loaded.
        if (filler == '\0')
            QVERIFY(bigFile.resize(fileSize));
        else
            QCOMPARE(bigFile.write(QByteArray(fileSize, filler)), fileSize);
    }
    // A small text is loaded before the measurement, so that what a first load leaves mapped is
    // counted as in use and does not eat into the headroom.
    QVERIFY(writeFile(file("docs/before.txt"), "before\n"));
    QVERIFY(m_driver->drop(file("docs/before.txt")));

    const qint64 inUse = AddressSpaceLimit::inUse();
    QVERIFY(inUse > 0);
    {
        // Held for the load, the count and the run, which go on off the GUI thread.
        AddressSpaceLimit limit(inUse + headroom);
        QVERIFY(limit.isSet());
        QVERIFY(m_driver->drop(big));
        QVERIFY2(boxes().isEmpty(), qPrintable(m_capture->texts().join('\n')));
        // Shows that the case was met at all: had the text fitted into memory, the rest would only
        // test an ordinary run.
        QVERIFY(!m_driver->document()->isHeld());
        // START waits for the count, and the status bar says it is counting meanwhile.
        QVERIFY(m_driver->button("startButton")->isEnabled()
                || m_driver->panel(StatusBar::Lines).startsWith("Counting..."));
        QVERIFY(QTest::qWaitFor([this] { return m_driver->button("startButton")->isEnabled(); }, 60000));
        // In the row of bare LF every byte is a line, so the lines equal the file's size; the
        // other two texts have no break and are one line.
        const qint64 lines = unit == "\r\n" ? fileSize : 1;
        QCOMPARE(m_driver->panel(StatusBar::Lines), QString::number(lines) + " Lines");
        QCOMPARE(m_driver->partCountBox()->maximum(), lines);

        m_driver->folderField()->setText(file("out"));
        m_driver->partCountBox()->setValue(2);
        QVERIFY(m_driver->start());
        // Lifted before the parts are compared and another file is loaded, which are no part of
        // what the limit is there to test.
        QVERIFY(limit.restore());
    }

    QCOMPARE(m_capture->texts(), QStringList{"Lintrel -Done-: File is splitted successfully!"});
    QCOMPARE(outFiles(), (QStringList{"Part1.txt", "Part2.txt"}));
    QVERIFY(fileRepeats(file("out/Part1.txt"), unit, firstPartUnits, {}));
    // A text of one line has no break at its end and gets CR LF after the last unit. In the row of
    // breaks the last unit is itself a CR LF, and nothing may follow it.
    QVERIFY(fileRepeats(file("out/Part2.txt"), unit, lastPartUnits, unit == "\r\n" ? QByteArray() : "\r\n"));
    verifyStillWorks();
}

int main(int argc, char *argv[])
{
    // Before any thread exists: every thread must be the unprivileged user.
    const QString privilegeProblem = becomeUnprivileged();
    QApplication application(argc, argv);
    // The rest as QTEST_MAIN has it.
    application.setAttribute(Qt::AA_Use96Dpi, true);
    // The test object lives on the stack and is handed the outcome from above, so a failure to
    // give up root shows as failed permission cases and does not stop the others.
    TestBadInput test(privilegeProblem);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_badinput.moc"

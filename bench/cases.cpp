#include "cases.h"

#include "casetools.h"
#include "encodingcheckcase.h"
#include "largetextcases.h"
#include "memory.h"
#include "core/text/document.h"
#include "core/text/memorybudget.h"
#include "ui/controls/folderfield.h"
#include "ui/controls/messagebox.h"
#include "ui/controls/partcountbox.h"
#include "ui/editor/documentview.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;

using namespace CaseTools;

namespace {

// From the drop to the text's first screen drawn, and to the window idle with the text read
// whole (its lines counted, START available). The loop's lateness and the memory are followed
// on to both and a little beyond, where any work the new text sets off in the view shows too.
int loadDropped(const QString &path)
{
    MainWindow window;
    WindowWatch watch(window);
    if (!showExposed(window))
        return fail("the window was never exposed");
    LoopLateness lateness;
    const qint64 before = Memory::resident();
    Memory::resetPeak();
    watch.startClock();
    lateness.start();
    if (!dropOn(&window, path))
        return fail("the window refused the drop");
    if (!watch.waitUntilShown())
        return fail("the load did not end on screen");
    settle(300ms);
    const qint64 stall = lateness.stop();
    if (watch.box)
        return fail(qPrintable("the load failed: " + watch.boxText));
    // The text is copied into memory after its lines are counted.
    if (!watch.waitUntilHeld())
        return fail("the text was never held");
    print({"seconds=" + seconds(watch.idleAt), "shown=" + seconds(std::max(watch.idleAt, watch.paintedAt)),
           "painted=" + seconds(watch.paintedAt),
           "stall=" + seconds(stall), "lines=" + QString::number(watch.lineCount()),
           "resident=" + QString::number(Memory::resident() - before),
           "peak=" + QString::number(Memory::peakResident() - before)});
    return 0;
}

// What the user waits for after choosing the file in the open dialog: from its acceptance
// to the text drawn in the view and the window idle again.
int loadOpened(const QString &path)
{
    MainWindow window;
    WindowWatch watch(window);
    if (!showExposed(window))
        return fail("the window was never exposed");
    bool accepted = false;
    whenModal<QFileDialog>(&window, [&](QFileDialog *dialog) {
        dialog->selectFile(path);
        accepted = true;
        watch.startClock();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    window.findChild<QPushButton *>(QStringLiteral("openTextButton"))->click();
    if (!accepted)
        return fail("no open dialog was accepted");
    if (!watch.waitUntilShown())
        return fail("the load did not end on screen");
    if (watch.box)
        return fail(qPrintable("the load failed: " + watch.boxText));
    print({"seconds=" + seconds(std::max(watch.idleAt, watch.paintedAt)),
           "lines=" + QString::number(watch.lineCount())});
    return 0;
}

int loadPlain(const QString &path)
{
    QPlainTextEdit edit;
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? "UTF-16LE" : "windows-1252");
    const QString text = decoder.decode(bytes);
    edit.setPlainText(text);
    print({"seconds=" + seconds(timer.nsecsElapsed()), "lines=" + QString::number(edit.blockCount())});
    return 0;
}

// From the click on START to the box that says the parts are written, all of it, for a text
// held in memory. The load before it is not counted.
int split(const QString &path, int parts, const QString &folder)
{
    MainWindow window;
    WindowWatch watch(window);
    if (!loadShown(window, watch, path))
        return fail("the text did not load");
    // Split as held: the copy into memory, which follows the count, is over.
    if (!watch.waitUntilHeld())
        return fail("the text was never held");
    window.findChild<FolderField *>(QStringLiteral("folderField"))->setText(folder);
    window.findChild<PartCountBox *>(QStringLiteral("partCountBox"))->setValue(parts);
    LoopLateness lateness;
    const qint64 before = Memory::resident();
    Memory::resetPeak();
    watch.startClock();
    lateness.start();
    window.findChild<QPushButton *>(QStringLiteral("startButton"))->click();
    if (!watch.waitUntil([&] { return watch.box.has_value() && watch.idle(); }))
        return fail("the run did not end");
    const qint64 stall = lateness.stop();
    if (watch.box != MessageBox::Kind::Done)
        return fail(qPrintable("the run did not end well: " + watch.boxText));
    if (QDir(folder).entryList(QDir::Files).size() != parts)
        return fail("the run did not write every part");
    print({"seconds=" + seconds(watch.boxAt), "stall=" + seconds(stall),
           "peak=" + QString::number(Memory::peakResident() - before)});
    return 0;
}

// A text too large for the memory the process is given, split straight from its file: from the
// drop to its start on screen, and to its lines counted (START available); from START to the
// done box; the event loop's longest hold-up while it counts and while it splits; the most
// memory the process held at any time, all of it.
int splitFromFile(const QString &path, int parts, const QString &folder)
{
    MainWindow window;
    WindowWatch watch(window);
    if (!showExposed(window))
        return fail("the window was never exposed");
    auto *start = window.findChild<QPushButton *>(QStringLiteral("startButton"));
    Memory::resetPeak();
    LoopLateness counting;
    QElapsedTimer clock;
    watch.startClock();
    clock.start();
    counting.start();
    if (!dropOn(&window, path))
        return fail("the window refused the drop");
    if (!watch.waitUntilPainted())
        return fail("the start of the text was not shown");
    const qint64 shown = watch.paintedAt;
    if (!watch.waitUntil([&] { return start->isEnabled() || watch.box.has_value(); }))
        return fail("the lines were never counted");
    const qint64 counted = clock.nsecsElapsed();
    const qint64 countStall = counting.stop();
    if (watch.box)
        return fail(qPrintable("the load failed: " + watch.boxText));
    if (watch.view()->document()->isHeld())
        return fail("the text was held in memory, not read from its file");
    const qint64 countedResident = Memory::resident();
    window.findChild<FolderField *>(QStringLiteral("folderField"))->setText(folder);
    window.findChild<PartCountBox *>(QStringLiteral("partCountBox"))->setValue(parts);
    LoopLateness splitting;
    watch.startClock();
    splitting.start();
    start->click();
    if (!watch.waitUntil([&] { return watch.box.has_value() && watch.idle(); }))
        return fail("the run did not end");
    const qint64 splitStall = splitting.stop();
    if (watch.box != MessageBox::Kind::Done)
        return fail(qPrintable("the run did not end well: " + watch.boxText));
    if (QDir(folder).entryList(QDir::Files).size() != parts)
        return fail("the run did not write every part");
    print({"shown=" + seconds(shown), "counted=" + seconds(counted), "seconds=" + seconds(watch.boxAt),
           "countStall=" + seconds(countStall), "stall=" + seconds(splitStall),
           "countedResident=" + QString::number(countedResident),
           "peak=" + QString::number(Memory::peakResident())});
    return 0;
}

// Key presses in the middle of the text's longest stretch, each timed until the view has
// taken it and drawn the change: the worst of them.
int typeKeys(const QString &path)
{
    MainWindow window;
    WindowWatch watch(window);
    if (!loadShown(window, watch, path))
        return fail("the text did not load");
    DocumentView *view = watch.view();
    view->setFocus();
    const qint64 middle = view->document()->characterStart(view->document()->size() / 2);
    view->setSelection(middle, middle);
    view->ensureVisible(middle);
    view->viewport()->repaint();
    settle(200ms);
    qint64 worst = 0;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(view, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(view, &release);
        view->viewport()->repaint();
        worst = std::max(worst, timer.nsecsElapsed());
        settle(20ms);
    }
    print({"seconds=" + seconds(worst)});
    return 0;
}

int refreshTicks(const QString &path)
{
    MainWindow window;
    WindowWatch watch(window);
    watch.startClock();
    if (!dropOn(&window, path) || !watch.waitUntilIdle() || watch.lineCount() == 0)
        return fail("the text did not load");
    constexpr int ticks = 2000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < ticks; ++i)
        QMetaObject::invokeMethod(&window, "refreshStatus");
    print({"seconds=" + QString::number(timer.nsecsElapsed() / 1e9 / ticks, 'g', 4)});
    return 0;
}

// What another program does before Lintrel starts: takes that many gigabytes, touches every
// page of them, and gives them back as it ends. The kernel then has gigabytes of pages just
// freed, which the next program's fresh pages, huge ones above all, come from: cleared and
// compacted as it touches them.
int allocate(qint64 gigabytes)
{
    const size_t bytes = size_t(gigabytes) << 30;
    auto *block = static_cast<volatile char *>(std::malloc(bytes));
    if (!block)
        return fail("the memory could not be allocated");
    const long page = sysconf(_SC_PAGESIZE);
    for (size_t at = 0; at < bytes; at += size_t(page))
        block[at] = char(at);
    std::free(const_cast<char *>(block));
    print({"touched=" + QString::number(qint64(bytes))});
    return 0;
}

} // namespace

int Cases::run(const QStringList &arguments)
{
    // As the program does: a case is the window in a process of its own.
    MemoryBudget::shareFewArenas();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says this of every window it shows, a line for each case run.
    static const QtMessageHandler standard = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (!message.contains(QLatin1String("does not support propagateSizeHints")))
            standard(type, context, message);
    });
    const QString which = arguments.value(0);
    const QString path = arguments.value(1);
    if (which == "encoding-check")
        return EncodingCheckCase::measure(path, arguments.value(2).toInt());
    if (which == "allocate")
        return allocate(arguments.value(1).toLongLong());
    // "split-from-file PATH MEGABYTES PARTS FOLDER" and "explore PATH MEGABYTES WORD LINE": the
    // memory the process may use, as prlimit --as gives it, set before anything is allocated;
    // 0 for no limit.
    const bool limited = which == "split-from-file" || which == "explore";
    if (limited && arguments.value(2).toLongLong() > 0) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t(arguments.value(2).toLongLong() << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return fail("the memory limit could not be set");
    }
    int argc = 1;
    char name[] = "lintrel_bench";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    if (which == "split-from-file")
        return splitFromFile(path, arguments.value(3).toInt(), arguments.value(4));
    if (which == "explore")
        return LargeTextCases::exploreText(path, arguments.value(3), arguments.value(4).toLongLong());
    if (which == "load-dropped")
        return loadDropped(path);
    if (which == "load-opened")
        return loadOpened(path);
    if (which == "load-plain")
        return loadPlain(path);
    if (which == "split")
        return split(path, arguments.value(2).toInt(), arguments.value(3));
    if (which == "refresh")
        return refreshTicks(path);
    if (which == "type")
        return typeKeys(path);
    return 2;
}

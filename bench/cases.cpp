#include "cases.h"

#include "memory.h"
#include "core/document.h"
#include "ui/documentview.h"
#include "ui/folderfield.h"
#include "ui/mainwindow.h"
#include "ui/messagebox.h"
#include "ui/partcountbox.h"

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
#include <functional>
#include <optional>

#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {

// Nothing a case waits for takes this long, even for a text of a gigabyte on a busy machine.
constexpr auto Limit = 10min;

void print(const QStringList &figures)
{
    std::printf("%s\n", qPrintable(figures.join(u' ')));
    std::fflush(stdout);
}

QString seconds(qint64 nanoseconds)
{
    return QString::number(nanoseconds / 1e9, 'f', 4);
}

int fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

// Runs the event loop for a while: what a window does right after it shows, or right after
// a measured step, happens here and not in the next step's figures.
void settle(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

bool showExposed(QWidget &window)
{
    window.show();
    QElapsedTimer timer;
    timer.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && timer.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    settle(200ms);
    return window.windowHandle() && window.windowHandle()->isExposed();
}

// The longest time the GUI thread's event loop did not come round: a timer due every 10 ms
// fires late by however long the thread was held up elsewhere.
class LoopLateness : public QObject
{
public:
    LoopLateness()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(Interval);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }

    // In nanoseconds. The stretch since the last tick counts too: a hold-up at the very end
    // got no tick after it.
    qint64 stop()
    {
        tick();
        m_timer.stop();
        return std::max<qint64>(0, m_longest - std::chrono::nanoseconds(Interval).count());
    }

private:
    static constexpr std::chrono::milliseconds Interval{10};

    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Watches a main window as its user does: when START is available again (no text being read
// and no run going on), when the text view has drawn a text, and which boxes came up. Times
// are in nanoseconds since startClock().
class WindowWatch : public QObject
{
public:
    explicit WindowWatch(MainWindow &window)
        : m_openText(window.findChild<QPushButton *>(QStringLiteral("startButton")))
        , m_view(window.findChild<DocumentView *>())
    {
        m_openText->installEventFilter(this);
        m_view->viewport()->installEventFilter(this);
        MessageBox::setHook([this](MessageBox::Kind kind, const QString &, const QString &text) {
            box = kind;
            boxText = text;
            boxAt = now();
            check();
        });
    }

    ~WindowWatch() override { MessageBox::setHook({}); }

    DocumentView *view() const { return m_view; }
    qint64 lineCount() const { return m_view->document() ? m_view->document()->lineCount() : 0; }
    bool idle() const { return m_openText->isEnabled(); }

    void startClock()
    {
        idleAt = paintedAt = boxAt = -1;
        box.reset();
        m_clock.start();
    }

    // Runs the event loop until done() holds; false when it still does not after the limit.
    bool waitUntil(std::function<bool()> done)
    {
        if (done())
            return true;
        m_done = std::move(done);
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        timeout.start(Limit);
        m_loop.exec();
        const bool met = m_done();
        m_done = nullptr;
        return met;
    }

    bool waitUntilIdle()
    {
        return waitUntil([this] { return idle(); });
    }

    // For what no event the watch sees tells: done() is looked at again.
    void poke() { check(); }

    bool waitUntilShown()
    {
        return waitUntil([this] { return idleAt >= 0 && paintedAt >= 0; });
    }

    qint64 idleAt = -1;
    qint64 paintedAt = -1;
    qint64 boxAt = -1;
    std::optional<MessageBox::Kind> box;
    QString boxText;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_openText && event->type() == QEvent::EnabledChange && idle()) {
            idleAt = now();
            check();
        } else if (watched == m_view->viewport() && event->type() == QEvent::Paint && paintedAt < 0
                   && m_view->document() && m_view->document()->size() > 0) {
            // The filter sees the paint before the view does it: the time is taken when the
            // event loop is back, the drawing done and on its way to the screen.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (paintedAt < 0)
                        paintedAt = now();
                    check();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    qint64 now() const { return m_clock.isValid() ? m_clock.nsecsElapsed() : 0; }

    void check()
    {
        if (m_done && m_done())
            m_loop.quit();
    }

    QPushButton *m_openText;
    DocumentView *m_view;
    QElapsedTimer m_clock;
    QEventLoop m_loop;
    std::function<bool()> m_done;
};

// A file manager's drop: the drag enters, then the file is let go.
bool dropOn(QWidget *target, const QString &path)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

// Drops the file on a shown window and waits until its text is on screen, outside any
// measurement.
bool loadShown(MainWindow &window, WindowWatch &watch, const QString &path)
{
    if (!showExposed(window))
        return false;
    watch.startClock();
    if (!dropOn(&window, path) || !watch.waitUntilShown())
        return false;
    settle(200ms);
    return watch.lineCount() > 0;
}

// From the drop to the window being idle with the text loaded. The loop's lateness and the
// memory are followed on to the first paint of the text and a little beyond, where any
// work the new text sets off in the view shows too.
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
    print({"seconds=" + seconds(watch.idleAt), "shown=" + seconds(std::max(watch.idleAt, watch.paintedAt)),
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
    std::function<void()> acceptDialog = [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(1, &window, acceptDialog);
            return;
        }
        dialog->selectFile(path);
        accepted = true;
        watch.startClock();
        QMetaObject::invokeMethod(dialog, "accept");
    };
    QTimer::singleShot(0, &window, acceptDialog);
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

// From the click on START to the box that says the parts are written, all of it. The load
// before it is not counted.
int split(const QString &path, int parts, const QString &folder)
{
    MainWindow window;
    WindowWatch watch(window);
    if (!loadShown(window, watch, path))
        return fail("the text did not load");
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
    if (!watch.waitUntilShown())
        return fail("the start of the text was not shown");
    const qint64 shown = std::max(watch.idleAt, watch.paintedAt);
    // START comes back without an event the watch sees: it is looked at each millisecond.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &watch, &WindowWatch::poke);
    poll.start(1);
    if (!watch.waitUntil([&] { return start->isEnabled() || watch.box.has_value(); }))
        return fail("the lines were never counted");
    poll.stop();
    const qint64 counted = clock.nsecsElapsed();
    const qint64 countStall = counting.stop();
    if (watch.box)
        return fail(qPrintable("the load failed: " + watch.boxText));
    if (!window.findChild<QWidget *>(QStringLiteral("textNotice"))->isVisible())
        return fail("the text was loaded whole, not left in its file");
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

} // namespace

int Cases::run(const QStringList &arguments)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says this of every window it shows, a line for each case run.
    static const QtMessageHandler standard = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (!message.contains(QLatin1String("does not support propagateSizeHints")))
            standard(type, context, message);
    });
    const QString which = arguments.value(0);
    const QString path = arguments.value(1);
    // "split-from-file PATH MEGABYTES PARTS FOLDER": the memory the process may use, as
    // prlimit --as gives it, set before anything is allocated.
    if (which == "split-from-file") {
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

/*
 * Drives a main window through real Qt events and records when it answers. An event filter on the
 * start button and the text viewport, together with the message box hook, stamps times on one
 * clock and then calls check(), which ends the event loop that waitUntil() is running once its
 * condition holds. A case calls startClock() before the action it measures, because that call
 * wipes the earlier stamps, and then waits. LoopLateness runs beside this on a timer and clock of
 * its own.
 */
#include "casetools.h"

#include "core/text/document.h"
#include "ui/editor/documentview.h"
#include "ui/window/mainwindow.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <QWindow>

#include <cstdio>

using namespace std::chrono_literals;

namespace CaseTools {

void print(const QStringList &figures)
{
    std::printf("%s\n", qPrintable(figures.join(u' ')));
    std::fflush(stdout);
}

QString seconds(qint64 nanoseconds)
{
    return QString::number(nanoseconds / 1e9, 'f', 6);
}

int fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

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
    // The window handle is null until the native window exists, so it is tested first. After five
    // seconds the loop gives up and the return value tells.
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && timer.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    settle(200ms);
    return window.windowHandle() && window.windowHandle()->isExposed();
}

// sendEvent() returns only after the target has handled the event, so the mime data may live on
// the stack and the accepted flags can be read at the end.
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

LoopLateness::LoopLateness()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(Interval);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

void LoopLateness::start()
{
    m_clock.start();
    m_last = 0;
    m_longest = 0;
    m_timer.start();
}

qint64 LoopLateness::stop()
{
    tick();
    m_timer.stop();
    // A gap of one interval is on time: a longest gap of 35 ms gives 25 ms, and a gap under 10 ms
    // gives 0, not a negative figure.
    return std::max<qint64>(0, m_longest - std::chrono::nanoseconds(Interval).count());
}

void LoopLateness::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    m_longest = std::max(m_longest, now - m_last);
    m_last = now;
}

WindowWatch::WindowWatch(MainWindow &window)
    : m_start(window.findChild<QPushButton *>(QStringLiteral("startButton")))
    , m_view(window.findChild<DocumentView *>())
{
    m_start->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    // The stamps are set before check(), since the condition being waited for may read them.
    MessageBox::setHook([this](MessageBox::Kind kind, const QString &, const QString &text) {
        box = kind;
        boxText = text;
        boxAt = now();
        check();
        // A case that edits a text and then loads another means to load it.
        return true;
    });
}

WindowWatch::~WindowWatch()
{
    // The hook captures this object and must not outlive it.
    MessageBox::setHook({});
}

qint64 WindowWatch::lineCount() const
{
    return m_view->document() ? m_view->document()->lineCount() : 0;
}

bool WindowWatch::idle() const
{
    return m_start->isEnabled();
}

void WindowWatch::startClock()
{
    // -1 means "not yet": the waits test for it, and a reset paintedAt lets the filter stamp a
    // first paint again.
    idleAt = paintedAt = boxAt = -1;
    box.reset();
    m_clock.start();
}

qint64 WindowWatch::now() const
{
    return m_clock.isValid() ? m_clock.nsecsElapsed() : 0;
}

// Waits cannot be nested, as the condition and the loop are members shared by every wait.
bool WindowWatch::waitUntil(std::function<bool()> done)
{
    // What is waited for may already have happened, and then no further event might come to end
    // the loop.
    if (done())
        return true;
    m_done = std::move(done);
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &m_loop, &QEventLoop::quit);
    timeout.start(Limit);
    m_loop.exec();
    // The loop ends either by check() or by the timeout; asking the condition once more tells
    // which.
    const bool met = m_done();
    // The condition may refer to the caller's local variables, so later events must not call it.
    m_done = nullptr;
    return met;
}

bool WindowWatch::waitUntilHeld()
{
    QTimer look;
    connect(&look, &QTimer::timeout, this, [this] { poke(); });
    look.start(5);
    return waitUntil([this] { return view() && view()->document()->isHeld(); });
}

bool WindowWatch::waitUntilIdle()
{
    return waitUntil([this] { return idle(); });
}

bool WindowWatch::waitUntilShown()
{
    return waitUntil([this] { return idleAt >= 0 && paintedAt >= 0; });
}

bool WindowWatch::waitUntilPainted()
{
    return waitUntil([this] { return paintedAt >= 0; });
}

bool WindowWatch::eventFilter(QObject *watched, QEvent *event)
{
    // The event also comes when the button is disabled, hence idle(). Each return to enabled
    // overwrites idleAt, so it holds the latest one.
    if (watched == m_start && event->type() == QEvent::EnabledChange && idle()) {
        idleAt = now();
        check();
    } else if (watched == m_view->viewport() && event->type() == QEvent::Paint && paintedAt < 0
               && m_view->document() && m_view->document()->size() > 0) {
        // The filter sees the paint before the view does it: the time is taken when the
        // event loop is back, the drawing done and on its way to the screen.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Several paints can queue this call before the first is served; only the first
                // sets the time.
                if (paintedAt < 0)
                    paintedAt = now();
                check();
            },
            Qt::QueuedConnection);
    }
    // The event goes on to its widget: the filter only looks.
    return false;
}

void WindowWatch::check()
{
    // Outside a wait m_done is empty and this does nothing.
    if (m_done && m_done())
        m_loop.quit();
}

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

} // namespace CaseTools

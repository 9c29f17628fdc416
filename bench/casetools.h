#pragma once

#include "ui/controls/messagebox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class DocumentView;
class MainWindow;
class QPushButton;
class QWidget;

// What the cases share: printing their figures, driving the window as its user does and
// watching how it answers.
namespace CaseTools {

// Nothing a case waits for takes this long, even for a text of gigabytes on a busy machine.
constexpr auto Limit = std::chrono::minutes(10);

// Prints the figures as "name=value" pairs on one line, which the benchmark reads.
void print(const QStringList &figures);
QString seconds(qint64 nanoseconds);
int fail(const char *what);

// Runs the event loop for a while: what a window does right after it shows, or right after
// a measured step, happens here and not in the next step's figures.
void settle(std::chrono::milliseconds time);
bool showExposed(QWidget &window);
// A file manager's drop: the drag enters, then the file is let go.
bool dropOn(QWidget *target, const QString &path);

// The longest time the GUI thread's event loop did not come round: a timer due every 10 ms
// fires late by however long the thread was held up elsewhere.
class LoopLateness : public QObject
{
public:
    LoopLateness();

    void start();
    // In nanoseconds. The stretch since the last tick counts too: a hold-up at the very end
    // got no tick after it.
    qint64 stop();

private:
    static constexpr std::chrono::milliseconds Interval{10};

    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Watches a main window as its user does: when START is available again (no text being read
// and no run going on), when the text view first draws a text, and which boxes came up. Times
// are in nanoseconds since startClock().
class WindowWatch : public QObject
{
public:
    explicit WindowWatch(MainWindow &window);
    ~WindowWatch() override;

    DocumentView *view() const { return m_view; }
    qint64 lineCount() const;
    bool idle() const;

    void startClock();
    qint64 now() const;

    // Runs the event loop until done() holds; false when it still does not after the limit.
    bool waitUntil(std::function<bool()> done);
    bool waitUntilIdle();
    // Until the text is drawn and the window idle.
    bool waitUntilShown();
    // Until the text is drawn, whether or not it is still being read.
    bool waitUntilPainted();
    // Until the text is held in memory whole, which nothing the watch sees tells: looked at
    // every few milliseconds.
    bool waitUntilHeld();
    // For what no event the watch sees tells: done() is looked at again.
    void poke() { check(); }

    qint64 idleAt = -1;
    qint64 paintedAt = -1;
    qint64 boxAt = -1;
    std::optional<MessageBox::Kind> box;
    QString boxText;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void check();

    QPushButton *m_start;
    DocumentView *m_view;
    QElapsedTimer m_clock;
    QEventLoop m_loop;
    std::function<bool()> m_done;
};

// Calls act with the modal dialog of type Dialog as soon as one is up. A modal dialog runs an
// event loop of its own, from inside which it is filled in and accepted: call this before what
// opens it.
template <class Dialog>
void whenModal(QObject *context, std::function<void(Dialog *)> act, int delay = 0)
{
    QTimer::singleShot(delay, context, [context, act = std::move(act)]() mutable {
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget()))
            act(dialog);
        else
            whenModal<Dialog>(context, std::move(act), 1);
    });
}

// Drops the file on a shown window and waits until its text is on screen and read whole,
// outside any measurement.
bool loadShown(MainWindow &window, WindowWatch &watch, const QString &path);

} // namespace CaseTools

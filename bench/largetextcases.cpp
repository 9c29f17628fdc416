#include "largetextcases.h"

#include "casetools.h"
#include "memory.h"
#include "core/text/document.h"
#include "ui/controls/partcountbox.h"
#include "ui/editor/documentview.h"
#include "ui/pane/partmarkband.h"
#include "ui/pane/textview.h"
#include "ui/window/gotolinedialog.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

using namespace CaseTools;
using namespace std::chrono_literals;

namespace {

void pressEnter(QWidget *target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &release);
}

// Runs the event loop until the view has painted its rows with shown() holding: the time on
// the watch's clock then, or -1 when that never came.
qint64 untilShown(WindowWatch &watch, const std::function<bool()> &shown)
{
    DocumentView *view = watch.view();
    qint64 at = -1;
    const auto connection = QObject::connect(view, &DocumentView::rowsPainted, &watch, [&] {
        if (at < 0 && shown()) {
            at = watch.now();
            watch.poke();
        }
    });
    watch.waitUntil([&] { return at >= 0; });
    QObject::disconnect(connection);
    return at;
}

// From Enter in the find bar's field to the match selected on screen.
bool findWord(MainWindow &window, WindowWatch &watch, const QString &word, QStringList &figures)
{
    DocumentView *view = watch.view();
    view->setSelection(0, 0);
    window.findChild<QPushButton *>(QStringLiteral("findButton"))->click();
    auto *field = window.findChild<QLineEdit *>(QStringLiteral("findField"));
    field->setText(word);
    settle(200ms);
    LoopLateness lateness;
    watch.startClock();
    lateness.start();
    pressEnter(field);
    const qint64 found = untilShown(watch, [view] { return view->caretPosition() != view->anchorPosition(); });
    const qint64 stall = lateness.stop();
    if (found < 0)
        return false;
    const Document &document = *view->document();
    const QString match = document.text(view->anchorPosition(), view->caretPosition());
    if (match != word)
        return false;
    figures << "found=" + seconds(found) << "findStall=" + seconds(stall)
            << "foundLine=" + QString::number(document.rowAt(view->caretPosition()).number + 1);
    return true;
}

// From Enter in the Go to Line dialog to the line on screen. The dialog is modal: it is filled
// in and accepted from inside its own event loop.
bool goToLine(MainWindow &window, WindowWatch &watch, qint64 line, QStringList &figures)
{
    DocumentView *view = watch.view();
    bool accepted = false;
    whenModal<GoToLineDialog>(&window, [&](GoToLineDialog *dialog) {
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("lineField"));
        field->setText(QString::number(line));
        accepted = true;
        watch.startClock();
        pressEnter(field);
    });
    window.findChild<QPushButton *>(QStringLiteral("goToLineButton"))->click();
    if (!accepted)
        return false;
    const qint64 shown = untilShown(watch, [view, line] {
        const std::vector<DocumentView::ShownRow> rows = view->shownRows();
        return std::any_of(rows.begin(), rows.end(), [line](const auto &row) { return row.line == line - 1; });
    });
    if (shown < 0)
        return false;
    figures << "wentToLine=" + seconds(shown);
    return true;
}

// The vertical scroll bar's slider dragged to the end at once, to the text's last lines drawn,
// from the text's start: where the last lines are on screen already (a line gone to near the
// end), the drag draws nothing new, and would be timed until some other paint.
bool dragToEnd(WindowWatch &watch, QStringList &figures)
{
    DocumentView *view = watch.view();
    const qint64 last = view->document()->lineCount() - 1;
    QScrollBar *bar = view->verticalScrollBar();
    const auto atStart = [view] {
        const std::vector<DocumentView::ShownRow> rows = view->shownRows();
        return !rows.empty() && rows.front().line == 0;
    };
    if (!atStart()) {
        bar->setValue(0);
        if (untilShown(watch, atStart) < 0)
            return false;
    }
    watch.startClock();
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum());
    bar->setSliderDown(false);
    const qint64 shown = untilShown(watch, [view, last] {
        const std::vector<DocumentView::ShownRow> rows = view->shownRows();
        return !rows.empty() && rows.back().line >= last;
    });
    if (shown < 0)
        return false;
    figures << "draggedToEnd=" + seconds(shown);
    return true;
}

// A new part count, to the marks drawn again beside the text: the worst of a few counts, each
// as the box takes it and the text view paints at once.
void changePartCounts(MainWindow &window, WindowWatch &watch, QStringList &figures)
{
    auto *box = window.findChild<PartCountBox *>(QStringLiteral("partCountBox"));
    auto *textView = window.findChild<TextView *>(QStringLiteral("textView"));
    const qint64 lines = watch.lineCount();
    qint64 worst = 0;
    int shown = 0;
    for (qint64 parts : {qint64(3), qint64(1000), qint64(7), lines / 2, qint64(2), qint64(99999), lines}) {
        QElapsedTimer timer;
        timer.start();
        box->setValue(parts);
        textView->repaint();
        worst = std::max(worst, timer.nsecsElapsed());
        shown += textView->partMarkBand()->isVisible() ? 1 : 0;
        settle(50ms);
    }
    figures << "marksRedrawn=" + seconds(worst) << "marksShown=" + QString::number(shown);
}

} // namespace

int LargeTextCases::exploreText(const QString &path, const QString &word, qint64 line)
{
    MainWindow window;
    WindowWatch watch(window);
    if (!loadShown(window, watch, path))
        return fail("the text did not load");
    settle(300ms);
    // The load's own figures, from the drop: its first screen, and the whole text read.
    QStringList figures{"painted=" + seconds(watch.paintedAt), "counted=" + seconds(watch.idleAt),
                        "held=" + QString::number(watch.view()->document()->isHeld() ? 1 : 0),
                        "lines=" + QString::number(watch.lineCount())};
    if (!findWord(window, watch, word, figures))
        return fail("the word was not found and shown");
    settle(300ms);
    // A text with fewer lines goes to its last.
    line = std::min(line, watch.lineCount());
    figures << "line=" + QString::number(line);
    if (!goToLine(window, watch, line, figures))
        return fail("the line was not shown");
    settle(300ms);
    changePartCounts(window, watch, figures);
    if (!dragToEnd(watch, figures))
        return fail("the text's end was not shown");
    figures << "resident=" + QString::number(Memory::resident()) << "peak=" + QString::number(Memory::peakResident());
    print(figures);
    return 0;
}

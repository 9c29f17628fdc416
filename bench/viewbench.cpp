// Measures how long a DocumentView takes to answer a key, the repaint it causes included, in a
// large text read from its file: at its start, in its middle, inside a line of 50 MB and at its
// end, first while the file is still being read and indexed (moves only: the text cannot be
// edited yet), then once it is (moves and edits, undo and redo). Prints the median and the
// longest answer of each key at each place, and how long the vertical scroll bar dragged to its
// end takes to show the text's last lines; then a table of the longest answers against a frame
// (16 ms), and of the drag against 100 ms.
//
//   lintrel_view_bench [--gb N] [--folder DIR]
//
// --gb sets the text's size (8 by default); the text is made in DIR (the system's temporary
// folder by default) and removed at the end. Runs on any Qt platform (offscreen will do).

#include "core/text/document.h"
#include "core/text/memorybudget.h"
#include "ui/editor/documentview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 LongLineBytes = qint64(50) << 20;

// Lines of 20 to 140 bytes of words, 16 MB of them, to be written over and over.
QByteArray shortLines()
{
    QRandomGenerator random(42);
    QByteArray text;
    while (text.size() < (16 << 20)) {
        const int length = random.bounded(20, 140);
        for (int i = 0; i < length; ++i)
            text += random.bounded(6) == 0 ? ' ' : char('a' + random.bounded(26));
        text += "\r\n";
    }
    return text;
}

// Short lines, with a line of 50 MB in the middle of the text.
bool makeText(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray lines = shortLines();
    const QByteArray words = QByteArray("lorem ipsum dolor sit amet ").repeated(1 << 16);
    bool longLineWritten = false;
    for (qint64 written = 0; written < bytes;) {
        if (!longLineWritten && written >= bytes / 2) {
            for (qint64 line = 0; line < LongLineBytes; line += words.size())
                file.write(words);
            file.write("\r\n");
            written += LongLineBytes + 2;
            longLineWritten = true;
        }
        if (file.write(lines) != lines.size())
            return false;
        written += lines.size();
    }
    return true;
}

struct Key
{
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

const Key Moves[] = {
    {"Right", Qt::Key_Right, Qt::NoModifier, {}},
    {"Down", Qt::Key_Down, Qt::NoModifier, {}},
    {"Up", Qt::Key_Up, Qt::NoModifier, {}},
    {"End", Qt::Key_End, Qt::NoModifier, {}},
    {"Home", Qt::Key_Home, Qt::NoModifier, {}},
    {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, {}},
    {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, {}},
    {"PageDown", Qt::Key_PageDown, Qt::NoModifier, {}},
    {"PageUp", Qt::Key_PageUp, Qt::NoModifier, {}},
};

const Key Edits[] = {
    {"typing", Qt::Key_X, Qt::NoModifier, QStringLiteral("x")},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, {}},
    {"Delete", Qt::Key_Delete, Qt::NoModifier, {}},
    {"Enter", Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")},
    {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, {}},
    {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier, {}},
};

// The longest answers over a phase, for the summary: a frame is what a key may take, and
// what an edit holds the event loop for is its answer.
struct Longest
{
    double move = 0;
    double edit = 0;
    double undoRedo = 0;
    double scroll = 0;
    bool scrolledToEnd = true;
};

// A key pressed and the view painted again, in milliseconds.
double answer(DocumentView &view, const Key &key)
{
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers, key.text);
    QApplication::sendEvent(&view, &press);
    QKeyEvent release(QEvent::KeyRelease, key.key, key.modifiers, key.text);
    QApplication::sendEvent(&view, &release);
    view.viewport()->repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

void measure(DocumentView &view, const char *where, qint64 place, bool edits, Longest &longest)
{
    std::printf("%s:\n", where);
    const auto report = [&](const Key &key) {
        std::vector<double> times;
        for (int i = 0; i < 15; ++i) {
            view.setSelection(place, place);
            view.viewport()->repaint();
            times.push_back(answer(view, key));
        }
        std::sort(times.begin(), times.end());
        std::printf("  %-11s median %7.3f ms, longest %7.3f ms\n", key.name, times[times.size() / 2], times.back());
        const bool undoOrRedo = key.modifiers == Qt::ControlModifier && (key.key == Qt::Key_Z || key.key == Qt::Key_Y);
        const bool edit = std::any_of(std::begin(Edits), std::end(Edits), [&](const Key &e) { return &e == &key; });
        double &slot = undoOrRedo ? longest.undoRedo : edit ? longest.edit : longest.move;
        slot = std::max(slot, times.back());
    };
    std::for_each(std::begin(Moves), std::end(Moves), report);
    if (edits)
        std::for_each(std::begin(Edits), std::end(Edits), report);
}

Longest measureEverywhere(DocumentView &view, const Document &document, bool edits)
{
    Longest longest;
    const qint64 size = document.size();
    measure(view, "start", 0, edits, longest);
    measure(view, "middle", document.characterStart(size / 3), edits, longest);
    measure(view, "inside the line of 50 MB", document.characterStart(size / 2 + LongLineBytes / 2), edits, longest);
    measure(view, "end", size, edits, longest);
    view.setSelection(0, 0);
    view.viewport()->repaint();
    QElapsedTimer timer;
    timer.start();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    view.viewport()->repaint();
    longest.scroll = double(timer.nsecsElapsed()) / 1e6;
    // Its last lines: the last row on screen is the text's last. The rows' line numbers are
    // known once the lines are counted; before that a row's line would be looked for past the
    // end of the line index, which fails the document.
    const bool counted = document.isComplete();
    if (counted) {
        const std::vector<DocumentView::ShownRow> rows = view.shownRows();
        longest.scrolledToEnd = !rows.empty() && rows.back().line >= document.lineCount() - 1;
    }
    std::printf("scroll bar dragged to its end: %.3f ms%s\n", longest.scroll,
                !counted                ? " (its lines not counted yet)"
                : longest.scrolledToEnd ? ""
                                        : " (its last line not on screen)");
    return longest;
}

void printRow(const char *name, double figure, double target)
{
    std::printf("| %s | %.1f ms | %.0f ms | %.2f | %s |\n", name, figure, target, figure / target,
                figure < target ? "yes" : "NO");
}

void printSummary(const Longest &reading, const Longest &read)
{
    std::printf("\n| answer (longest of 15 presses of each key, at the start, middle, end and inside the long line) "
                "| figure | target | ratio | met |\n|---|---|---|---|---|\n");
    printRow("a move while the file is read", reading.move, 16);
    printRow("a move once it is read", read.move, 16);
    printRow("an edit (typing, Backspace, Delete, Enter)", read.edit, 16);
    printRow("undo (Ctrl+Z) and redo (Ctrl+Y)", read.undoRedo, 16);
    printRow("the event loop held by an edit, undo or redo", std::max(read.edit, read.undoRedo), 100);
    printRow("scroll bar dragged to its end while the file is read", reading.scroll, 100);
    printRow("scroll bar dragged to its end, to its last lines drawn, once read", read.scroll, 100);
    if (!read.scrolledToEnd)
        std::printf("(the last line was not on screen after the drag)\n");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const qsizetype gbAt = arguments.indexOf(QStringLiteral("--gb"));
    const qint64 gigabytes = gbAt > 0 && gbAt + 1 < arguments.size() ? arguments.at(gbAt + 1).toLongLong() : 8;
    const qsizetype folderAt = arguments.indexOf(QStringLiteral("--folder"));
    QTemporaryDir folder(folderAt > 0 && folderAt + 1 < arguments.size() ? arguments.at(folderAt + 1) + "/view-bench"
                                                                          : QString());
    const QString path = folder.filePath(QStringLiteral("text.txt"));
    std::printf("making a text of %lld GB...\n", gigabytes);
    if (!folder.isValid() || !makeText(path, gigabytes << 30)) {
        std::fprintf(stderr, "cannot make the text in %s\n", qPrintable(folder.path()));
        return 1;
    }
    // Read from the file, as a text larger than memory is.
    MemoryBudget::setCeiling(0);
    QElapsedTimer opening;
    opening.start();
    Document document(path);
    DocumentView view;
    view.resize(1000, 700);
    view.setDocument(&document);
    view.show();
    // Painted as a window on screen is: once the system shows it (a pause while it does).
    while (!view.windowHandle() || !view.windowHandle()->isExposed()) {
        QEventLoop showing;
        QTimer::singleShot(10, &showing, &QEventLoop::quit);
        showing.exec();
    }
    view.viewport()->repaint();
    std::printf("opened and shown in %.3f ms; %s\n\nwhile the file is read:\n", double(opening.nsecsElapsed()) / 1e6,
                document.isComplete() ? "already read" : "reading");
    const Longest reading = measureEverywhere(view, document, false);
    if (!document.isComplete()) {
        QEventLoop reading;
        QObject::connect(&document, &Document::completed, &reading, &QEventLoop::quit);
        QObject::connect(&document, &Document::failed, &reading, [&reading] { reading.exit(1); });
        if (reading.exec() != 0)
            return 1;
    }
    std::printf("\nread and indexed after %.1f s:\n", double(opening.elapsed()) / 1000);
    const Longest read = measureEverywhere(view, document, true);
    printSummary(reading, read);
    return 0;
}

#pragma once

#include "ui/controls/messagebox.h"
#include "ui/window/statusbar.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class FolderField;
class MainWindow;
class PartCountBox;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QWidget;
class Document;
class DocumentView;
class TextView;

// A box the program showed, as the tests see it.
struct Box
{
    MessageBox::Kind kind;
    QString caption;
    QString text;
};

// Takes every box the program shows, instead of showing it, for its lifetime.
class BoxCapture
{
public:
    BoxCapture();
    ~BoxCapture();

    // "caption: text" of each box, in order.
    QStringList texts() const;

    QList<Box> boxes;
    // Called as each box is shown, while the program waits for it to be closed.
    std::function<void(const Box &)> onBox;
    // The answer to each question asked; Cancel unless a test says otherwise.
    bool goesOn = false;
};

// Drives the main window as a user does, through its controls found by their names, and
// waits for the loads and runs that go on in the background.
class WindowDriver
{
public:
    explicit WindowDriver(MainWindow &window);

    MainWindow &window() const { return m_window; }
    QPushButton *button(const char *name) const;
    QRadioButton *radio(const char *name) const;
    TextView *textView() const;
    // The view inside it, for what a user does with keys and the mouse, and the text it shows.
    DocumentView *documentView() const;
    Document *document() const;
    // The whole text, each line break "\n"; and put in place of it, as one edit.
    QString text() const;
    void setText(const QString &text) const;
    // The text as UTF-8 with every line break CR LF: how a part of all of it reads.
    QByteArray textBytes() const;
    FolderField *folderField() const;
    PartCountBox *partCountBox() const;
    QProgressBar *progressBar() const;
    StatusBar *statusBar() const;
    QString panel(StatusBar::Panel panel) const;

    // Each helper that waits for the program returns false, with a warning that says why,
    // when the program did not come back to idle: a test checks it at once, rather than
    // failing later on a window that is still busy.

    // True once no load and no run is going on, within the time given (START may still be
    // unavailable: see MainWindow).
    [[nodiscard]] bool waitUntilIdle(int milliseconds = 30000) const;
    // Drops files on the widget (the window when none), as a file manager does, and waits
    // for the load that starts. True when the widget took the drag and the load ended.
    [[nodiscard]] bool drop(const QStringList &paths, QWidget *on = nullptr,
                            const std::function<void()> &betweenEnterAndDrop = {});
    [[nodiscard]] bool drop(const QString &path, QWidget *on = nullptr,
                            const std::function<void()> &betweenEnterAndDrop = {});
    // Clicks START and waits for the run, if one starts, to end; onPartStarted(number) is
    // called as each part begins, once the window shows it, from the event loop between two
    // parts.
    [[nodiscard]] bool start(const std::function<void(int number)> &onPartStarted = {});
    // Loads the file and makes the folder, the part count and the naming ready for START;
    // true when the file has lines.
    [[nodiscard]] bool prepareRun(const QString &source, const QString &folder, int parts);

private:
    MainWindow &m_window;
};

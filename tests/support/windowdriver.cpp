/*
 * Drives the main window as a user would and captures the message boxes it shows. WindowDriver
 * finds the controls by object name on each call, sends drops and clicks, and then processes
 * events until the window is idle. BoxCapture answers the boxes through a hook while it lives, so
 * that none waits for a person.
 */
#include "windowdriver.h"

#include "testdrops.h"
#include "core/session/textsession.h"
#include "core/text/document.h"
#include "ui/controls/folderfield.h"
#include "ui/controls/partcountbox.h"
#include "ui/editor/documentview.h"
#include "ui/pane/textview.h"
#include "ui/window/mainwindow.h"

#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

BoxCapture::BoxCapture()
{
    MessageBox::setHook([this](MessageBox::Kind kind, const QString &caption, const QString &text) {
        boxes << Box{kind, caption, text};
        // The callback runs before goesOn is read, so it may still change the answer to this very
        // box.
        if (onBox)
            onBox(boxes.last());
        return goesOn;
    });
}

BoxCapture::~BoxCapture()
{
    // The hook holds a pointer to this object and must not outlive it.
    MessageBox::setHook({});
}

QStringList BoxCapture::texts() const
{
    QStringList texts;
    for (const Box &box : boxes)
        texts << box.caption + ": " + box.text;
    return texts;
}

WindowDriver::WindowDriver(MainWindow &window)
    : m_window(window)
{
}

QPushButton *WindowDriver::button(const char *name) const
{
    return m_window.findChild<QPushButton *>(QLatin1String(name));
}

QRadioButton *WindowDriver::radio(const char *name) const
{
    return m_window.findChild<QRadioButton *>(QLatin1String(name));
}

TextView *WindowDriver::textView() const
{
    return m_window.findChild<TextView *>(QStringLiteral("textView"));
}

DocumentView *WindowDriver::documentView() const
{
    return textView()->documentView();
}

Document *WindowDriver::document() const
{
    return documentView()->document();
}

QString WindowDriver::text() const
{
    return document()->text(0, document()->size());
}

QByteArray WindowDriver::textBytes() const
{
    // The document's text has plain line feeds; they become CR LF to compare with a file's bytes:
    // "a\nb" gives the four bytes of "a\r\nb".
    return text().replace(u'\n', QStringLiteral("\r\n")).toUtf8();
}

void WindowDriver::setText(const QString &text) const
{
    document()->replace(0, document()->size(), text);
}

FolderField *WindowDriver::folderField() const
{
    return m_window.findChild<FolderField *>(QStringLiteral("folderField"));
}

PartCountBox *WindowDriver::partCountBox() const
{
    return m_window.findChild<PartCountBox *>(QStringLiteral("partCountBox"));
}

QProgressBar *WindowDriver::progressBar() const
{
    return m_window.findChild<QProgressBar *>(QStringLiteral("progressBar"));
}

StatusBar *WindowDriver::statusBar() const
{
    return m_window.findChild<StatusBar *>(QStringLiteral("statusBar"));
}

QString WindowDriver::panel(StatusBar::Panel panel) const
{
    return statusBar()->panelText(panel);
}

// START is unavailable exactly while a text is read or a run goes on.
bool WindowDriver::waitUntilIdle(int milliseconds) const
{
    // A load shows a busy bar, a run makes STOP available; START may stay unavailable after
    // either, for a text whose file changed.
    QPushButton *stop = button("stopButton");
    QProgressBar *bar = progressBar();
    // A progress bar with a maximum of 0 shows the busy state, so a load is over once it is above
    // 0. qWaitFor keeps processing events meanwhile, without which neither a load nor a run could
    // report its end.
    if (QTest::qWaitFor([stop, bar] { return !stop->isEnabled() && bar->maximum() > 0; }, milliseconds))
        return true;
    qWarning("the program was still busy after %d ms", milliseconds);
    return false;
}

bool WindowDriver::drop(const QStringList &paths, QWidget *on, const std::function<void()> &betweenEnterAndDrop)
{
    // Without a widget given, the drop goes to the window itself. A refused drag returns at once,
    // with no wait.
    if (!dropOn(on ? on : &m_window, paths, betweenEnterAndDrop)) {
        qWarning("the drop was refused");
        return false;
    }
    return waitUntilIdle();
}

bool WindowDriver::drop(const QString &path, QWidget *on, const std::function<void()> &betweenEnterAndDrop)
{
    return drop(QStringList{path}, on, betweenEnterAndDrop);
}

bool WindowDriver::start(const std::function<void(int number)> &onPartStarted)
{
    // Told from the first part on, after the window has shown it, for this run alone.
    auto *session = m_window.findChild<TextSession *>();
    QMetaObject::Connection told;
    // Connected before the click, so that the first part is not missed, and disconnected after the
    // run, or a later start would call this callback too. Without a callback the connection stays
    // empty and disconnecting it does nothing.
    if (onPartStarted)
        told = QObject::connect(session, &TextSession::partStarted, session, [onPartStarted](int number) {
            onPartStarted(number);
        });
    button("startButton")->click();
    const bool idle = waitUntilIdle();
    QObject::disconnect(told);
    return idle;
}

bool WindowDriver::prepareRun(const QString &source, const QString &folder, int parts)
{
    // The drop returns only when the window is idle, so the folder and the count are set after the
    // text has loaded.
    if (!drop(source))
        return false;
    folderField()->setText(folder);
    partCountBox()->setValue(parts);
    return document()->lineCount() > 0;
}

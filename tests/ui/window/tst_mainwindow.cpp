#include "testdrops.h"
#include "testfiles.h"
#include "windowdriver.h"
#include "core/text/document.h"
#include "ui/controls/folderfield.h"
#include "ui/controls/partcountbox.h"
#include "ui/editor/documentview.h"
#include "ui/pane/findbar.h"
#include "ui/pane/textview.h"
#include "ui/window/mainwindow.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// What the process's threads have read so far, from files, pipes and all.
qint64 bytesRead()
{
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// Closes each dialog that shows while it lives, once shown, and notes its name: the keys'
// dialogs are modal, and would wait for a user otherwise.
class DialogCloser
{
public:
    DialogCloser()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                shown << dialog->objectName();
                dialog->reject();
            }
        });
        m_timer.start();
    }

    QStringList shown;

private:
    QTimer m_timer;
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void design_data();
    void design();
    void startState();
    void tabOrder();
    void picturesAreDrawnForTheScreensPixels_data();
    void picturesAreDrawnForTheScreensPixels();
    void errorReportText_data();
    void errorReportText();
    void startValidation_data();
    void startValidation();
    void runThroughTheWindow();
    void barKeepsPaceWithAFastRun();
    void stopDuringARun();
    void failedPartReturnsToIdle();
    void closingDuringARunEndsAfterThePart();
    void loadGoesOnWhileTheWindowAnswers();
    void closingDuringALoadEndsIt();
    void busyBarStopsOnceLoaded();
    void statusPanels();
    void partCountLimitFollowsEdits();
    void keysDoWhatTheirButtonsDo_data();
    void keysDoWhatTheirButtonsDo();
    void keysDoNothingWhileTheirButtonsAreUnavailable_data();
    void keysDoNothingWhileTheirButtonsAreUnavailable();
    void typedCountIsClampedWhenStartIsClicked();
    void viewLines_data();
    void viewLines();
    void disabledViewIsGreyed();
    void viewReadsDuringARun();
    void escapeDuringARun_data();
    void escapeDuringARun();
    void runToAFolderUnderHome();
    void editsDecideThePartsEncoding_data();
    void editsDecideThePartsEncoding();

private:
    QString part(int number) const { return m_out->filePath(QString("Part%1.txt").arg(number)); }
    QString source(const QByteArray &text);

    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<WindowDriver> m_driver;
    std::unique_ptr<BoxCapture> m_boxes;
    std::unique_ptr<QTemporaryDir> m_out;
};

void TestMainWindow::initTestCase()
{
    // As the program's entry does: the title is every information box's caption.
    QCoreApplication::setApplicationName("Lintrel");
}

void TestMainWindow::init()
{
    m_boxes = std::make_unique<BoxCapture>();
    m_window = std::make_unique<MainWindow>();
    m_driver = std::make_unique<WindowDriver>(*m_window);
    m_out = std::make_unique<QTemporaryDir>();
}

void TestMainWindow::cleanup()
{
    m_driver.reset();
    m_window.reset();
    m_boxes.reset();
}

// A source file with the text, in a folder of its own.
QString TestMainWindow::source(const QByteArray &text)
{
    QDir(m_out->path()).mkpath("docs");
    const QString path = m_out->filePath("docs/source.txt");
    return writeFile(path, text) ? path : QString();
}

void TestMainWindow::design_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    QTest::newRow("Open Text") << "openTextButton" << QRect(8, 8, 89, 30) << "Open Text";
    QTest::newRow("Close Text") << "closeTextButton" << QRect(104, 8, 89, 30) << "Close Text";
    QTest::newRow("folder field") << "folderField" << QRect(8, 44, 577, 21) << "Select Output Folder";
    QTest::newRow("Open") << "openFolderButton" << QRect(591, 42, 75, 25) << "Open";
    QTest::newRow("text view") << "textView" << QRect(8, 73, 658, 248) << "";
    QTest::newRow("options") << "optionsBox" << QRect(8, 327, 658, 66) << "Splitting Options";
    QTest::newRow("part count label") << "partCountLabel" << QRect(16, 28, 92, 13) << "Number of Chunks:";
    QTest::newRow("part count box") << "partCountBox" << QRect(113, 24, 88, 21) << "2";
    QTest::newRow("naming") << "namingBox" << QRect(223, 10, 426, 46) << "Naming";
    QTest::newRow("name, part, index") << "namePartIndexButton" << QRect(8, 16, 177, 16)
                                       << "Original File Name + Part + Index";
    QTest::newRow("part, index") << "partIndexButton" << QRect(216, 16, 113, 16) << "Part + Index";
    QTest::newRow("index") << "indexButton" << QRect(343, 16, 66, 16) << "Index";
    QTest::newRow("progress") << "progressBar" << QRect(8, 399, 658, 17) << "";
    QTest::newRow("?") << "aboutButton" << QRect(8, 417, 30, 30) << "?";
    QTest::newRow("START") << "startButton" << QRect(434, 417, 113, 30) << "START";
    QTest::newRow("STOP") << "stopButton" << QRect(553, 417, 113, 30) << "STOP";
    QTest::newRow("status bar") << "statusBar" << QRect(0, 449, 674, 22) << "";
}

void TestMainWindow::design()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    auto *control = m_window->findChild<QWidget *>(name);
    QVERIFY(control);
    // Captions may widen a label or a radio button, never move or shrink it.
    if (qobject_cast<QLabel *>(control) || qobject_cast<QRadioButton *>(control)) {
        QCOMPARE(control->pos(), geometry.topLeft());
        QCOMPARE(control->height(), geometry.height());
        QVERIFY(control->width() >= geometry.width());
        QVERIFY(control->width() >= control->sizeHint().width());
    } else {
        QCOMPARE(control->geometry(), geometry);
    }
    QString shown;
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        shown = button->text();
    else if (auto *group = qobject_cast<QGroupBox *>(control))
        shown = group->title();
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        shown = edit->text();
    else if (auto *box = qobject_cast<QAbstractSpinBox *>(control))
        shown = box->text();
    else if (auto *label = qobject_cast<QLabel *>(control))
        shown = label->text();
    QCOMPARE(shown, caption);
}

void TestMainWindow::startState()
{
    QCOMPARE(m_window->windowTitle(), QString("Lintrel 0.5"));
    QCOMPARE(m_window->size(), QSize(674, 471));
    QCOMPARE(m_window->minimumSize(), QSize(674, 471));
    QVERIFY(m_window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(m_window->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(m_driver->radio("partIndexButton")->isChecked());
    QVERIFY(!m_driver->button("stopButton")->isEnabled());
    QVERIFY(m_driver->button("startButton")->isEnabled());
    QCOMPARE(m_driver->progressBar()->value(), 0);
    QCOMPARE(m_driver->panel(StatusBar::Percent), QString("%0"));
    QCOMPARE(m_driver->partCountBox()->value(), 2.0);
    auto *timer = m_window->findChild<QTimer *>("statusTimer");
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 250);
    QVERIFY(timer->isActive());
}

void TestMainWindow::picturesAreDrawnForTheScreensPixels_data()
{
    QTest::addColumn<QString>("name");

    for (const char *name : {"openTextButton", "closeTextButton", "openFolderButton", "startButton", "stopButton",
                             "browse", "mainWindow"})
        QTest::newRow(name) << name;
}

// At twice the scale a picture has twice the pixels, not the same ones blown up; a picture
// that did not load at all has none.
void TestMainWindow::picturesAreDrawnForTheScreensPixels()
{
    QFETCH(QString, name);

    QWidget *widget = name == m_window->objectName() ? m_window.get() : m_window->findChild<QWidget *>(name);
    QVERIFY(widget);
    const auto *button = qobject_cast<QAbstractButton *>(widget);
    const QIcon icon = button ? button->icon() : widget->windowIcon();
    for (const qreal scale : {1.0, 2.0}) {
        const QImage image = icon.pixmap(QSize(16, 16), scale).toImage();
        QCOMPARE(image.size(), QSize(16, 16) * scale);
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) == 255;
        QVERIFY2(drawn, "nothing drawn");
    }
}

void TestMainWindow::tabOrder()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_driver->button("openTextButton")->setFocus();
    QTRY_VERIFY(m_driver->button("openTextButton")->hasFocus());
    QStringList order;
    while (order.size() < 14 && !m_driver->textView()->hasFocus()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        // The part count box and the text view take focus in an inner widget.
        while (focus && focus->objectName().isEmpty())
            focus = focus->parentWidget();
        order << (focus ? focus->objectName() : QString("<none>"));
    }
    // STOP is disabled at start; the naming buttons are one stop, the arrow keys move among them.
    QCOMPARE(order, (QStringList{"folderField", "startButton", "partCountBox", "namePartIndexButton",
                                 "closeTextButton", "openFolderButton", "aboutButton", "findButton",
                                 "goToLineButton", "documentView"}));
}

void TestMainWindow::errorReportText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("letter") << "Cannot create file" << "Cannot create file.";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("quote is below the full stop") << "file \"a\"" << "file \"a\"";
    QTest::newRow("digit is above") << "code 5" << "code 5.";
    QTest::newRow("empty") << "" << "";
}

void TestMainWindow::errorReportText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(MessageBox::errorReportText(message), shown);
}

void TestMainWindow::startValidation_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("parts");
    QTest::addColumn<QString>("message");

    QTest::newRow("nothing at all") << false << QByteArray() << "Select Output Folder" << 2
                                    << "File is not selected.";
    QTest::newRow("typed text, no file") << false << QByteArray("typed") << "." << 2 << "File is not selected.";
    QTest::newRow("no text") << true << QByteArray() << "." << 0 << "No text to splitt.";
    QTest::newRow("placeholder, even when such a folder exists")
        << true << QByteArray("a") << "Select Output Folder" << 0 << "Output folder is not selected.";
    QTest::newRow("empty folder") << true << QByteArray("a") << "" << 2 << "Output folder is not selected.";
    QTest::newRow("missing folder") << true << QByteArray("a") << "/no/such/folder" << 2
                                    << "Selected folder does not exists.";
    QTest::newRow("missing folder under home") << true << QByteArray("a") << "~/no/such/folder" << 2
                                               << "Selected folder does not exists.";
    QTest::newRow("no parts") << true << QByteArray("a") << "." << 0 << "Number of chunks must be at least 1.";
}

void TestMainWindow::startValidation()
{
    QFETCH(bool, loaded);
    QFETCH(QByteArray, text);
    QFETCH(QString, folder);
    QFETCH(int, parts);
    QFETCH(QString, message);

    // Folder texts are taken against the loaded text's folder, where one is named as the
    // placeholder.
    QVERIFY(QDir(m_out->path()).mkpath("docs/Select Output Folder"));
    if (loaded)
        QVERIFY(m_driver->drop(source(text)));
    else
        m_driver->setText(QString::fromUtf8(text));
    m_driver->folderField()->setText(folder);
    m_driver->partCountBox()->setValue(parts);
    QVERIFY(m_driver->start());

    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).kind, MessageBox::Kind::Error);
    QCOMPARE(m_boxes->boxes.at(0).caption, QString("Error"));
    QCOMPARE(m_boxes->boxes.at(0).text, message);
    QVERIFY(m_driver->button("startButton")->isEnabled());
    QVERIFY(!m_driver->button("stopButton")->isEnabled());
    QCOMPARE(m_driver->progressBar()->maximum(), 100);
}

void TestMainWindow::runThroughTheWindow()
{
    QVERIFY(m_driver->prepareRun(source(numberedLines(10)), m_out->path(), 3));
    QStringList percents;
    bool lockedWhileRunning = true;
    const auto partStarted = [&](int) {
        percents << m_driver->panel(StatusBar::Percent);
        lockedWhileRunning = lockedWhileRunning && m_driver->button("stopButton")->isEnabled();
        for (const char *name : {"startButton", "openTextButton", "closeTextButton", "aboutButton"})
            lockedWhileRunning = lockedWhileRunning && !m_driver->button(name)->isEnabled();
        for (QWidget *control : {static_cast<QWidget *>(m_driver->folderField()),
                                 m_window->findChild<QWidget *>("optionsBox")})
            lockedWhileRunning = lockedWhileRunning && !control->isEnabled();
        // The text is read, not changed: read-only, not disabled.
        for (const char *name : {"openFolderButton", "findButton", "goToLineButton"})
            lockedWhileRunning = lockedWhileRunning && m_driver->button(name)->isEnabled();
        lockedWhileRunning = lockedWhileRunning && m_driver->textView()->isEnabled()
            && m_driver->documentView()->isReadOnly() && !m_driver->documentView()->canEdit()
            && !m_driver->textView()->findChild<QWidget *>("reloadButton")->isEnabled();
    };
    QString percentAtTheEnd;
    int progressAtTheEnd = -1;
    m_boxes->onBox = [&](const Box &) {
        percentAtTheEnd = m_driver->panel(StatusBar::Percent);
        progressAtTheEnd = m_driver->progressBar()->value();
    };
    QVERIFY(m_driver->start(partStarted));

    QCOMPARE(percents, (QStringList{"%33", "%66", "%100"}));
    QCOMPARE(percentAtTheEnd, QString("%100"));
    QCOMPARE(progressAtTheEnd, 3);
    QVERIFY(lockedWhileRunning);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).kind, MessageBox::Kind::Done);
    QCOMPARE(m_boxes->boxes.at(0).caption, QString("Lintrel -Done-"));
    QCOMPARE(m_boxes->boxes.at(0).text, QString("File is splitted successfully!"));
    QCOMPARE(readFile(part(1)), QByteArray("line 0\r\nline 1\r\nline 2\r\n"));
    QCOMPARE(readFile(part(2)), QByteArray("line 3\r\nline 4\r\nline 5\r\n"));
    QCOMPARE(readFile(part(3)), QByteArray("line 6\r\nline 7\r\nline 8\r\nline 9\r\n"));
    QCOMPARE(m_driver->panel(StatusBar::Percent), QString("%0"));
    QCOMPARE(m_driver->panel(StatusBar::Activity), QString());
    QCOMPARE(m_driver->progressBar()->value(), 0);
    QVERIFY(m_driver->button("startButton")->isEnabled() && m_driver->textView()->isEnabled());
    QVERIFY(!m_driver->button("stopButton")->isEnabled());
    QVERIFY(!m_driver->documentView()->isReadOnly() && m_driver->documentView()->canEdit());
    // The text is the user's to edit again.
    m_driver->document()->replace(m_driver->document()->size(), m_driver->document()->size(), u"more");
    QCOMPARE(m_driver->document()->lineCount(), 11);
}

// STOP while part 2 of 5 is in hand: part 2 is written in full, part 3 never begins.
// Parts that take no time at all must not each cost a drawing of the bar; the bar still
// shows the last part by the time the done box comes.
void TestMainWindow::barKeepsPaceWithAFastRun()
{
    constexpr int Parts = 300;
    QVERIFY(m_driver->prepareRun(source(numberedLines(Parts)), m_out->path(), Parts));
    int moves = 0;
    connect(m_driver->progressBar(), &QProgressBar::valueChanged, this, [&] { ++moves; });
    // An event loop of its own: waiting in the test's way sleeps between passes.
    QEventLoop loop;
    int progressAtTheBox = -1;
    m_boxes->onBox = [&](const Box &) {
        progressAtTheBox = m_driver->progressBar()->value();
        loop.quit();
    };
    QElapsedTimer clock;
    clock.start();
    m_driver->button("startButton")->click();
    loop.exec();
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(progressAtTheBox, Parts);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).kind, MessageBox::Kind::Done);
    // A move a frame at most, one more as the run begins, one to the end and the reset to 0
    // after the box.
    QVERIFY2(moves <= elapsed / 16 + 3, qPrintable(QString("%1 moves in %2 ms").arg(moves).arg(elapsed)));
    QCOMPARE(m_driver->progressBar()->value(), 0);
}

void TestMainWindow::stopDuringARun()
{
    QVERIFY(m_driver->prepareRun(source(numberedLines(10)), m_out->path(), 5));
    QVERIFY(m_driver->start([&](int number) {
        if (number == 2)
            m_driver->button("stopButton")->click();
    }));

    QCOMPARE(readFile(part(2)), QByteArray("line 2\r\nline 3\r\n"));
    QVERIFY(!QFile::exists(part(3)));
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).kind, MessageBox::Kind::Information);
    QCOMPARE(m_boxes->boxes.at(0).caption, QString("Lintrel"));
    QCOMPARE(m_boxes->boxes.at(0).text, QString("Stopped by user!"));
    QCOMPARE(m_driver->progressBar()->value(), 0);
    QCOMPARE(m_driver->panel(StatusBar::Percent), QString("%0"));
    QVERIFY(m_driver->button("startButton")->isEnabled());
}

void TestMainWindow::failedPartReturnsToIdle()
{
    QVERIFY(m_driver->prepareRun(source(numberedLines(4)), m_out->path(), 2));
    QVERIFY(QDir(m_out->path()).mkdir("Part2.txt"));
    QVERIFY(m_driver->start());

    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).kind, MessageBox::Kind::ErrorReport);
    QCOMPARE(m_boxes->boxes.at(0).caption, QString("Lintrel"));
    QVERIFY2(m_boxes->boxes.at(0).text.startsWith("Cannot create file \"" + part(2) + "\". "),
             qPrintable(m_boxes->boxes.at(0).text));
    QVERIFY(m_boxes->boxes.at(0).text.endsWith('.'));
    QCOMPARE(readFile(part(1)), QByteArray("line 0\r\nline 1\r\n"));
    QVERIFY(m_driver->button("startButton")->isEnabled());
    QVERIFY(!m_driver->button("stopButton")->isEnabled());
    QCOMPARE(m_driver->panel(StatusBar::Percent), QString("%0"));
}

void TestMainWindow::closingDuringARunEndsAfterThePart()
{
    QVERIFY(m_driver->prepareRun(source(numberedLines(10)), m_out->path(), 5));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_boxes->goesOn = true;
    QVERIFY(m_driver->start([&](int number) {
        if (number == 2)
            m_window->close();
    }));

    QVERIFY(QFile::exists(part(2)));
    QVERIFY(!QFile::exists(part(3)));
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_boxes->texts(),
             QStringList{"Lintrel: Parts are still being written. Stop once the part in hand is whole, and quit?"});
}

// A drop starts the reading and returns: the window shows the text's start at once and the
// load's steps while it goes on; START waits for the lines to be counted, the rest stays at
// hand; at the end the window shows the text whole.
void TestMainWindow::loadGoesOnWhileTheWindowAnswers()
{
    const QByteArray text = numberedLines(200000);
    const QString path = source(text);
    const bool taken = dropOn(m_window.get(), path);
    QVERIFY(taken);

    QCOMPARE(m_driver->panel(StatusBar::Activity), QString("Loading the file..."));
    QCOMPARE(m_driver->progressBar()->maximum(), 0);
    QVERIFY(!m_driver->button("startButton")->isEnabled());
    for (QWidget *control : {static_cast<QWidget *>(m_driver->button("openTextButton")),
                             static_cast<QWidget *>(m_driver->button("closeTextButton")),
                             static_cast<QWidget *>(m_driver->textView()), static_cast<QWidget *>(m_driver->folderField()),
                             static_cast<QWidget *>(m_driver->partCountBox())})
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    QCOMPARE(m_driver->document()->text(0, 16), QString("line 0\nline 1\n"));
    QVERIFY(!m_driver->document()->isEditable());

    QVERIFY(m_driver->waitUntilIdle());
    QCOMPARE(m_driver->textBytes(), text);
    QCOMPARE(m_driver->document()->lineCount(), 200000);
    QVERIFY(m_driver->document()->isEditable());
    QCOMPARE(m_driver->panel(StatusBar::FileName), QString("source.txt"));
    QCOMPARE(m_driver->panel(StatusBar::Activity), QString());
    QCOMPARE(m_driver->progressBar()->maximum(), 100);
    QCOMPARE(m_driver->partCountBox()->maximum(), 200000);
    QVERIFY(m_boxes->boxes.isEmpty());
}

// The bar moves while a text is read, and is still once it is: its style's animation outlived
// the busy bar and redrew it for as long as the program ran.
void TestMainWindow::busyBarStopsOnceLoaded()
{
    const auto running = [this] {
        const QList<QAbstractAnimation *> animations = m_driver->progressBar()->findChildren<QAbstractAnimation *>();
        return std::count_if(animations.begin(), animations.end(), [](const QAbstractAnimation *animation) {
            return animation->state() == QAbstractAnimation::Running;
        });
    };
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(dropOn(m_window.get(), source(numberedLines(3'000'000))));
    // Drawn busy now, as at the window's next paint: a fast load may end before that.
    m_driver->progressBar()->repaint();
    QVERIFY(running() > 0);
    QVERIFY(m_driver->waitUntilIdle());
    QTRY_COMPARE(running(), 0);
}

// The reading stops between two steps of a megabyte: the window does not wait for the rest
// of the file to be read. What is read from the close on is counted, not timed,
// so that a busy machine makes no difference.
void TestMainWindow::closingDuringALoadEndsIt()
{
    const QString path = source(numberedLines(3'000'000));
    const qint64 fileSize = QFileInfo(path).size();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(dropOn(m_window.get(), path));
    const qint64 readBefore = bytesRead();
    QVERIFY(readBefore >= 0);
    QVERIFY(m_window->close());
    QCOMPARE(m_driver->document()->lineCount(), 0);
    m_driver.reset();
    m_window.reset();
    const qint64 readSince = bytesRead() - readBefore;
    QVERIFY2(readSince < fileSize / 10,
             qPrintable(QString("%1 bytes read after the close, of a file of %2").arg(readSince).arg(fileSize)));
    QTest::qWait(50);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestMainWindow::statusPanels()
{
    const auto refresh = [this] { QMetaObject::invokeMethod(m_window.get(), "refreshStatus"); };

    // No text at all: nothing to tell, and the box keeps its limits.
    refresh();
    QCOMPARE(m_driver->panel(StatusBar::Lines), QString());
    QCOMPARE(m_driver->partCountBox()->maximum(), 2);

    // Typed text and no file: the typed lines, 0 kbytes.
    m_driver->setText(QString::fromUtf8("typed\r\n"));
    QTRY_COMPARE(m_driver->panel(StatusBar::Lines), QString("1 Lines"));
    QCOMPARE(m_driver->panel(StatusBar::Size), QString("0 kbytes"));

    // Three lines in a file of one byte short of 2 KB.
    m_boxes->goesOn = true;
    QVERIFY(m_driver->drop(source("a\r\nb\r\n" + QByteArray(2041, 'c'))));
    refresh();
    QCOMPARE(m_driver->panel(StatusBar::Lines), QString("3 Lines"));
    QCOMPARE(m_driver->panel(StatusBar::Size), QString("1 kbytes"));

    // An emptied view, or an empty file after a full one, has no lines: the panel says so
    // rather than keep the last text's count.
    m_driver->setText(QString());
    refresh();
    QCOMPARE(m_driver->panel(StatusBar::Lines), QString("0 Lines"));
    QCOMPARE(m_driver->panel(StatusBar::Size), QString("1 kbytes"));
    QVERIFY(m_driver->drop(source(numberedLines(721))));
    refresh();
    QCOMPARE(m_driver->panel(StatusBar::Lines), QString("721 Lines"));
    QVERIFY(m_driver->drop(source("")));
    refresh();
    QCOMPARE(m_driver->panel(StatusBar::Lines), QString("0 Lines"));
    QCOMPARE(m_driver->panel(StatusBar::Size), QString("0 kbytes"));
}

// The box's upper limit is the text's line count as the user edits it, not as it was loaded.
void TestMainWindow::partCountLimitFollowsEdits()
{
    const auto refresh = [this] { QMetaObject::invokeMethod(m_window.get(), "refreshStatus"); };
    QVERIFY(m_driver->drop(source("")));
    m_driver->folderField()->setText(m_out->path());
    QCOMPARE(m_driver->partCountBox()->maximum(), 0);

    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_driver->documentView()->setFocus();
    QTest::keyClicks(m_driver->documentView(), "one");
    QTest::keyClick(m_driver->documentView(), Qt::Key_Return);
    QTest::keyClicks(m_driver->documentView(), "two");
    QTest::keyClick(m_driver->documentView(), Qt::Key_Return);
    QTest::keyClicks(m_driver->documentView(), "three");
    QTRY_COMPARE(m_driver->partCountBox()->maximum(), 3);
    QCOMPARE(m_driver->panel(StatusBar::Lines), QString("3 Lines"));

    // Set to 3 and grown to 7 lines: the limit goes up, the value stays.
    m_driver->partCountBox()->setValue(3);
    QTest::keyClick(m_driver->documentView(), Qt::Key_End, Qt::ControlModifier);
    for (int line = 4; line <= 7; ++line) {
        QTest::keyClick(m_driver->documentView(), Qt::Key_Return);
        QTest::keyClicks(m_driver->documentView(), QString("line %1").arg(line));
    }
    refresh();
    QCOMPARE(m_driver->partCountBox()->maximum(), 7);
    QCOMPARE(m_driver->partCountBox()->value(), 3.0);
    m_driver->partCountBox()->setValue(7);
    QVERIFY(m_driver->start());
    QCOMPARE(m_boxes->texts(), QStringList{"Lintrel -Done-: File is splitted successfully!"});
    QCOMPARE(readFile(part(1)), QByteArray("one\r\n"));
    QCOMPARE(readFile(part(7)), QByteArray("line 7\r\n"));

    // Shrunk below the value: the value follows the limit down.
    QTest::keyClick(m_driver->documentView(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(m_driver->documentView(), "only");
    refresh();
    QCOMPARE(m_driver->partCountBox()->maximum(), 1);
    QCOMPARE(m_driver->partCountBox()->value(), 1.0);
}

void TestMainWindow::keysDoWhatTheirButtonsDo_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("dialog"); // the one the key shows, if any

    const QList<std::tuple<QKeyCombination, QString, QString, QString>> keys = {
        {Qt::CTRL | Qt::Key_O, "Ctrl+O", "openTextButton", "openDialog"},
        {Qt::CTRL | Qt::Key_W, "Ctrl+W", "closeTextButton", ""},
        {QKeyCombination(Qt::Key_F1), "F1", "aboutButton", "aboutDialog"},
    };
    // The text view's editor has keys of its own, and the part count box and the folder field
    // each a line edit's.
    for (const auto &[key, keyName, button, dialog] : keys) {
        for (const char *focus : {"textView", "folderField", "partCountBox", "startButton"})
            QTest::newRow(qPrintable(keyName + " in " + focus)) << key << button << QString(focus) << dialog;
    }
}

// A key clicks its button: whatever the button does, the key does, wherever the focus is.
void TestMainWindow::keysDoWhatTheirButtonsDo()
{
    QFETCH(QKeyCombination, key);
    QFETCH(QString, button);
    QFETCH(QString, focus);
    QFETCH(QString, dialog);

    QVERIFY(m_driver->drop(source("one\r\ntwo\r\n")));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QWidget *focused = m_window->findChild<QWidget *>(focus);
    focused->setFocus();
    QTRY_VERIFY(focused->hasFocus());
    QSignalSpy clicks(m_driver->button(qPrintable(button)), &QPushButton::clicked);
    DialogCloser closer;
    QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    QVERIFY(m_driver->waitUntilIdle());

    QCOMPARE(clicks.count(), 1);
    QCOMPARE(closer.shown, dialog.isEmpty() ? QStringList() : QStringList{dialog});
    // Close Text closes the text; the dialogs were cancelled, which leaves it.
    QCOMPARE(m_driver->document()->lineCount(), button == "closeTextButton" ? 0 : 2);
}

void TestMainWindow::keysDoNothingWhileTheirButtonsAreUnavailable_data()
{
    QTest::addColumn<QKeyCombination>("key");

    QTest::newRow("Ctrl+O while running") << (Qt::CTRL | Qt::Key_O);
    QTest::newRow("Ctrl+W while running") << (Qt::CTRL | Qt::Key_W);
    QTest::newRow("F1 while running") << QKeyCombination(Qt::Key_F1);
}

// The window is busy until the event loop hears of the run's end: the keys are pressed before
// it comes round. (While a text is read, Open Text and Close Text are at hand: they give it up.)
void TestMainWindow::keysDoNothingWhileTheirButtonsAreUnavailable()
{
    QFETCH(QKeyCombination, key);

    const QByteArray text = numberedLines(10);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QVERIFY(m_driver->prepareRun(source(text), m_out->path(), 2));
    m_driver->button("startButton")->click();
    QVERIFY(!m_driver->button("openTextButton")->isEnabled());
    QVERIFY(!m_driver->button("aboutButton")->isEnabled());
    m_driver->folderField()->setFocus();
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (const char *name : {"openTextButton", "closeTextButton", "aboutButton"})
        clicks.push_back(std::make_unique<QSignalSpy>(m_driver->button(name), &QPushButton::clicked));
    DialogCloser closer;
    QTest::keyClick(m_window.get(), key.key(), key.keyboardModifiers());
    QVERIFY(m_driver->waitUntilIdle());

    for (const auto &spy : clicks)
        QCOMPARE(spy->count(), 0);
    QVERIFY(closer.shown.isEmpty());
    QCOMPARE(m_driver->textBytes(), text);
}

// Leaving the box for START brings a typed count back within the limits before the run
// reads it.
void TestMainWindow::typedCountIsClampedWhenStartIsClicked()
{
    QVERIFY(m_driver->prepareRun(source(numberedLines(7)), m_out->path(), 2));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    PartCountBox *box = m_driver->partCountBox();
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->setValue(50);
    QTest::mouseClick(m_driver->button("startButton"), Qt::LeftButton);
    QVERIFY(m_driver->waitUntilIdle());

    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).kind, MessageBox::Kind::Done);
    QVERIFY(QFile::exists(part(7)));
    QVERIFY(!QFile::exists(part(8)));
    QCOMPARE(readFile(part(7)), QByteArray("line 6\r\n"));
}

void TestMainWindow::viewLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("lastLine");

    QTest::newRow("empty") << QString() << 0 << QString();
    QTest::newRow("one break") << "\r\n" << 1 << QString();
    QTest::newRow("no final break") << "a\r\nb" << 2 << "b";
    QTest::newRow("final break") << "a\r\nb\r\n" << 2 << "b";
    QTest::newRow("NUL kept") << QString::fromUtf8("a\0b", 3) << 1 << QString::fromUtf8("a\0b", 3);
}

// Typed into the window with no file, a text has the lines a file of it has.
void TestMainWindow::viewLines()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(QString, lastLine);

    m_driver->setText(text);
    QCOMPARE(m_driver->document()->lineCount(), lines);
    QCOMPARE(m_driver->textBytes(), text.toUtf8());
    if (lines > 0) {
        const Document::Row last = m_driver->document()->row(lines - 1);
        QCOMPARE(m_driver->document()->text(last.start, last.end), lastLine);
    }
}

// A disabled view must look disabled, and just as before once enabled again; a read-only one,
// as a run makes it, shows it is, and is not greyed as a disabled one.
void TestMainWindow::disabledViewIsGreyed()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    TextView *view = m_driver->textView();
    m_driver->setText(QString::fromLatin1(numberedLines(100)));
    const QImage enabled = view->grab().toImage();

    view->setEnabled(false);
    const QImage disabled = view->grab().toImage();
    const QRect textArea = m_driver->documentView()->viewport()->geometry();
    QVERIFY(disabled.copy(textArea) != enabled.copy(textArea));

    view->setEnabled(true);
    QCOMPARE(view->grab().toImage(), enabled);

    view->setReadOnly(true);
    const QImage readOnly = view->grab().toImage().copy(textArea);
    QVERIFY(readOnly != enabled.copy(textArea));
    QVERIFY(readOnly != disabled.copy(textArea));
    view->setReadOnly(false);
    QCOMPARE(view->grab().toImage(), enabled);
}

// Scrolled, searched and copied from while the parts are written, the text is read as ever and
// changes in nothing: the parts are the file's lines, byte for byte.
void TestMainWindow::viewReadsDuringARun()
{
    const QByteArray text = numberedLines(3000);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QVERIFY(m_driver->prepareRun(source(text), m_out->path(), 300));
    DocumentView *view = m_driver->documentView();
    const auto selected = [this, view] {
        const qint64 from = std::min(view->anchorPosition(), view->caretPosition());
        return m_driver->document()->text(from, std::max(view->anchorPosition(), view->caretPosition()));
    };
    bool handled = false;
    bool scrolled = false;
    bool found = false;
    bool stillRunning = false;
    QString copied;
    QVERIFY(m_driver->start([&](int) {
        if (std::exchange(handled, true))
            return;
        view->setFocus();
        const int top = view->verticalScrollBar()->value();
        for (int page = 0; page < 3; ++page)
            QTest::keyClick(view, Qt::Key_PageDown);
        scrolled = view->verticalScrollBar()->value() > top;
        QTest::keyClicks(view, "typed");
        QTest::keyClick(view, Qt::Key_Delete);
        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier);
        auto *field = m_driver->textView()->findBar()->findChild<QLineEdit *>();
        QTest::keyClicks(field, "line 2500");
        QTest::keyClick(field, Qt::Key_Return);
        stillRunning = m_driver->button("stopButton")->isEnabled();
        found = QTest::qWaitFor([&] { return selected() == QString("line 2500"); });
        view->copy();
        copied = QApplication::clipboard()->text();
    }));

    QVERIFY(stillRunning);
    QVERIFY(scrolled);
    QVERIFY(found);
    QCOMPARE(copied, QString("line 2500"));
    QByteArray written;
    for (int number = 1; number <= 300; ++number)
        written += readFile(part(number));
    QCOMPARE(written, text);
    QCOMPARE(m_driver->textBytes(), text);
    QCOMPARE(m_boxes->texts(), QStringList{"Lintrel -Done-: File is splitted successfully!"});
}

void TestMainWindow::escapeDuringARun_data()
{
    QTest::addColumn<bool>("inFindBar");
    QTest::addColumn<bool>("stops");

    QTest::newRow("in the text") << false << true;
    // There it is the bar's: it closes, and the run goes on.
    QTest::newRow("in the find bar") << true << false;
}

void TestMainWindow::escapeDuringARun()
{
    QFETCH(bool, inFindBar);
    QFETCH(bool, stops);

    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QVERIFY(m_driver->prepareRun(source(numberedLines(10)), m_out->path(), 5));
    FindBar *bar = m_driver->textView()->findBar();
    QVERIFY(m_driver->start([&](int number) {
        if (number != 2)
            return;
        if (inFindBar)
            m_driver->textView()->openFindBar();
        else
            m_driver->documentView()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }));

    QCOMPARE(QFile::exists(part(3)), !stops);
    QVERIFY(bar->isHidden());
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).text, stops ? QString("Stopped by user!") : QString("File is splitted successfully!"));
}

void TestMainWindow::runToAFolderUnderHome()
{
    const QByteArray home = qgetenv("HOME");
    const auto restore = qScopeGuard([&home] { qputenv("HOME", home); });
    qputenv("HOME", m_out->path().toLocal8Bit());
    QVERIFY(QDir(m_out->path()).mkpath("out"));
    QVERIFY(m_driver->prepareRun(source(numberedLines(4)), "~/out", 2));
    QVERIFY(m_driver->start());

    QCOMPARE(m_boxes->texts(), QStringList{"Lintrel -Done-: File is splitted successfully!"});
    QCOMPARE(readFile(m_out->filePath("out/Part2.txt")), QByteArray("line 2\r\nline 3\r\n"));
}

void TestMainWindow::editsDecideThePartsEncoding_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("typed"); // UTF-8, put before the text
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("code page file, nothing typed") << QByteArray("caf\xE9\r\n") << QStringLiteral("caf\u00E9\r\n")
                                                   << QByteArray() << QByteArray("caf\xE9\r\n");
    QTest::newRow("code page file, a euro typed")
        << QByteArray("caf\xE9\r\n") << QStringLiteral("caf\u00E9\r\n") << QByteArray("\xE2\x82\xAC")
        << QByteArray("\x80" "caf\xE9\r\n");
    QTest::newRow("code page file, an arrow typed")
        << QByteArray("caf\xE9\r\n") << QStringLiteral("caf\u00E9\r\n") << QByteArray("\xE2\x86\x92")
        << QByteArray("\xEF\xBB\xBF\xE2\x86\x92" "caf\xC3\xA9\r\n");
    QTest::newRow("UTF-8 file of code page characters")
        << QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\r\n") << QStringLiteral("caf\u00E9\r\n") << QByteArray()
        << QByteArray("caf\xE9\r\n");
    // Most text files on Linux: UTF-8 without a mark, read and written as UTF-8 whatever is
    // typed, so that a part is a slice of the file and a typed letter reads as its neighbours.
    QTest::newRow("UTF-8 file without a mark, nothing typed")
        << QByteArray("Z\xC3\xBCrich\r\nG\xC3\xB6ttsche \xE2\x86\x92\r\n")
        << QStringLiteral("Z\u00FCrich\r\nG\u00F6ttsche \u2192\r\n") << QByteArray()
        << QByteArray("Z\xC3\xBCrich\r\nG\xC3\xB6ttsche \xE2\x86\x92\r\n");
    QTest::newRow("UTF-8 file without a mark, a code page letter typed")
        << QByteArray("Z\xC3\xBCrich\n") << QStringLiteral("Z\u00FCrich\r\n") << QByteArray("\xC3\xB6")
        << QByteArray("\xC3\xB6Z\xC3\xBCrich\r\n");
    QTest::newRow("ASCII file, a code page letter typed") << QByteArray("plain\r\n") << QStringLiteral("plain\r\n")
                                                          << QByteArray("\xC3\xB6") << QByteArray("\xC3\xB6plain\r\n");
    QTest::newRow("UTF-8 and a code page byte: all code page")
        << QByteArray("Z\xC3\xBCrich \xFC\r\n") << QStringLiteral("Z\u00C3\u00BCrich \u00FC\r\n") << QByteArray()
        << QByteArray("Z\xC3\xBCrich \xFC\r\n");
}

// A text loaded from the code page is known to need nothing else, until something else is
// typed into it; one read as UTF-8 is written so.
void TestMainWindow::editsDecideThePartsEncoding()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);
    QFETCH(QByteArray, typed);
    QFETCH(QByteArray, written);

    QVERIFY(m_driver->prepareRun(source(file), m_out->path(), 1));
    QCOMPARE(QString::fromUtf8(m_driver->textBytes()), shown);
    if (!typed.isEmpty())
        m_driver->document()->replace(0, 0, QString::fromUtf8(typed));
    QVERIFY(m_driver->start());
    QCOMPARE(m_boxes->texts(), QStringList{"Lintrel -Done-: File is splitted successfully!"});
    QCOMPARE(readFile(part(1)), written);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

/*
 * Drives a TForm1 the way a user does and checks what it shows, which message boxes it raises and
 * which part files it writes. A test fills the window through prepareRun() or by hand and then
 * clicks BitBtn1. That click returns only when the run is over, so the checks after it read final
 * state. Whatever must happen in the middle of a run is therefore set up before the click, through
 * duringEventPasses(). Message boxes reach the tests through the MessageBox hook, which stores
 * them in m_boxes. The tests share these members, and init() and cleanup() renew them around each
 * test.
 */
#include "testfiles.h"
#include "testdrops.h"
#include "ui/folderfield.h"
#include "ui/main.h"
#include "ui/messagebox.h"
#include "ui/partcountbox.h"
#include "ui/statusbar.h"
#include "ui/textview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace std::chrono_literals;

namespace {

// What the hook was given for one message box, kept by value so that a test can check it after the
// run has ended.
struct Box
{
    MessageBox::Kind kind;
    QString caption;
    QString text;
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
    void errorReportText_data();
    void errorReportText();
    void startValidation_data();
    void startValidation();
    void runThroughTheWindow();
    void stopDuringARun();
    void failedPartReturnsToIdle();
    void closingDuringARunEndsAfterThePart();
    void timerPanels();
    void typedCountIsClampedWhenStartIsClicked();
    void viewLines_data();
    void viewLines();

private:
    // Calls f during the run's event passes, with the percent panel's text (still the
    // previous part's during a pass). Other events may let it run more than once a pass.
    void duringEventPasses(std::function<void(const QString &)> f);
    void prepareRun(const QByteArray &text, int parts);
    // The path of a part under the "Part + Index" naming, which startState() shows is the one
    // chosen at start. Numbers count from 1, so part(2) ends in "Part2.txt".
    QString part(int number) const { return m_out->filePath(QString("Part%1.txt").arg(number)); }

    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<QTemporaryDir> m_out;
    QList<Box> m_boxes;
    // Owned by this class and deleted in cleanup(). It stays null in tests that never call
    // duringEventPasses(), and deleting null is harmless.
    QTimer *m_passTimer = nullptr;
};

void TestMainWindow::initTestCase()
{
    // As the program's entry does: the title is every information box's caption.
    QCoreApplication::setApplicationName("Lintrel");
}

// Qt Test calls this before each test function and again before each data row, so no row sees the
// window, files or boxes of the one before.
void TestMainWindow::init()
{
    m_boxes.clear();
    // Set before the form is built, so that a box raised while it is being constructed would be
    // recorded too.
    MessageBox::setHook([this](MessageBox::Kind kind, const QString &caption, const QString &text) {
        m_boxes << Box{kind, caption, text};
    });
    m_form = std::make_unique<TForm1>();
    m_form->pauseLimit = 0ms;
    m_out = std::make_unique<QTemporaryDir>();
}

// Qt Test runs this even when a check has failed and left the test early, so the teardown belongs
// here and not at the end of a test.
void TestMainWindow::cleanup()
{
    // The timer goes before the form: its slot reads m_form, and a tick after the reset would go
    // through a null pointer.
    delete m_passTimer;
    m_passTimer = nullptr;
    m_form.reset();
    // runThroughTheWindow() installs a hook that refers to its own local variables, and those are
    // gone by now.
    MessageBox::setHook({});
}

void TestMainWindow::duringEventPasses(std::function<void(const QString &)> f)
{
    // A zero timer fires whenever events are let through, and the run does so once a part.
    m_passTimer = new QTimer;
    m_passTimer->setInterval(0);
    // The slot holds its own copy of f, but f's captures by reference must still be alive whenever
    // events are processed. The timer is also the connection's context, so deleting it ends the
    // calls.
    connect(m_passTimer, &QTimer::timeout, m_passTimer, [this, f] {
        f(m_form->StatusBar1->panelText(StatusBar::Percent));
    });
    m_passTimer->start();
}

// Readies the form for a run that passes validation. Nothing is written to source.txt: the lines
// to split come from the view, and File_name only supplies a name. The folder is the test's
// temporary one.
void TestMainWindow::prepareRun(const QByteArray &text, int parts)
{
    m_form->File_name = m_out->filePath("source.txt");
    m_form->Text->replaceText(text);
    m_form->open_folder->setText(m_out->path());
    // The limit is the view's line count, so the text has to be in place before this.
    m_form->JvSpinEdit1->setMaximum(m_form->Text->lineCount());
    m_form->JvSpinEdit1->setValue(parts);
}

// One row per control, found by object name. Geometry is relative to the parent widget, which is
// why RadioButton1 can be at (8, 16) while BitBtn2 covers that spot in the window. Controls for
// which design() reads no caption have an empty one here.
void TestMainWindow::design_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    QTest::newRow("BitBtn2") << "BitBtn2" << QRect(8, 8, 89, 30) << "Open Text";
    QTest::newRow("BitBtn3") << "BitBtn3" << QRect(104, 8, 89, 30) << "Close Text";
    QTest::newRow("open_folder") << "open_folder" << QRect(8, 44, 577, 21) << "Select Output Folder";
    QTest::newRow("BitBtn4") << "BitBtn4" << QRect(591, 42, 75, 25) << "Open";
    QTest::newRow("Text") << "Text" << QRect(8, 73, 658, 248) << "";
    QTest::newRow("GroupBox2") << "GroupBox2" << QRect(8, 327, 658, 66) << "Splitting Options";
    QTest::newRow("Label5") << "Label5" << QRect(16, 28, 92, 13) << "Number of Chunks:";
    QTest::newRow("JvSpinEdit1") << "JvSpinEdit1" << QRect(113, 24, 88, 21) << "2";
    QTest::newRow("Naming") << "Naming" << QRect(223, 10, 426, 46) << "Naming";
    QTest::newRow("RadioButton1") << "RadioButton1" << QRect(8, 16, 177, 16)
                                  << "Original File Name + Part + Index";
    QTest::newRow("RadioButton2") << "RadioButton2" << QRect(216, 16, 113, 16) << "Part + Index";
    QTest::newRow("RadioButton3") << "RadioButton3" << QRect(343, 16, 66, 16) << "Index";
    QTest::newRow("progress1") << "progress1" << QRect(8, 399, 658, 17) << "";
    QTest::newRow("Button1") << "Button1" << QRect(8, 417, 30, 30) << "?";
    QTest::newRow("BitBtn1") << "BitBtn1" << QRect(434, 417, 113, 30) << "START";
    QTest::newRow("BitBtn5") << "BitBtn5" << QRect(553, 417, 113, 30) << "STOP";
    QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 449, 674, 22) << "";
}

void TestMainWindow::design()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    // The search is recursive and so reaches controls inside the group boxes. An unknown name
    // gives null, and the next check ends the row before it is used.
    auto *control = m_form->findChild<QWidget *>(name);
    QVERIFY(control);
    // Captions may widen a label or a radio button, never move or shrink it.
    if (qobject_cast<QLabel *>(control) || qobject_cast<QRadioButton *>(control)) {
        QCOMPARE(control->pos(), geometry.topLeft());
        QCOMPARE(control->height(), geometry.height());
        QVERIFY(control->width() >= geometry.width());
        // The caption must also fit in the font in use. Label5, for example, has to be exactly 13
        // high but may be wider than 92.
        QVERIFY(control->width() >= control->sizeHint().width());
    } else {
        QCOMPARE(control->geometry(), geometry);
    }
    // Stays null for the text view, the progress bar and the status bar; a null QString compares
    // equal to the empty caption in their rows.
    QString shown;
    // Radio buttons are caught here as well, since QRadioButton derives from QAbstractButton.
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
    QCOMPARE(m_form->windowTitle(), QString("Lintrel 0.5"));
    QCOMPARE(m_form->size(), QSize(674, 471));
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
    QVERIFY(m_form->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(m_form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(m_form->RadioButton2->isChecked());
    QVERIFY(!m_form->BitBtn5->isEnabled());
    QVERIFY(m_form->BitBtn1->isEnabled());
    QCOMPARE(m_form->progress1->value(), 0);
    QCOMPARE(m_form->StatusBar1->panelText(StatusBar::Percent), QString("%0"));
    QCOMPARE(m_form->JvSpinEdit1->value(), 2.0);
    // timerPanels() depends on this timer running, as it waits for ticks to update the status bar.
    QCOMPARE(m_form->Timer1->interval(), 250);
    QVERIFY(m_form->Timer1->isActive());
    QVERIFY(!m_form->stop);
}

void TestMainWindow::tabOrder()
{
    m_form->show();
    // Only a widget in the active window gets keyboard focus, so without this wait the Tab presses
    // could go nowhere.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->BitBtn2->setFocus();
    QTRY_VERIFY(m_form->BitBtn2->hasFocus());
    QStringList order;
    // The limit ends the loop if Tab never reaches the text view; the comparison below then fails
    // and prints the names collected. Eight presses are expected.
    while (order.size() < 12 && !m_form->Text->hasFocus()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        // The part count box and the text view take focus in an inner widget.
        while (focus && focus->objectName().isEmpty())
            focus = focus->parentWidget();
        order << (focus ? focus->objectName() : QString("<none>"));
    }
    // STOP is disabled at start; the naming buttons are one stop, the arrow keys move among them.
    QCOMPARE(order, (QStringList{"open_folder", "BitBtn1", "JvSpinEdit1", "RadioButton1", "BitBtn3",
                                 "BitBtn4", "Button1", "Text"}));
}

// The rows fit a comparison of the last character's code with that of the full stop, 46. 't' (116)
// and '5' (53) are above it and get a full stop added; the quote (34) and the full stop itself do
// not. An empty message has no last character and stays empty.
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

// The first row lacks file, text and folder at once, and its message shows that the file is
// checked first. The folder field's start text counts as no folder. Messages are compared
// character by character, so changing one in the program means changing it here.
void TestMainWindow::startValidation_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");

    QTest::newRow("nothing at all") << false << QByteArray() << "Select Output Folder"
                                    << "File is not selected.";
    QTest::newRow("no text") << true << QByteArray() << "." << "No text to splitt.";
    QTest::newRow("placeholder") << true << QByteArray("a") << "Select Output Folder"
                                 << "Output folder is not selected.";
    QTest::newRow("empty folder") << true << QByteArray("a") << "" << "Output folder is not selected.";
    QTest::newRow("missing folder") << true << QByteArray("a") << "/no/such/folder"
                                    << "Selected folder does not exists.";
}

void TestMainWindow::startValidation()
{
    QFETCH(bool, loaded);
    QFETCH(QByteArray, text);
    QFETCH(QString, folder);
    QFETCH(QString, message);

    if (loaded)
        m_form->File_name = m_out->filePath("source.txt");
    m_form->Text->replaceText(text);
    m_form->open_folder->setText(folder);
    m_form->BitBtn1->click();

    // Exactly one box: validation ends at the first problem, and the buttons checked below are
    // still as they were before the click.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).kind, MessageBox::Kind::Error);
    QCOMPARE(m_boxes.at(0).caption, QString("Error"));
    QCOMPARE(m_boxes.at(0).text, message);
    QVERIFY(m_form->BitBtn1->isEnabled());
    QVERIFY(!m_form->BitBtn5->isEnabled());
}

void TestMainWindow::runThroughTheWindow()
{
    // 10 lines in 3 parts give 10 / 3 = 3 lines each, and the last part takes the remaining one as
    // well, hence 3, 3 and 4. The percentages are rounded down: 100 / 3 is 33 and 200 / 3 is 66.
    prepareRun(numberedLines(10), 3);
    QStringList percents;
    QList<bool> running;
    duringEventPasses([&](const QString &percent) {
        // The timer can fire several times in one pass, so only changes are noted.
        if (percents.isEmpty() || percents.last() != percent)
            percents << percent;
        // Collected here and checked after the run, because a failing QVERIFY inside the lambda
        // would return from the lambda alone. BitBtn4 is the one button besides STOP that is
        // expected to stay enabled.
        running << (m_form->BitBtn5->isEnabled() && !m_form->BitBtn1->isEnabled()
                    && !m_form->GroupBox2->isEnabled() && !m_form->BitBtn2->isEnabled()
                    && !m_form->BitBtn3->isEnabled() && !m_form->open_folder->isEnabled()
                    && !m_form->Button1->isEnabled() && !m_form->Text->isEnabled()
                    && m_form->BitBtn4->isEnabled());
    });
    // The passes see the panel one part behind, so the last one shows %66. %100 can be read only
    // while the final box is up, before the window returns to %0. This hook replaces the one from
    // init() and must fill m_boxes itself.
    MessageBox::setHook([&](MessageBox::Kind kind, const QString &caption, const QString &text) {
        percents << m_form->StatusBar1->panelText(StatusBar::Percent);
        m_boxes << Box{kind, caption, text};
    });
    m_form->BitBtn1->click();

    QCOMPARE(percents, (QStringList{"%0", "%33", "%66", "%100"}));
    // Without the first condition the check would also succeed if no pass had taken place.
    QVERIFY(!running.isEmpty() && !running.contains(false));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).kind, MessageBox::Kind::Done);
    QCOMPARE(m_boxes.at(0).caption, QString("Lintrel -Done-"));
    QCOMPARE(m_boxes.at(0).text, QString("File is splitted successfully!"));
    QCOMPARE(readFile(part(1)), QByteArray("line 0\r\nline 1\r\nline 2\r\n"));
    QCOMPARE(readFile(part(2)), QByteArray("line 3\r\nline 4\r\nline 5\r\n"));
    QCOMPARE(readFile(part(3)), QByteArray("line 6\r\nline 7\r\nline 8\r\nline 9\r\n"));
    QCOMPARE(m_form->StatusBar1->panelText(StatusBar::Percent), QString("%0"));
    QCOMPARE(m_form->StatusBar1->panelText(StatusBar::Activity), QString());
    QCOMPARE(m_form->progress1->value(), 0);
    QVERIFY(m_form->BitBtn1->isEnabled() && m_form->Text->isEnabled());
    QVERIFY(!m_form->BitBtn5->isEnabled());
}

// With 5 parts of 2 lines, the panel reads %20 once part 1 is done, and that is what the pass for
// part 2 sees. A stop in that pass still lets part 2 be written, and part 3 is never begun.
void TestMainWindow::stopDuringARun()
{
    prepareRun(numberedLines(10), 5);
    duringEventPasses([&](const QString &percent) {
        if (percent == "%20")
            m_form->BitBtn5->click();
    });
    m_form->BitBtn1->click();

    QCOMPARE(readFile(part(2)), QByteArray("line 2\r\nline 3\r\n"));
    QVERIFY(!QFile::exists(part(3)));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).kind, MessageBox::Kind::Information);
    QCOMPARE(m_boxes.at(0).caption, QString("Lintrel"));
    QCOMPARE(m_boxes.at(0).text, QString("Stopped by user!"));
    QVERIFY(!m_form->stop);
    QCOMPARE(m_form->progress1->value(), 0);
    QCOMPARE(m_form->StatusBar1->panelText(StatusBar::Percent), QString("%0"));
    QVERIFY(m_form->BitBtn1->isEnabled());
}

void TestMainWindow::failedPartReturnsToIdle()
{
    prepareRun(numberedLines(4), 2);
    // A directory that already has the part's name makes creating the file fail whatever the
    // user's rights are.
    QVERIFY(QDir(m_out->path()).mkdir("Part2.txt"));
    m_form->BitBtn1->click();

    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).kind, MessageBox::Kind::ErrorReport);
    QCOMPARE(m_boxes.at(0).caption, QString("Lintrel"));
    // The text after this prefix is left open; it only has to end in a full stop.
    QVERIFY2(m_boxes.at(0).text.startsWith("Cannot create file \"" + part(2) + "\". "),
             qPrintable(m_boxes.at(0).text));
    QVERIFY(m_boxes.at(0).text.endsWith('.'));
    // The part written before the failure stays on disk.
    QCOMPARE(readFile(part(1)), QByteArray("line 0\r\nline 1\r\n"));
    QVERIFY(m_form->Text_chunk.isEmpty());
    QVERIFY(m_form->BitBtn1->isEnabled());
    QVERIFY(!m_form->BitBtn5->isEnabled());
    QCOMPARE(m_form->StatusBar1->panelText(StatusBar::Percent), QString("%0"));
}

void TestMainWindow::closingDuringARunEndsAfterThePart()
{
    prepareRun(numberedLines(10), 5);
    // A window that was never shown is not visible either, so the isVisible() check below would
    // prove nothing without this.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    duringEventPasses([&](const QString &percent) {
        if (percent == "%20")
            m_form->close();
    });
    m_form->BitBtn1->click();

    QVERIFY(QFile::exists(part(2)));
    QVERIFY(!QFile::exists(part(3)));
    QVERIFY(!m_form->isVisible());
    // Unlike STOP, closing the window ends the run without a message.
    QVERIFY(m_boxes.isEmpty());
}

void TestMainWindow::timerPanels()
{
    const QString source = m_out->filePath("source.txt");
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One byte short of 2 * 1024, so "1 kbytes" shows that the size is rounded down. It also shows
    // that the size is the file's: the view's text is only 7 bytes at that point.
    file.write(QByteArray(2047, 'x'));
    // Closing flushes the buffered bytes, so the file has its full size when a tick looks at it.
    file.close();

    // Typed text and no file: the typed lines, 0 kbytes.
    m_form->Text->replaceText("typed\r\n");
    QTRY_COMPARE(m_form->StatusBar1->panelText(StatusBar::Lines), QString("1 Lines"));
    QCOMPARE(m_form->StatusBar1->panelText(StatusBar::Size), QString("0 kbytes"));

    // No events are processed between these two lines, so no tick can see the new name with the
    // old text.
    m_form->File_name = source;
    m_form->Text->replaceText("a\r\nb\r\nc");
    QTRY_COMPARE(m_form->StatusBar1->panelText(StatusBar::Lines), QString("3 Lines"));
    QCOMPARE(m_form->StatusBar1->panelText(StatusBar::Size), QString("1 kbytes"));

    // An emptied view leaves the panels as they were.
    m_form->Text->clearText();
    // Called directly because waiting could not show that a tick had come and changed nothing.
    m_form->Timer1Timer();
    QCOMPARE(m_form->StatusBar1->panelText(StatusBar::Lines), QString("3 Lines"));
    QCOMPARE(m_form->StatusBar1->panelText(StatusBar::Size), QString("1 kbytes"));
}

// Leaving the box for START brings a typed count back within the limits before the run
// reads it.
void TestMainWindow::typedCountIsClampedWhenStartIsClicked()
{
    prepareRun(numberedLines(7), 2);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->JvSpinEdit1->setFocus();
    QTRY_VERIFY(m_form->JvSpinEdit1->hasFocus());
    m_form->JvSpinEdit1->setValue(50);
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);

    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).kind, MessageBox::Kind::Done);
    QVERIFY(QFile::exists(part(7)));
    QVERIFY(!QFile::exists(part(8)));
    QCOMPARE(readFile(part(7)), QByteArray("line 6\r\n"));
}

// A final break closes its line and does not open an empty one after it, so "a\r\nb\r\n" has 2
// lines, as many as without the last break.
void TestMainWindow::viewLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QByteArray>("lastLine");

    QTest::newRow("empty") << QByteArray() << 0 << QByteArray();
    QTest::newRow("one break") << QByteArray("\r\n") << 1 << QByteArray("\r\n");
    QTest::newRow("no final break") << QByteArray("a\r\nb") << 2 << QByteArray("b");
    QTest::newRow("final break") << QByteArray("a\r\nb\r\n") << 2 << QByteArray("b\r\n");
    // The explicit length is needed because the constructor would otherwise stop at the NUL.
    QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << 1 << QByteArray("a\0b", 3);
}

void TestMainWindow::viewLines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, lines);
    QFETCH(QByteArray, lastLine);

    m_form->Text->replaceText(text);
    QCOMPARE(m_form->Text->lineCount(), lines);
    QCOMPARE(m_form->Text->allText().toByteArray(), text);
    // lineRange() takes the first and last line, counted from 0 and both included, and keeps the
    // line's break. An empty text has no last line to ask for.
    if (lines > 0)
        QCOMPARE(m_form->Text->lineRange(lines - 1, lines - 1).toByteArray(), lastLine);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

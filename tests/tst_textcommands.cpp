/*
 * Drives a real TForm1 through its widgets and checks what loading, dropping, closing and
 * splitting a text leave in the view, the status bar, the folder field and on disk. Before every
 * test function and data row a new temporary directory and form are made, and a hook gathers the
 * message boxes into a list the tests compare. Files mostly come in through simulated drops, which
 * follow the same path as a user's drop. Where a click opens a modal window, a zero timer is
 * queued first, because the click does not return until that window has closed.
 */
#include "testfiles.h"
#include "testdrops.h"
#include "ui/about.h"
#include "ui/folderfield.h"
#include "ui/main.h"
#include "ui/messagebox.h"
#include "ui/partcountbox.h"
#include "ui/statusbar.h"
#include "ui/textview.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace std::chrono_literals;

namespace {

// Stands in for the desktop's file manager.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // In order of arrival; still empty if the handler was not called.
    QList<QUrl> opened;

public slots:
    // Has to be a slot: QDesktopServices finds it through the meta-object by the name given to
    // setUrlHandler().
    void open(const QUrl &url) { opened << url; }
};

} // namespace

// Qt Test runs the private slots as tests, apart from the reserved names and the _data ones, so
// helpers such as file() belong outside that section.
class TestTextCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openTextThroughTheDialog();
    void openTextOfAMissingFile();
    void loadShowsItsStepsWhileRedrawIsSuspended();
    void loadSetsUpperLimitNameAndFolders();
    void failedLoadOfAFolder();
    void dropsLoadTheFirstFile();
    void dropOnTheTextViewLoadsTheFile();
    void dropDuringARunIsRefused();
    void closeText();
    void openFolder();
    void aboutWindow();
    void endToEnd_data();
    void endToEnd();

private:
    // Only joins the path; the file need not exist. Usable once init() has made the directory.
    QString file(const QString &name) const { return m_dir->filePath(name); }

    // Not reset in cleanup(): the next init() makes the new directory first, and the assignment
    // then removes the old one.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TForm1> m_form;
    // One "caption: text" entry for each box, oldest first. The kind of box is not kept, so tests
    // can tell boxes apart by their wording only.
    QStringList m_boxes;
};

void TestTextCommands::initTestCase()
{
    // The captions and the version label expected below begin with this name.
    QCoreApplication::setApplicationName("Lintrel");
}

void TestTextCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkpath("docs"));
    QVERIFY(QDir(m_dir->path()).mkpath("out"));
    m_boxes.clear();
    // The hook captures this fixture, so cleanup() has to take it out again.
    MessageBox::setHook([this](MessageBox::Kind, const QString &caption, const QString &text) {
        m_boxes << caption + ": " + text;
    });
    m_form = std::make_unique<TForm1>();
    m_form->pauseLimit = 0ms;
}

void TestTextCommands::cleanup()
{
    // The form goes while the hook is still in place, so a box shown during its destruction would
    // still be recorded.
    m_form.reset();
    MessageBox::setHook({});
}

void TestTextCommands::openTextThroughTheDialog()
{
    QVERIFY(writeFile(file("docs/novel.txt"), "one\ntwo\n"));
    // Read again after the click, so the dialog object has to outlive its own closing. It also
    // carries the result out of the lambda: a failed QVERIFY in there returns from the lambda
    // alone, and the check after the click is what ends the test.
    QFileDialog *seen = nullptr;
    QTimer::singleShot(0, this, [&] {
        seen = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(seen);
        seen->selectFile(file("docs/novel.txt"));
        // Called by name because QFileDialog::accept() is protected.
        QMetaObject::invokeMethod(seen, "accept");
    });
    m_form->BitBtn2->click();

    QVERIFY(seen);
    QCOMPARE(seen->windowTitle(), QString("Open Text Files"));
    QCOMPARE(seen->nameFilters(), (QStringList{"Text Files (*.txt)", "All Files (*)"}));
    QCOMPARE(seen->selectedNameFilter(), QString("Text Files (*.txt)"));
    QCOMPARE(seen->defaultSuffix(), QString("txt"));
    QCOMPARE(m_form->File_name, file("docs/novel.txt"));
    // The file has bare LF breaks; the view holds CR LF.
    QCOMPARE(m_form->Text->allText().toByteArray(), QByteArray("one\r\ntwo\r\n"));
    QVERIFY(m_boxes.isEmpty());

    // Cancelling changes nothing.
    QTimer::singleShot(0, this, [] { QApplication::activeModalWidget()->close(); });
    m_form->BitBtn2->click();
    QCOMPARE(m_form->File_name, file("docs/novel.txt"));
    QCOMPARE(m_form->Text->lineCount(), 2);
}

// A typed name of a file that does not exist: the name is taken, nothing else changes.
void TestTextCommands::openTextOfAMissingFile()
{
    m_form->Text->replaceText("kept\r\n");
    // With a mode that demands an existing file, the dialog would refuse the typed name and stay
    // open.
    m_form->OpenDialog1->setFileMode(QFileDialog::AnyFile);
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->selectFile(file("docs/typed.txt"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    m_form->BitBtn2->click();
    QCOMPARE(m_form->File_name, file("docs/typed.txt"));
    QCOMPARE(m_form->Text->allText().toByteArray(), QByteArray("kept\r\n"));
    // File_name has changed by now, but the panel is filled by a load, and none took place.
    QCOMPARE(m_form->StatusBar1->panelText(StatusBar::FileName), QString());
    QVERIFY(m_boxes.isEmpty());
}

void TestTextCommands::loadShowsItsStepsWhileRedrawIsSuspended()
{
    QVERIFY(writeFile(file("docs/novel.txt"), "new\n"));
    m_form->Text->replaceText("old text\r\n");
    QStringList steps;
    // textChanged is the window into the middle of a load. It is connected after the old text went
    // in, so the list holds the load's own two changes: the clearing and the filling. A progress
    // bar maximum of 0 is Qt's busy display, reported as marquee=1.
    connect(m_form->Text, &QsciScintilla::textChanged, this, [&] {
        steps << QString("%1 marquee=%2 redraw=%3")
                     .arg(m_form->StatusBar1->panelText(StatusBar::Activity))
                     .arg(m_form->progress1->maximum() == 0)
                     .arg(m_form->Text->updatesEnabled());
    });
    dropOn(m_form->BitBtn1, {file("docs/novel.txt")});

    QCOMPARE(steps, (QStringList{"Cleaning text... marquee=1 redraw=0",
                                 "Loading the file... marquee=1 redraw=0"}));
    QCOMPARE(m_form->StatusBar1->panelText(StatusBar::Activity), QString());
    QVERIFY(m_form->progress1->maximum() > 0);
    QVERIFY(m_form->Text->updatesEnabled());
}

void TestTextCommands::loadSetsUpperLimitNameAndFolders()
{
    QVERIFY(writeFile(file("docs/novel.txt"), numberedLines(250)));
    QVERIFY(writeFile(file("docs/short.txt"), numberedLines(12)));

    dropOn(m_form.get(), {file("docs/novel.txt")});
    QCOMPARE(m_form->JvSpinEdit1->maximum(), 250);
    QCOMPARE(m_form->StatusBar1->panelText(StatusBar::FileName), QString("novel.txt"));
    QCOMPARE(QDir::currentPath(), file("docs"));
    QCOMPARE(m_form->open_folder->startFolder(), file("docs"));

    // 40 is valid for 250 lines but not for 12, so the second load has to pull the value down to
    // its new maximum.
    m_form->JvSpinEdit1->setValue(40);
    dropOn(m_form.get(), {file("docs/short.txt")});
    QCOMPARE(m_form->JvSpinEdit1->maximum(), 12);
    QCOMPARE(m_form->JvSpinEdit1->value(), 12.0);

    // A relative folder is taken against the loaded file's folder.
    m_form->open_folder->setText("../out");
    m_form->JvSpinEdit1->setValue(2);
    m_form->BitBtn1->click();
    // The whole list is compared, so this also shows that neither load raised a box.
    QCOMPARE(m_boxes, QStringList{"Lintrel -Done-: File is splitted successfully!"});
    QVERIFY(QFile::exists(file("out/Part2.txt")));
}

void TestTextCommands::failedLoadOfAFolder()
{
    // A folder with a text file's name exists but cannot be opened as a file, which leads into the
    // failure branch of the load.
    QVERIFY(QDir(m_dir->path()).mkpath("docs/folder.txt"));
    m_form->Text->replaceText("before\r\n");
    dropOn(m_form.get(), {file("docs/folder.txt")});

    QCOMPARE(m_boxes.size(), 1);
    // Only the fixed start and the final full stop are checked; the reason between them is left
    // open.
    QVERIFY2(m_boxes.at(0).startsWith("Lintrel: Cannot open file \"" + file("docs/folder.txt") + "\". "),
             qPrintable(m_boxes.at(0)));
    QVERIFY(m_boxes.at(0).endsWith('.'));
    // The old text is gone although the load failed, and the limit and value follow it down to 0.
    // The name, panel and current folder still move to the failed path.
    QCOMPARE(m_form->Text->lineCount(), 0);
    QCOMPARE(m_form->JvSpinEdit1->maximum(), 0);
    QCOMPARE(m_form->JvSpinEdit1->value(), 0.0);
    QCOMPARE(m_form->StatusBar1->panelText(StatusBar::FileName), QString("folder.txt"));
    QCOMPARE(m_form->StatusBar1->panelText(StatusBar::Activity), QString());
    QCOMPARE(QDir::currentPath(), file("docs"));
    QCOMPARE(m_form->File_name, file("docs/folder.txt"));
    QVERIFY(m_form->progress1->maximum() > 0);
    QVERIFY(m_form->BitBtn1->isEnabled());
}

void TestTextCommands::dropsLoadTheFirstFile()
{
    QVERIFY(writeFile(file("docs/a.txt"), "first\n"));
    QVERIFY(writeFile(file("docs/b.txt"), "second\n"));
    QVERIFY(writeFile(file("docs/c.txt"), "third\n"));
    // Dropped on a child of the form, not the form itself, with three files of which the first in
    // the list counts.
    dropOn(m_form->GroupBox2, {file("docs/a.txt"), file("docs/b.txt"), file("docs/c.txt")});
    QCOMPARE(m_form->File_name, file("docs/a.txt"));
    QCOMPARE(m_form->Text->allText().toByteArray(), QByteArray("first\r\n"));
}

void TestTextCommands::dropOnTheTextViewLoadsTheFile()
{
    QVERIFY(writeFile(file("docs/a.txt"), "dropped\n"));
    m_form->Text->replaceText("typed");
    // In a scroll area the viewport is the widget that receives drops. "typed" must vanish, which
    // shows that the file replaces the text and is not inserted into it.
    dropOn(m_form->Text->viewport(), {file("docs/a.txt")});
    QCOMPARE(m_form->File_name, file("docs/a.txt"));
    QCOMPARE(m_form->Text->allText().toByteArray(), QByteArray("dropped\r\n"));
}

void TestTextCommands::dropDuringARunIsRefused()
{
    QVERIFY(writeFile(file("docs/other.txt"), "other\n"));
    // The state of a loaded file is set up by hand. The maximum goes in before the value, since a
    // spin box cuts a value down to its current maximum.
    m_form->File_name = file("docs/novel.txt");
    m_form->Text->replaceText(numberedLines(6));
    m_form->open_folder->setText(file("out"));
    m_form->JvSpinEdit1->setMaximum(6);
    m_form->JvSpinEdit1->setValue(3);
    // A zero interval fires whenever the run lets events through, so drops keep arriving until the
    // timer is stopped.
    QTimer during;
    during.setInterval(0);
    connect(&during, &QTimer::timeout, this, [&] { dropOn(m_form->Text->viewport(), {file("docs/other.txt")}); });
    during.start();
    m_form->BitBtn1->click();
    during.stop();

    QCOMPARE(m_form->File_name, file("docs/novel.txt"));
    QCOMPARE(readFile(file("out/Part3.txt")), QByteArray("line 4\r\nline 5\r\n"));

    // Once the run is over, drops load again.
    dropOn(m_form->Text->viewport(), {file("docs/other.txt")});
    QCOMPARE(m_form->File_name, file("docs/other.txt"));
}

void TestTextCommands::closeText()
{
    // Typed text with no file loaded: nothing happens.
    m_form->Text->replaceText("typed\r\n");
    m_form->BitBtn3->click();
    QCOMPARE(m_form->Text->lineCount(), 1);

    QVERIFY(writeFile(file("docs/novel.txt"), numberedLines(30)));
    dropOn(m_form.get(), {file("docs/novel.txt")});
    m_form->JvSpinEdit1->setValue(7);
    m_form->Timer1Timer();
    // Both panels are filled by hand so that the checks can tell cleared from untouched: Activity
    // is emptied, Percent stays.
    m_form->StatusBar1->setPanelText(StatusBar::Percent, "%50");
    m_form->StatusBar1->setPanelText(StatusBar::Activity, "busy");
    m_form->BitBtn3->click();

    QVERIFY(m_form->File_name.isEmpty());
    QCOMPARE(m_form->Text->lineCount(), 0);
    for (auto panel : {StatusBar::FileName, StatusBar::Lines, StatusBar::Size, StatusBar::Activity})
        QCOMPARE(m_form->StatusBar1->panelText(panel), QString());
    QCOMPARE(m_form->StatusBar1->panelText(StatusBar::Percent), QString("%50"));
    // Closing leaves the spin box as it was: still 30 and 7 with no text loaded.
    QCOMPARE(m_form->JvSpinEdit1->maximum(), 30);
    QCOMPARE(m_form->JvSpinEdit1->value(), 7.0);

    // A file name but no lines: nothing happens either.
    m_form->File_name = file("docs/novel.txt");
    m_form->BitBtn3->click();
    QCOMPARE(m_form->File_name, file("docs/novel.txt"));
}

void TestTextCommands::openFolder()
{
    UrlRecorder recorder;
    // From here on file URLs go to the recorder instead of the desktop. The registration holds for
    // the whole process.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    for (const QString &text : {QString("Select Output Folder"), QString(), file("nope")}) {
        m_form->open_folder->setText(text);
        m_form->BitBtn4->click();
    }
    QVERIFY(recorder.opened.isEmpty());

    m_form->open_folder->setText(file("out"));
    m_form->BitBtn4->click();
    // Undone before the comparison, which leaves the function if it fails.
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(file("out"))});
    QVERIFY(m_boxes.isEmpty());
}

void TestTextCommands::aboutWindow()
{
    // On the stack despite having a parent: it is destroyed at the end of this function, before
    // cleanup() destroys the form, and so takes itself off the form's children in time.
    TForm2 about(m_form.get());
    m_form->setAboutWindow(&about);
    QCOMPARE(about.windowTitle(), QString("About"));
    QCOMPARE(about.size(), QSize(300, 284));
    QVERIFY(!about.isVisible());
    QCOMPARE(about.Label1->text(), QString("Lintrel 0.5.322"));
    QVERIFY(about.Label3->text().contains("MIT"));
    QVERIFY(about.Label4->text().contains("LICENSE"));
    QVERIFY(about.Label5->text().contains('@'));
    QVERIFY(!about.Image1->pixmap().isNull());
    QCOMPARE(about.Memo1->toPlainText().split('\n'),
             (QStringList{"What's New:", "-Improved interface", "-Improved file loading performance",
                          "-Added Unicode support", "-Added drag and drop support",
                          "-Added About window", "-Added new icons",
                          "-Fixed problems related to stopping splitting process",
                          "-Fixed a couple of memory leaks", "-Some minor fixes/improvements"}));
    QVERIFY(about.Memo1->isReadOnly());
    QVERIFY(about.BitBtn1->isDefault());
    QCOMPARE(about.BitBtn1->text(), QString("Ok"));

    bool wasModal = false;
    // Return reaches the default button, checked above, and that closes the window as accepted.
    QTimer::singleShot(0, this, [&] {
        wasModal = QApplication::activeModalWidget() == &about;
        QTest::keyClick(&about, Qt::Key_Return);
    });
    m_form->Button1->click();
    QVERIFY(wasModal);
    QVERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Accepted));
}

void TestTextCommands::endToEnd_data()
{
    // An object name, which the test looks up with findChild().
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("Original File Name + Part + Index") << "RadioButton1"
        << QStringList{"novelPart1.txt", "novelPart2.txt", "novelPart3.txt"};
    QTest::newRow("Part + Index") << "RadioButton2" << QStringList{"Part1.txt", "Part2.txt", "Part3.txt"};
    QTest::newRow("Index") << "RadioButton3" << QStringList{"1.txt", "2.txt", "3.txt"};
}

void TestTextCommands::endToEnd()
{
    QFETCH(QString, radio);
    QFETCH(QStringList, names);

    // Code page bytes, every kind of break, an empty line and no break at the end.
    QVERIFY(writeFile(file("docs/novel.txt"), "a\xE9\r\nb\x80\nc\rd\n\ne\r\nf\x81\ng"));
    dropOn(m_form.get(), {file("docs/novel.txt")});
    QTest::mouseClick(m_form->open_folder, Qt::LeftButton);
    m_form->open_folder->setText(file("out"));
    // The text has eight lines, the empty one included. 8 / 3 gives two for each part, and the
    // last also takes the remaining two: the empty line, e, f and g.
    m_form->JvSpinEdit1->setValue(3);
    m_form->findChild<QRadioButton *>(radio)->click();
    m_form->BitBtn1->click();

    QCOMPARE(m_boxes, QStringList{"Lintrel -Done-: File is splitted successfully!"});
    QCOMPARE(readFile(file("out/" + names.at(0))), QByteArray("a\xE9\r\nb\x80\r\n"));
    QCOMPARE(readFile(file("out/" + names.at(1))), QByteArray("c\r\nd\r\n"));
    // Whatever break a line had, it is written with CR LF, and "g" gains one it never had. The
    // bytes above 0x7F come through unchanged.
    QCOMPARE(readFile(file("out/" + names.at(2))), QByteArray("\r\ne\r\nf\x81\r\ng\r\n"));
    QCOMPARE(QDir(file("out")).entryList(QDir::Files).size(), 3);
}

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT
// classes are declared in this source file.
QTEST_MAIN(TestTextCommands)
#include "tst_textcommands.moc"

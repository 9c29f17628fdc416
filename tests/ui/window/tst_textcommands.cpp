/*
 * Drives a real MainWindow through WindowDriver and checks the ways a text comes, goes and is
 * split: the Open Text dialog, drops, Close Text, closing the window and whole runs. Each test
 * gets its own temporary folder with docs for sources and out for parts, and that folder also
 * serves as the home and the place for settings. BoxCapture notes the message boxes the window
 * raises, and its goesOn flag decides whether a question about unsaved changes is answered with
 * Discard or Cancel. Tests that need a modal dialog queue their work on a timer before the click
 * that opens it. Expected texts have CRLF breaks, whatever breaks the file had.
 */
#include "testdrops.h"
#include "testfiles.h"
#include "windowdriver.h"
#include "core/text/document.h"
#include "ui/controls/folderfield.h"
#include "ui/controls/partcountbox.h"
#include "ui/editor/documentview.h"
#include "ui/pane/textview.h"
#include "ui/window/aboutdialog.h"
#include "ui/window/mainwindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

// Qt Test runs the private slots in the order they are declared. A slot ending in _data only fills
// the table for the test of the same name, and init() and cleanup() surround every row of such a
// table, so no row sees the files or the window of the row before.
class TestTextCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openTextThroughTheDialog();
    void textFilesAreWhatTheMimeDatabaseCallsText();
    void openDialogStartsWhereItWasLastUsed();
    void typedNamesWithoutADot_data();
    void typedNamesWithoutADot();
    void openDialogLeavesNoCompletionList_data();
    void openDialogLeavesNoCompletionList();
    void openTextOfAMissingFile();
    void loadShowsItsSteps();
    void loadSetsUpperLimitNameAndFolders();
    void dropsLoadTheFirstFile();
    void dropOnTheTextViewLoadsTheFile();
    void dropDuringARunIsRefused();
    void closeText();
    void changesAreAskedForBeforeTheyGo_data();
    void changesAreAskedForBeforeTheyGo();
    void aboutWindow();
    void endToEnd_data();
    void endToEnd();

private:
    QString file(const QString &name) const { return m_dir->filePath(name); }
    // Clicks Open Text and, once the dialog shows, lets `use` work it; waits for the load.
    void useOpenDialog(const std::function<void(QFileDialog *)> &use);

    // Members are destroyed in reverse order, so the driver goes before the window it was built on
    // and the folder goes last. Keep that order when adding members.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<WindowDriver> m_driver;
    std::unique_ptr<BoxCapture> m_boxes;
    QByteArray m_home;
};

// Runs once, before the first init(). Qt uses the executable's name as the application name until
// one is set, so this has to come before a window is built.
void TestTextCommands::initTestCase()
{
    QCoreApplication::setApplicationName("Lintrel");
}

// The order matters: the settings path and HOME must point into the new folder before the window
// is constructed, since a QSettings object takes the path in force when it is created and
// QDir::homePath() reads HOME on Unix. The box capture is there before the window too, so a box
// raised by the constructor would not block the test.
void TestTextCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // What the window keeps goes to the test's folder, which is the home too.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir->filePath("config"));
    m_home = qgetenv("HOME");
    qputenv("HOME", m_dir->path().toLocal8Bit());
    QVERIFY(QDir(m_dir->path()).mkpath("docs"));
    QVERIFY(QDir(m_dir->path()).mkpath("out"));
    m_boxes = std::make_unique<BoxCapture>();
    m_window = std::make_unique<MainWindow>();
    m_driver = std::make_unique<WindowDriver>(*m_window);
}

// Gives HOME back and takes things down against the order of init(): first the driver, then its
// window, then the capture. The folder stays until the next init() puts a new one in its place.
void TestTextCommands::cleanup()
{
    qputenv("HOME", m_home);
    m_driver.reset();
    m_window.reset();
    m_boxes.reset();
}

// The timer is set before the click because a dialog that runs its own event loop keeps click()
// from returning until it is closed; the timer then fires inside that loop. Results must be
// carried out through captured variables and compared after this returns. A QVERIFY that fails
// inside the lambda leaves only the lambda, so the test function itself goes on to its next line.
void TestTextCommands::useOpenDialog(const std::function<void(QFileDialog *)> &use)
{
    QTimer::singleShot(0, this, [&use] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // The cast fails for anything but a QFileDialog, so these tests need Qt's own dialog
        // rather than some other modal window on top.
        QVERIFY(dialog);
        // A failed check must not leave the dialog waiting forever.
        auto guard = qScopeGuard([dialog] {
            // A dialog that was accepted or rejected is hidden by now and is left alone. One that
            // stayed open, as after typing a folder's name, is cancelled here, which is also how
            // such tests end.
            if (dialog->isVisible())
                dialog->reject();
        });
        use(dialog);
    });
    m_driver->button("openTextButton")->click();
    QVERIFY(m_driver->waitUntilIdle());
}

// The dialog's properties are copied out while it is open and compared once it is gone. The file
// has LF breaks and textBytes() gives CRLF, so "one\ntwo\n" is expected as "one\r\ntwo\r\n".
void TestTextCommands::openTextThroughTheDialog()
{
    QVERIFY(writeFile(file("docs/novel.txt"), "one\ntwo\n"));
    QString title;
    QStringList filters;
    QString filter;
    QString suffix;
    useOpenDialog([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        filter = dialog->selectedNameFilter();
        suffix = dialog->defaultSuffix();
        dialog->selectFile(file("docs/novel.txt"));
        // QFileDialog::accept() is protected, so it is called by name through the meta-object. It
        // takes the same path as the Open button, with the checks of the typed name included.
        QMetaObject::invokeMethod(dialog, "accept");
    });

    QCOMPARE(title, QString("Open Text Files"));
    QCOMPARE(filters.size(), 2);
    QVERIFY(filters.at(0).startsWith("Text Files ("));
    QCOMPARE(filters.at(1), QString("All Files (*)"));
    // Shown by its name alone: its patterns are hundreds.
    QCOMPARE(filter, QString("Text Files"));
    QCOMPARE(suffix, QString("txt"));
    QCOMPARE(m_driver->panel(StatusBar::FileName), QString("novel.txt"));
    QCOMPARE(m_driver->textBytes(), QByteArray("one\r\ntwo\r\n"));
    QVERIFY(m_boxes->boxes.isEmpty());

    // Cancelling changes nothing; the filter last chosen is offered again.
    useOpenDialog([&](QFileDialog *dialog) {
        dialog->selectNameFilter("All Files (*)");
        dialog->selectFile(file("docs/novel.txt"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // This third use only reads the filter and cancels. The file name and the two lines checked
    // below must therefore still be those of the second use.
    useOpenDialog([&](QFileDialog *dialog) {
        filter = dialog->selectedNameFilter();
        dialog->reject();
    });
    QCOMPARE(filter, QString("All Files"));
    QCOMPARE(m_driver->panel(StatusBar::FileName), QString("novel.txt"));
    QCOMPARE(m_driver->document()->lineCount(), 2);
}

namespace {

// The names the dialog lists in its folder, once it has read them.
QStringList listedNames(QFileDialog *dialog)
{
    auto *list = dialog->findChild<QListView *>("listView");
    if (!list)
        return {"<no list>"};
    QStringList names;
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(root); ++row)
        names << list->model()->index(row, 0, root).data().toString();
    names.sort();
    return names;
}

} // namespace

// Logs, tables, sources and changelogs are texts as much as *.txt files are.
void TestTextCommands::textFilesAreWhatTheMimeDatabaseCallsText()
{
    // Written in sorted order, capitals first, because asText is compared with it directly; a name
    // added here has to keep that order. The joined list is sorted separately below.
    const QStringList texts = {"ChangeLog", "main.cpp", "notes.txt", "server.log", "table.csv"};
    const QStringList others = {"archive.tar", "picture.png"};
    for (const QString &name : texts + others)
        QVERIFY(writeFile(file("docs/" + name), "x\n"));
    QStringList asText;
    QStringList asAll;
    useOpenDialog([&](QFileDialog *dialog) {
        dialog->setDirectory(file("docs"));
        // Waits for at least five names rather than exactly five: were archive.tar or picture.png
        // let through as well, the wait would still end and the comparison after it would show
        // which name was too many.
        QVERIFY(QTest::qWaitFor([&] { return listedNames(dialog).size() >= texts.size(); }));
        asText = listedNames(dialog);
        dialog->selectNameFilter(dialog->nameFilters().at(1));
        QVERIFY(QTest::qWaitFor([&] { return listedNames(dialog).size() == texts.size() + others.size(); }));
        asAll = listedNames(dialog);
        dialog->reject();
    });

    QCOMPARE(asText, texts);
    QStringList all = texts + others;
    all.sort();
    QCOMPARE(asAll, all);
}

// At the folder of the last text opened through it, after a restart too; at the home the
// first time, and again once that folder is gone.
void TestTextCommands::openDialogStartsWhereItWasLastUsed()
{
    QVERIFY(writeFile(file("docs/novel.txt"), "one\n"));
    QString started;
    // Opens the dialog, notes the folder it starts in, then opens the given path, or cancels when
    // the path is empty. Cancelling lets a step look at the start folder without opening a text
    // that could change it.
    const auto open = [&](const QString &path) {
        useOpenDialog([&](QFileDialog *dialog) {
            started = dialog->directory().absolutePath();
            if (path.isEmpty())
                return dialog->reject();
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        });
    };
    open(file("docs/novel.txt"));
    QCOMPARE(started, QDir::homePath());
    open(QString());
    QCOMPARE(started, file("docs"));

    // Stands for a restart. The driver goes first because it belongs to the old window. The new
    // window is built before the assignment destroys the old one, so the folder must have reached
    // the settings by the time close() returns, not in the destructor.
    m_window->close();
    m_driver.reset();
    m_window = std::make_unique<MainWindow>();
    m_driver = std::make_unique<WindowDriver>(*m_window);
    open(QString());
    QCOMPARE(started, file("docs"));

    // With docs gone the remembered folder can't be shown, so the dialog has to fall back on the
    // home, which init() made the test's folder.
    QVERIFY(QDir(file("docs")).removeRecursively());
    open(QString());
    QCOMPARE(started, QDir::homePath());
}

void TestTextCommands::typedNamesWithoutADot_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("loaded"); // the file's name; empty when the dialog stays
    QTest::addColumn<QString>("shown"); // the dialog's folder then, in docs

    // The rows cover the order of the tries: "ChangeLog" exists as typed and gets no suffix,
    // "novel" does not and becomes novel.txt, and "sub" is a folder, which the dialog enters
    // instead of closing.
    QTest::newRow("a file of that very name") << "ChangeLog" << "ChangeLog" << "";
    QTest::newRow("a name that is a .txt file's") << "novel" << "novel.txt" << "";
    QTest::newRow("a folder's name") << "sub" << "" << "sub";
    QTest::newRow("a folder's name with its slash") << "sub/" << "" << "sub";
}

// Enter in the name field, as a user types: ".txt" is for names that are nothing as typed.
void TestTextCommands::typedNamesWithoutADot()
{
    QFETCH(QString, typed);
    QFETCH(QString, loaded);
    QFETCH(QString, shown);

    QVERIFY(writeFile(file("docs/ChangeLog"), "change\n"));
    QVERIFY(writeFile(file("docs/novel.txt"), "novel\n"));
    QVERIFY(QDir(file("docs")).mkdir("sub"));
    QString folder;
    useOpenDialog([&](QFileDialog *dialog) {
        dialog->setDirectory(file("docs"));
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(name);
        name->setText(typed);
        QMetaObject::invokeMethod(dialog, "accept");
        // Read straight after accept(), while the dialog still exists. For the folder rows it is
        // still open at this point and useOpenDialog() cancels it afterwards, so no file is loaded
        // and the name panel stays empty.
        folder = dialog->directory().absolutePath();
    });

    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(m_driver->panel(StatusBar::FileName), loaded);
    if (!shown.isEmpty())
        QCOMPARE(folder, file("docs/" + shown));
}

void TestTextCommands::openDialogLeavesNoCompletionList_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("picked"); // taken from the list with Down before Enter
    QTest::addColumn<QString>("loaded"); // the name picked when empty

    QTest::newRow("name typed in full") << "novel.txt" << false << "novel.txt";
    // The list shows the folder's files in the order they were read until it sorts them, at a
    // moment of its own: which of the two Down picks is not known.
    QTest::newRow("name picked from the list") << "nov" << true << "";
}

// Enter in the completion list of Qt's own dialog closes the dialog; the list must go with
// it, or it stays over the window and takes the next click.
void TestTextCommands::openDialogLeavesNoCompletionList()
{
    QFETCH(QString, typed);
    QFETCH(bool, picked);
    QFETCH(QString, loaded);

    // Typing "nov" matches novel.txt and novel2.txt but not notes.txt, while "novel.txt" in full
    // matches just the one file.
    for (const char *name : {"novel.txt", "novel2.txt", "notes.txt"})
        QVERIFY(writeFile(file(QString("docs/") + name), name));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // Done twice in the same window, so that a list left behind by the first dialog would show
    // itself in the second round as well.
    for (int use = 0; use < 2; ++use) {
        // The list belongs to the dialog's completer and may be deleted with it. QPointer turns
        // null then, which the check after the dialog accepts as well as a hidden list.
        QPointer<QAbstractItemView> list;
        useOpenDialog([&](QFileDialog *dialog) {
            auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
            QVERIFY(edit);
            // Typed as a person would: into the focused name field of the active dialog.
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            edit->setFocus();
            QTRY_VERIFY(edit->hasFocus());
            QTest::keyClicks(edit, file("docs/" + typed));
            auto *completer = dialog->findChild<QCompleter *>();
            QVERIFY(completer);
            list = completer->popup();
            // The folder is read in the background: ask again until the list shows matches.
            QTRY_VERIFY((completer->complete(), list->isVisible()));
            if (picked)
                QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Return);
        });
        QVERIFY(!list || !list->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        // Looks at every top-level widget, not just the known list, so that anything still visible
        // besides the main window fails the test under its class name.
        for (QWidget *window : QApplication::topLevelWidgets())
            QVERIFY2(window == m_window.get() || !window->isVisible(), window->metaObject()->className());
        const QString shown = m_driver->panel(StatusBar::FileName);
        if (picked)
            QVERIFY2(shown == "novel.txt" || shown == "novel2.txt", qPrintable(shown));
        else
            QCOMPARE(shown, loaded);
        m_driver->setText(QString());
    }
}

// A typed name of a file that does not exist: nothing changes, the status bar included.
void TestTextCommands::openTextOfAMissingFile()
{
    // The file has 3005 bytes, a little under 3 × 1024 = 3072, so "2 kbytes" shows that the panel
    // rounds down.
    QVERIFY(writeFile(file("docs/real.txt"), "kept\n" + QByteArray(3000, 'x')));
    QVERIFY(m_driver->drop(file("docs/real.txt")));
    // Called by name through the meta-object, so that the size is brought up to date at once. The
    // name is looked up at run time: the compiler won't notice if refreshStatus is renamed.
    QMetaObject::invokeMethod(m_window.get(), "refreshStatus");
    QCOMPARE(m_driver->panel(StatusBar::Size), QString("2 kbytes"));
    // Changes too: nothing asks for them, nothing takes them.
    m_driver->document()->replace(0, 0, u"typed ");

    useOpenDialog([&](QFileDialog *dialog) {
        // In this mode the dialog accepts a name that does not exist. Otherwise it would object
        // itself and the window would never get to see the missing file.
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(file("docs/typed.txt"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QVERIFY(m_driver->textBytes().startsWith("typed kept\r\n"));
    QCOMPARE(m_driver->panel(StatusBar::FileName), QString("real.txt"));
    QMetaObject::invokeMethod(m_window.get(), "refreshStatus");
    QCOMPARE(m_driver->panel(StatusBar::Size), QString("2 kbytes"));
    QVERIFY(m_boxes->boxes.isEmpty());
}

// The old text goes at once; the new one shows from its start while it is read, under the
// load's steps, and whole at the end.
void TestTextCommands::loadShowsItsSteps()
{
    const QByteArray text = numberedLines(100000);
    QVERIFY(writeFile(file("docs/novel.txt"), text));
    m_driver->setText(QString::fromUtf8("old text\r\n"));
    // Text put in with setText() counts as changed, so the drop asks before replacing it; the
    // answer has to be Discard or the load never starts.
    m_boxes->goesOn = true;
    // The checks that follow must see the load still going, so nothing may wait for it before
    // them, and the file has to be long enough not to be over at once.
    QVERIFY(dropOn(m_driver->button("startButton"), file("docs/novel.txt")));
    QCOMPARE(m_driver->panel(StatusBar::Activity), QString("Loading the file..."));
    // A maximum of 0, with the minimum at 0 too, is how QProgressBar shows work of unknown length.
    // The check at the end wants a real range again.
    QCOMPARE(m_driver->progressBar()->maximum(), 0);
    QVERIFY(m_driver->document()->text(0, 8).startsWith("line 0"));

    QVERIFY(m_driver->waitUntilIdle());
    // Holds without conversion because numberedLines() already ends its lines with CRLF, the form
    // in which textBytes() gives a text.
    QCOMPARE(m_driver->textBytes(), text);
    QCOMPARE(m_driver->panel(StatusBar::Activity), QString());
    QVERIFY(m_driver->progressBar()->maximum() > 0);
}

void TestTextCommands::loadSetsUpperLimitNameAndFolders()
{
    QVERIFY(writeFile(file("docs/novel.txt"), numberedLines(250)));
    QVERIFY(writeFile(file("docs/short.txt"), numberedLines(12)));

    QVERIFY(m_driver->drop(file("docs/novel.txt")));
    QCOMPARE(m_driver->partCountBox()->maximum(), 250);
    QCOMPARE(m_driver->panel(StatusBar::FileName), QString("novel.txt"));
    // A load changes the working folder of the whole process, which is what later lets a relative
    // output folder be found beside the file.
    QCOMPARE(QDir::currentPath(), file("docs"));
    QCOMPARE(m_driver->folderField()->startFolder(), file("docs"));

    m_driver->partCountBox()->setValue(40);
    QVERIFY(m_driver->drop(file("docs/short.txt")));
    QCOMPARE(m_driver->partCountBox()->maximum(), 12);
    // The upper limit is the number of lines, as a part needs at least one. The 40 set for the
    // text of 250 lines no longer fits one of 12 and is brought down to 12.
    QCOMPARE(m_driver->partCountBox()->value(), 12.0);

    // A relative folder is taken against the loaded file's folder.
    m_driver->folderField()->setText("../out");
    // With docs as the loaded file's folder, "../out" means the out folder made in init(). The
    // captured boxes hold just the final message, so neither of the two drops asked anything.
    m_driver->partCountBox()->setValue(2);
    QVERIFY(m_driver->start());
    QCOMPARE(m_boxes->texts(), QStringList{"Lintrel -Done-: File is splitted successfully!"});
    QVERIFY(QFile::exists(file("out/Part2.txt")));
}

void TestTextCommands::dropsLoadTheFirstFile()
{
    QVERIFY(writeFile(file("docs/a.txt"), "first\n"));
    QVERIFY(writeFile(file("docs/b.txt"), "second\n"));
    QVERIFY(writeFile(file("docs/c.txt"), "third\n"));
    // Dropped on the options box to show that controls inside the window take files too. The name
    // and the text must both come from a.txt, the first in the list.
    QVERIFY(m_driver->drop({file("docs/a.txt"), file("docs/b.txt"), file("docs/c.txt")},
                           m_window->findChild<QWidget *>("optionsBox")));
    QCOMPARE(m_driver->panel(StatusBar::FileName), QString("a.txt"));
    QCOMPARE(m_driver->textBytes(), QByteArray("first\r\n"));
}

void TestTextCommands::dropOnTheTextViewLoadsTheFile()
{
    QVERIFY(writeFile(file("docs/a.txt"), "dropped\n"));
    m_driver->setText(QString::fromUtf8("typed"));
    m_boxes->goesOn = true;
    QVERIFY(m_driver->drop(file("docs/a.txt"), m_driver->documentView()->viewport()));
    QCOMPARE(m_driver->panel(StatusBar::FileName), QString("a.txt"));
    QCOMPARE(m_driver->textBytes(), QByteArray("dropped\r\n"));
}

void TestTextCommands::dropDuringARunIsRefused()
{
    QVERIFY(writeFile(file("docs/novel.txt"), numberedLines(6)));
    QVERIFY(writeFile(file("docs/other.txt"), "other\n"));
    QVERIFY(m_driver->prepareRun(file("docs/novel.txt"), file("out"), 3));
    int refused = 0;
    // The callback is called while the run is going and tries a drop each time. The check that
    // refused is above 0 also proves that the callback ran at all; without it, a run that never
    // called back would pass.
    QVERIFY(m_driver->start([&](int) {
        if (!dropOn(m_driver->documentView()->viewport(), file("docs/other.txt")))
            ++refused;
    }));

    QVERIFY(refused > 0);
    QCOMPARE(m_driver->panel(StatusBar::FileName), QString("novel.txt"));
    QCOMPARE(readFile(file("out/Part3.txt")), QByteArray("line 4\r\nline 5\r\n"));

    // Once the run is over, drops load again.
    QVERIFY(m_driver->drop(file("docs/other.txt"), m_driver->documentView()->viewport()));
    QCOMPARE(m_driver->panel(StatusBar::FileName), QString("other.txt"));
}

void TestTextCommands::closeText()
{
    // Typed text with no file loaded: nothing happens.
    m_driver->setText(QString::fromUtf8("typed\r\n"));
    m_driver->button("closeTextButton")->click();
    // A break at the end of the text does not begin another line: "typed\r\n" counts as one.
    QCOMPARE(m_driver->document()->lineCount(), 1);
    QVERIFY(m_boxes->boxes.isEmpty());

    QVERIFY(writeFile(file("docs/novel.txt"), numberedLines(30)));
    m_boxes->goesOn = true;
    QVERIFY(m_driver->drop(file("docs/novel.txt")));
    m_boxes->boxes.clear();
    m_driver->partCountBox()->setValue(7);
    QMetaObject::invokeMethod(m_window.get(), "refreshStatus");
    // Both panels get a made-up text so that the difference shows: Close Text empties Activity but
    // leaves Percent alone. The part count and its limit of 30 stay as well.
    m_driver->statusBar()->setPanelText(StatusBar::Percent, "%50");
    m_driver->statusBar()->setPanelText(StatusBar::Activity, "busy");
    m_driver->button("closeTextButton")->click();

    QCOMPARE(m_driver->document()->lineCount(), 0);
    for (auto panel : {StatusBar::FileName, StatusBar::Lines, StatusBar::Size, StatusBar::Activity})
        QCOMPARE(m_driver->panel(panel), QString());
    QCOMPARE(m_driver->panel(StatusBar::Percent), QString("%50"));
    QCOMPARE(m_driver->partCountBox()->maximum(), 30);
    QCOMPARE(m_driver->partCountBox()->value(), 7.0);

    // No file any more: START says so even with text typed in again.
    m_driver->setText(QString::fromUtf8("typed\r\n"));
    m_driver->folderField()->setText(file("out"));
    QVERIFY(m_driver->start());
    QCOMPARE(m_boxes->texts(), QStringList{"Error: File is not selected."});

    // A file but no lines: Close Text does nothing either.
    m_boxes->boxes.clear();
    QVERIFY(writeFile(file("docs/empty.txt"), ""));
    // The text typed above counts as changes, so this drop asks, and goesOn is still true from
    // before. The empty file then becomes the loaded one, which is why START now complains of
    // missing text instead of a missing file.
    QVERIFY(m_driver->drop(file("docs/empty.txt")));
    QCOMPARE(m_boxes->texts(), QStringList{"Lintrel: The text has changes that are in no part yet. Discard them?"});
    m_boxes->boxes.clear();
    m_driver->button("closeTextButton")->click();
    QCOMPARE(m_driver->panel(StatusBar::FileName), QString("empty.txt"));
    QVERIFY(m_driver->start());
    QCOMPARE(m_boxes->texts(), QStringList{"Error: No text to splitt."});
}

void TestTextCommands::changesAreAskedForBeforeTheyGo_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("changes");
    QTest::addColumn<bool>("discard");
    // Four ways times six states make 24 rows. Rows that should not ask have discard false, so a
    // question that came up by mistake would be answered with Cancel and the text would stay,
    // which the later checks also catch.
    for (const char *way : {"Close Text", "Open Text", "a drop", "closing the window"}) {
        QTest::addRow("%s, no changes", way) << way << "none" << false;
        QTest::addRow("%s, changes undone", way) << way << "undone" << false;
        QTest::addRow("%s, changes split", way) << way << "split" << false;
        QTest::addRow("%s, changes, Cancel", way) << way << "typed" << false;
        QTest::addRow("%s, changes, Discard", way) << way << "typed" << true;
        QTest::addRow("%s, changes after a split, Cancel", way) << way << "typed after a split" << false;
    }
}

// Each way a text goes asks first when it has changes that are in no part yet, and only then:
// Cancel keeps the text, its changes and their undo; Discard goes on. A text whose changes
// went into a run that ended, or were undone, goes without a word.
void TestTextCommands::changesAreAskedForBeforeTheyGo()
{
    QFETCH(QString, way);
    QFETCH(QString, changes);
    QFETCH(bool, discard);
    QVERIFY(writeFile(file("docs/novel.txt"), "one\ntwo\nthree\n"));
    QVERIFY(writeFile(file("docs/next.txt"), "next\n"));
    QVERIFY(m_driver->drop(file("docs/novel.txt")));
    // True for "typed" and for "typed after a split", the two states in which changes are left
    // that no run has taken.
    const bool asks = changes.startsWith("typed");
    const auto split = [this] {
        m_driver->folderField()->setText(file("out"));
        m_driver->partCountBox()->setValue(2);
        return m_driver->start();
    };
    // "typed after a split" gets no edit here, just the one after the run. So in every row that
    // can be cancelled there is a single edit, and the one undo at the end leads back to the
    // file's text.
    if (changes != "none" && changes != "typed after a split")
        m_driver->document()->replace(0, 0, u"typed ");
    if (changes == "undone")
        m_driver->document()->undo();
    if (changes == "split" || changes == "typed after a split")
        QVERIFY(split());
    if (changes == "typed after a split")
        m_driver->document()->replace(0, 0, u"again ");
    const QByteArray text = m_driver->textBytes();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // A run leaves its closing message in the capture, so it is emptied before the step under
    // test. The answer is also chosen only now.
    m_boxes->boxes.clear();
    m_boxes->goesOn = discard;

    if (way == "Close Text") {
        m_driver->button("closeTextButton")->click();
    } else if (way == "Open Text") {
        useOpenDialog([&](QFileDialog *dialog) {
            dialog->selectFile(file("docs/next.txt"));
            QMetaObject::invokeMethod(dialog, "accept");
        });
    } else if (way == "a drop") {
        QVERIFY(m_driver->drop(file("docs/next.txt")));
    } else {
        m_window->close();
    }

    const QStringList asked{"Lintrel: The text has changes that are in no part yet. Discard them?"};
    QCOMPARE(m_boxes->texts(), asks ? asked : QStringList());
    // The text goes when nothing had to be asked or when the question was answered with Discard;
    // it stays only after Cancel. All the expectations below follow from this.
    const bool gone = !asks || discard;
    if (way == "closing the window") {
        // A refused close event leaves the window shown, so visibility tells whether Cancel was
        // respected.
        QCOMPARE(m_window->isVisible(), !gone);
    } else {
        const QByteArray after = way == "Close Text" ? QByteArray() : QByteArray("next\r\n");
        QCOMPARE(m_driver->textBytes(), gone ? after : text);
        QCOMPARE(m_driver->panel(StatusBar::FileName), gone && way == "Close Text" ? QString()
                                                      : gone                     ? QString("next.txt")
                                                                                 : QString("novel.txt"));
    }
    if (!gone) {
        // Kept whole, with its undo.
        QVERIFY(m_driver->document()->isUndoAvailable());
        m_driver->document()->undo();
        QCOMPARE(m_driver->textBytes(), QByteArray("one\r\ntwo\r\nthree\r\n"));
    }
}

void TestTextCommands::aboutWindow()
{
    // The About window already exists as a hidden child of the main window before its button is
    // clicked, so it can be looked at without being opened.
    auto *about = m_window->findChild<AboutDialog *>();
    QVERIFY(about);
    const auto text = [about](const char *name) { return about->findChild<QLabel *>(name)->text(); };
    QCOMPARE(about->windowTitle(), QString("About"));
    QCOMPARE(about->size(), QSize(300, 284));
    QVERIFY(!about->isVisible());
    // The version is spelled out here, as are the release notes further down; both have to be
    // changed together with the window's own texts.
    QCOMPARE(text("nameLabel"), QString("Lintrel 0.5.322"));
    QVERIFY(text("licenceLabel").contains("MIT"));
    QVERIFY(text("licenceFileLabel").contains("LICENSE"));
    QVERIFY(text("bugReportLabel").contains('@'));
    QVERIFY(!about->findChild<QLabel *>("picture")->pixmap().isNull());
    auto *notes = about->findChild<QPlainTextEdit *>("releaseNotes");
    QCOMPARE(notes->toPlainText().split('\n'),
             (QStringList{"What's New:", "-Improved interface", "-Improved file loading performance",
                          "-Added Unicode support", "-Added drag and drop support",
                          "-Added About window", "-Added new icons",
                          "-Fixed problems related to stopping splitting process",
                          "-Fixed a couple of memory leaks", "-Some minor fixes/improvements"}));
    QVERIFY(notes->isReadOnly());
    auto *ok = about->findChild<QPushButton *>("okButton");
    QVERIFY(ok->isDefault());
    QCOMPARE(ok->text(), QString("Ok"));

    bool wasModal = false;
    // Set before the click, as in useOpenDialog(), so that it runs while the dialog holds the
    // event loop. Enter reaches the default button, Ok, and closes the dialog as accepted;
    // wasModal stays false if the dialog never became modal.
    QTimer::singleShot(0, this, [&] {
        wasModal = QApplication::activeModalWidget() == about;
        QTest::keyClick(about, Qt::Key_Return);
    });
    m_driver->button("aboutButton")->click();
    QVERIFY(wasModal);
    QVERIFY(!about->isVisible());
    QCOMPARE(about->result(), int(QDialog::Accepted));
}

void TestTextCommands::endToEnd_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QStringList>("names");

    // The first column is the object name of the radio button to click, the second the files
    // expected for novel.txt in three parts, with the index counted from 1.
    QTest::newRow("Original File Name + Part + Index") << "namePartIndexButton"
        << QStringList{"novelPart1.txt", "novelPart2.txt", "novelPart3.txt"};
    QTest::newRow("Part + Index") << "partIndexButton" << QStringList{"Part1.txt", "Part2.txt", "Part3.txt"};
    QTest::newRow("Index") << "indexButton" << QStringList{"1.txt", "2.txt", "3.txt"};
}

void TestTextCommands::endToEnd()
{
    QFETCH(QString, radio);
    QFETCH(QStringList, names);

    // Code page bytes, every kind of break, an empty line and no break at the end.
    QVERIFY(writeFile(file("docs/novel.txt"), "a\xE9\r\nb\x80\nc\rd\n\ne\r\nf\x81\ng"));
    QVERIFY(m_driver->drop(file("docs/novel.txt")));
    QTest::mouseClick(m_driver->folderField(), Qt::LeftButton);
    m_driver->folderField()->setText(file("out"));
    m_driver->partCountBox()->setValue(3);
    m_window->findChild<QRadioButton *>(radio)->click();
    QVERIFY(m_driver->start());

    QCOMPARE(m_boxes->texts(), QStringList{"Lintrel -Done-: File is splitted successfully!"});
    // The bytes above 0x7F come back exactly as they were read, while every LF, CR or CRLF becomes
    // CRLF, and the last line gets a break it did not have.
    QCOMPARE(readFile(file("out/" + names.at(0))), QByteArray("a\xE9\r\nb\x80\r\n"));
    QCOMPARE(readFile(file("out/" + names.at(1))), QByteArray("c\r\nd\r\n"));
    QCOMPARE(readFile(file("out/" + names.at(2))), QByteArray("\r\ne\r\nf\x81\r\ng\r\n"));
    // Counts the files too, so an extra part or a leftover file in the folder fails the test.
    QCOMPARE(QDir(file("out")).entryList(QDir::Files).size(), 3);
}

// QTEST_MAIN makes the QApplication the widgets need and runs the slots. The class with Q_OBJECT
// is defined in this source file, so its moc output must be included after it.
QTEST_MAIN(TestTextCommands)
#include "tst_textcommands.moc"

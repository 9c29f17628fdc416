#include "testdrops.h"
#include "testfiles.h"
#include "windowdriver.h"
#include "core/text/document.h"
#include "ui/controls/folderfield.h"
#include "ui/pane/textview.h"
#include "ui/window/folderopener.h"
#include "ui/window/mainwindow.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

namespace {

// Types into the field as a user does, once the window is up and the field has the focus, and
// waits until the completion list offers what the typed folder holds. The folders are read in
// the background, a level at a time as the list asks for them: a user who types a long path
// faster than that gets no list, so each folder is typed once its parent's list is in.
bool typeForCompletion(FolderField *field, const QString &typed)
{
    if (!QTest::qWaitForWindowActive(field->window()))
        return false;
    QTest::mouseClick(field, Qt::LeftButton);
    QCompleter *completer = field->completer();
    const auto offered = [completer] { return completer->complete(), completer->popup()->isVisible(); };
    for (const QString &folder : typed.split(u'/')) {
        if (!folder.isEmpty())
            QTest::keyClicks(field, folder);
        if (field->text() == typed)
            break;
        QTest::keyClick(field, Qt::Key_Slash);
        if (!QTest::qWaitFor(offered))
            return false;
    }
    return QTest::qWaitFor(offered);
}

} // namespace

class TestFolderField : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void clickEmptiesOnlyThePlaceholder_data();
    void clickEmptiesOnlyThePlaceholder();
    void browseStart_data();
    void browseStart();
    void homeIsTakenAsAShellTakesIt_data();
    void homeIsTakenAsAShellTakesIt();
    void completesUnderHome();
    void browsePicksOrCancels();
    void altDownBrowses();
    void drops_data();
    void drops();
    void completesFolders();
    void completionListClosesOnceItsOnlyFolderIsTyped_data();
    void completionListClosesOnceItsOnlyFolderIsTyped();
    void clickOutsideTheCompletionListReachesItsTarget();
    void openFolder_data();
    void openFolder();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_home;
};

void TestFolderField::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkpath("docs/sub"));
    QFile file(m_dir->filePath("docs/novel.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // The test's folder is the home, for "~" to name what the test made.
    m_home = qgetenv("HOME");
    qputenv("HOME", m_dir->path().toLocal8Bit());
}

void TestFolderField::cleanup()
{
    qputenv("HOME", m_home);
}

void TestFolderField::clickEmptiesOnlyThePlaceholder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");

    QTest::newRow("placeholder") << "Select Output Folder" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("edited") << "/tmp/out" << "/tmp/out";
    QTest::newRow("placeholder with more") << "Select Output Folder2" << "Select Output Folder2";
}

void TestFolderField::clickEmptiesOnlyThePlaceholder()
{
    QFETCH(QString, text);
    QFETCH(QString, after);

    MainWindow window;
    FolderField *field = WindowDriver(window).folderField();
    field->setText(text);
    // The placeholder names no folder, before the click as after it.
    QCOMPARE(field->folder(), after);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(20, 10));
    QCOMPARE(field->text(), after);
    QCOMPARE(field->folder(), after);

    // A click on the browse button is no click in the text area.
    QString started;
    field->setText(text);
    field->pickFolder = [&](QWidget *, const QString &start) {
        started = start;
        return QString();
    };
    QTest::mouseClick(field->findChild<QToolButton *>("browse"), Qt::LeftButton);
    QCOMPARE(field->text(), text);
    QVERIFY(!started.isEmpty());
}

void TestFolderField::browseStart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("startFolder");
    QTest::addColumn<QString>("lastFolder");
    QTest::addColumn<QString>("expected"); // in the test's folder; "~" for the home

    QTest::newRow("placeholder takes the text's folder") << "Select Output Folder" << "docs" << "" << "docs";
    QTest::newRow("empty text takes the text's folder") << "" << "docs" << "" << "docs";
    QTest::newRow("nothing at all") << "" << "" << "" << "~";
    QTest::newRow("existing folder wins") << "docs/sub" << "docs" << "out" << "docs/sub";
    QTest::newRow("mistyped folder") << "docs/nope" << "docs" << "" << "docs";
    QTest::newRow("a file is no folder") << "docs/novel.txt" << "" << "out" << "out";
    QTest::newRow("no text loaded: the last folder") << "Select Output Folder" << "" << "out" << "out";
    QTest::newRow("every folder gone") << "gone" << "gone" << "gone" << "~";
    QTest::newRow("home typed") << "~" << "docs" << "" << "~";
    QTest::newRow("under home typed") << "~/docs/sub" << "" << "" << "~/docs/sub";
    QTest::newRow("a name that begins with ~") << "~docs" << "docs" << "" << "docs";
}

void TestFolderField::browseStart()
{
    QFETCH(QString, text);
    QFETCH(QString, startFolder);
    QFETCH(QString, lastFolder);
    QFETCH(QString, expected);

    QVERIFY(QDir(m_dir->path()).mkpath("out"));
    FolderField field;
    field.setText(text);
    field.setStartFolder(startFolder);
    field.setLastFolder(lastFolder);
    const QString home = QDir::homePath();
    QCOMPARE(field.browseStart(), expected.startsWith(u'~') ? home + expected.mid(1) : expected);
}

void TestFolderField::homeIsTakenAsAShellTakesIt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("folder"); // "~" for the home

    QTest::newRow("home") << "~" << "~";
    QTest::newRow("under home") << "~/out" << "~/out";
    QTest::newRow("home with a slash") << "~/" << "~/";
    QTest::newRow("another user's home is not guessed") << "~nobody/out" << "~nobody/out";
    QTest::newRow("~ further on") << "/tmp/~/out" << "/tmp/~/out";
    QTest::newRow("a name of its own") << "~out" << "~out";
}

void TestFolderField::homeIsTakenAsAShellTakesIt()
{
    QFETCH(QString, typed);
    QFETCH(QString, folder);

    FolderField field;
    field.setText(typed);
    const QString home = QDir::homePath();
    const QString expected = folder == u'~' || folder.startsWith(QLatin1String("~/")) ? home + folder.mid(1) : folder;
    QCOMPARE(field.folder(), expected);
}

// Typed under "~", the list offers the home's folders with the "~" kept, and taking one
// leaves the "~" in the field.
void TestFolderField::completesUnderHome()
{
    MainWindow window;
    window.show();
    FolderField *field = WindowDriver(window).folderField();
    QVERIFY(typeForCompletion(field, "~/docs/s"));
    QCompleter *completer = field->completer();
    QCOMPARE(completer->currentCompletion(), QString("~/docs/sub"));
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QCOMPARE(field->text(), QString("~/docs/sub"));
    QCOMPARE(field->folder(), m_dir->filePath("docs/sub"));
}

void TestFolderField::browsePicksOrCancels()
{
    QWidget window;
    auto *field = new FolderField(&window);
    auto *other = new QLineEdit(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();

    field->setStartFolder("docs");
    field->pickFolder = [](QWidget *, const QString &) { return QString(); };
    field->browse();
    QCOMPARE(field->text(), QString("Select Output Folder"));
    QCOMPARE(field->startFolder(), QString("docs"));
    QTRY_VERIFY(field->hasFocus());

    other->setFocus();
    const QString picked = m_dir->filePath("docs/sub");
    field->pickFolder = [&](QWidget *, const QString &) { return picked; };
    field->browse();
    QCOMPARE(field->text(), picked);
    QCOMPARE(field->startFolder(), picked);
    QTRY_VERIFY(field->hasFocus());
}

void TestFolderField::altDownBrowses()
{
    FolderField field;
    int asked = 0;
    field.pickFolder = [&](QWidget *, const QString &) {
        ++asked;
        return QString("/picked");
    };
    QTest::keyClick(&field, Qt::Key_Down);
    QCOMPARE(asked, 0);
    QTest::keyClick(&field, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(asked, 1);
    QCOMPARE(field.text(), QString("/picked"));
}

void TestFolderField::drops_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("text");

    QTest::newRow("a file gives its folder") << QStringList{"docs/novel.txt"} << "docs";
    QTest::newRow("a folder gives itself") << QStringList{"docs/sub"} << "docs/sub";
    QTest::newRow("trailing separator removed") << QStringList{"docs/sub/"} << "docs/sub";
    QTest::newRow("only the first counts") << QStringList{"docs/sub", "docs/novel.txt"} << "docs/sub";
    QTest::newRow("a missing path is taken as it is") << QStringList{"docs/gone"} << "docs/gone";
}

void TestFolderField::drops()
{
    QFETCH(QStringList, dropped);
    QFETCH(QString, text);

    MainWindow window;
    const WindowDriver driver(window);
    FolderField *field = driver.folderField();
    field->setStartFolder("/start");
    QStringList absolute;
    for (const QString &path : dropped)
        absolute << m_dir->filePath(path);
    QVERIFY(dropOn(field, absolute));

    // Nothing is loaded: no load begins, no file is named.
    QVERIFY(driver.button("openTextButton")->isEnabled());
    QCOMPARE(field->text(), m_dir->filePath(text));
    QCOMPARE(field->startFolder(), QString("/start"));
    QCOMPARE(driver.panel(StatusBar::FileName), QString());
    QCOMPARE(driver.document()->lineCount(), 0);

    QVERIFY(dropOn(field, QString("/")));
    QCOMPARE(field->text(), QString("/"));
}

void TestFolderField::completesFolders()
{
    FolderField field;
    QVERIFY(field.completer());
    auto *model = qobject_cast<QFileSystemModel *>(field.completer()->model());
    QVERIFY(model);
    QVERIFY(model->filter() & QDir::AllDirs);
    QVERIFY(!(model->filter() & QDir::Files));
}

void TestFolderField::completionListClosesOnceItsOnlyFolderIsTyped_data()
{
    QTest::addColumn<QStringList>("folders"); // in docs, besides sub
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("last"); // typed once the list shows
    QTest::addColumn<bool>("listStays");

    QTest::newRow("the only folder offered, typed in full") << QStringList() << "docs/s" << "ub" << false;
    QTest::newRow("a longer folder still offered") << QStringList{"sub2"} << "docs/s" << "ub" << true;
    QTest::newRow("the only folder offered, not typed in full") << QStringList() << "docs/" << "s" << true;
}

// A list of one folder, the one typed, has nothing left to offer: it would only stand over
// the window.
void TestFolderField::completionListClosesOnceItsOnlyFolderIsTyped()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, typed);
    QFETCH(QString, last);
    QFETCH(bool, listStays);

    for (const QString &folder : folders)
        QVERIFY(QDir(m_dir->filePath("docs")).mkdir(folder));
    MainWindow window;
    window.show();
    FolderField *field = WindowDriver(window).folderField();
    QVERIFY(typeForCompletion(field, m_dir->filePath(typed)));
    QTest::keyClicks(field, last);
    QAbstractItemView *list = field->completer()->popup();
    if (listStays) {
        QCoreApplication::processEvents();
        QVERIFY(list->isVisible());
    } else {
        QTRY_VERIFY(!list->isVisible());
    }
    QCOMPARE(field->text(), m_dir->filePath(typed + last));
}

// The click that closes the completion list is the user's: it goes to what it was aimed at,
// through the window, as the window system's would.
void TestFolderField::clickOutsideTheCompletionListReachesItsTarget()
{
    QVERIFY(QDir(m_dir->path()).mkpath("docs/sub2"));
    MainWindow window;
    window.show();
    const WindowDriver driver(window);
    FolderField *field = driver.folderField();
    QVERIFY(typeForCompletion(field, m_dir->filePath("docs/s")));

    QRadioButton *index = driver.radio("indexButton");
    QVERIFY(!index->isChecked());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, index->mapTo(&window, index->rect().center()));
    QVERIFY(!field->completer()->popup()->isVisible());
    QVERIFY(index->isChecked());
    QVERIFY(index->hasFocus());
    QCOMPARE(field->text(), m_dir->filePath("docs/s"));
}

void TestFolderField::openFolder_data()
{
    QTest::addColumn<QString>("exitCode"); // of the xdg-open found first on the path; none when empty
    QTest::addColumn<QString>("reason");   // in the error box; none shows when empty

    QTest::newRow("the desktop opens it") << "0" << "";
    QTest::newRow("no program for folders") << "3" << "xdg-open found no program for folders (exit code 3).";
    QTest::newRow("no xdg-open at all") << "" << "xdg-open could not be run: ";
}

// Open hands the folder to xdg-open, as one argument whatever it holds, and says so when no
// program could open it. With no folder to open it does nothing and says nothing.
void TestFolderField::openFolder()
{
    QFETCH(QString, exitCode);
    QFETCH(QString, reason);

    // Writes its arguments to the log and ends with the exit code.
    const auto fakeOpener = [](const QString &path, const QString &log, const QString &code) {
        const QString script = QString("#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '%1'\nexit %2\n").arg(log, code);
        return writeFile(path, script.toUtf8()) && QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    };
    QTemporaryDir bin;
    const QString log = bin.filePath("arguments");
    if (!exitCode.isEmpty())
        QVERIFY(fakeOpener(bin.filePath("xdg-open"), log, exitCode));
    // The current folder is the text's, whoever made it: what lies there is no program of ours.
    QVERIFY(fakeOpener(m_dir->filePath("xdg-open"), m_dir->filePath("planted"), "0"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8());
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
    const QString folder = m_dir->filePath("out dir's $HOME; \"x\"");
    QVERIFY(QDir().mkdir(folder));

    BoxCapture boxes;
    MainWindow window;
    const WindowDriver driver(window);
    auto *opener = window.findChild<FolderOpener *>("folderOpener");
    QVERIFY(opener);
    QSignalSpy opened(opener, &FolderOpener::opened);
    QSignalSpy failed(opener, &FolderOpener::failed);
    for (const QString &text : {QString("Select Output Folder"), QString(), m_dir->filePath("nope"),
                                m_dir->filePath("docs/novel.txt")}) {
        driver.folderField()->setText(text);
        driver.button("openFolderButton")->click();
    }
    QVERIFY(opener->findChildren<QProcess *>().isEmpty());

    driver.folderField()->setText(folder);
    driver.button("openFolderButton")->click();
    QTRY_COMPARE(opened.count() + failed.count(), 1);
    if (reason.isEmpty()) {
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(opened.at(0).at(0).toString(), folder);
    } else {
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.at(0).kind, MessageBox::Kind::Error);
        QCOMPARE(boxes.boxes.at(0).caption, QString("Error"));
        const QString text = boxes.boxes.at(0).text;
        QVERIFY2(text.startsWith("No program could open the folder \"" + folder + "\".\n" + reason), qPrintable(text));
    }
    if (!exitCode.isEmpty())
        QCOMPARE(readFile(log), ("1|" + folder + "\n").toUtf8());
    QVERIFY(!QFile::exists(m_dir->filePath("planted")));
}

QTEST_MAIN(TestFolderField)
#include "tst_folderfield.moc"

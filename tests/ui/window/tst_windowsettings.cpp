/*
 * Sets something in the main window, restarts it, and checks what comes back; where a kept value
 * no longer applies, checks what stands in for it. init() gives QSettings a new temporary folder
 * to write in and opens a window on it, and restart() closes that window and makes another, which
 * has only the settings file to learn from. Tests that plant a value of their own destroy the
 * window first, write the value through QSettings and then call restart(). The driver is built on
 * the current window, so pointers taken from it last only until the next restart.
 */
#include "testfiles.h"
#include "windowdriver.h"
#include "ui/controls/folderfield.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The size expected when no usable one was kept, and the least the window can have: a kept 300 by
// 200 comes back as this.
constexpr QSize Designed(674, 471);

} // namespace

class TestWindowSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each data row too, so no row sees the settings
    // another one left.
    void init();
    void cleanup();
    void keptAcrossARestart();
    void maximisedIsKept();
    void whatNoLongerAppliesFallsBack_data();
    void whatNoLongerAppliesFallsBack();
    void browsingFallsBackOnTheLastFolder();
    void opensCentredOnTheScreen_data();
    void opensCentredOnTheScreen();

private:
    // The window as the program starts it, with what was kept.
    void restart();
    // What the window wrote, as another program would read it.
    QSettings kept() const;

    // Members are destroyed in reverse order: the driver before the window it is built on, and the
    // folder last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<WindowDriver> m_driver;
};

void TestWindowSettings::initTestCase()
{
    // Without this the application name would be that of the test's executable; the tests look for
    // the settings under this name.
    QCoreApplication::setApplicationName("Lintrel");
}

void TestWindowSettings::init()
{
    // The folder of the test before is deleted here; cleanup() has already destroyed the window
    // that wrote in it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkpath("out"));
    QVERIFY(QDir(m_dir->path()).mkpath("docs"));
    // Instead of the user's configuration folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir->filePath("config"));
    // After setPath(), which does not reach QSettings objects that already exist. No window is
    // left from the test before, so restart() has nothing to close.
    restart();
}

void TestWindowSettings::cleanup()
{
    m_driver.reset();
    m_window.reset();
}

void TestWindowSettings::restart()
{
    // The window is null when a test has dropped it to plant a value; then nothing is closed, and
    // nothing can be written over that value.
    if (m_window)
        m_window->close();
    m_driver.reset();
    // The new window is constructed before the assignment destroys the old one, so it finds only
    // what the old one had written by the end of close().
    m_window = std::make_unique<MainWindow>();
    m_driver = std::make_unique<WindowDriver>(*m_window);
}

QSettings TestWindowSettings::kept() const
{
    return QSettings(m_dir->filePath("config/Lintrel/Lintrel.conf"), QSettings::IniFormat);
}

// Only the settings file is written, in the configuration folder under the program's name.
void TestWindowSettings::keptAcrossARestart()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Size and button both differ from the defaults, 674 by 471 and "partIndexButton", so a window
    // that kept nothing cannot pass.
    m_window->resize(780, 640);
    m_driver->radio("indexButton")->setChecked(true);
    m_driver->folderField()->setText(m_dir->filePath("out"));
    restart();

    // Hidden files and subfolders are listed too, so a stray file anywhere under the folder fails
    // the comparison.
    QStringList written;
    QDirIterator files(m_dir->filePath("config"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        written << files.next();
    QCOMPARE(written, QStringList{m_dir->filePath("config/Lintrel/Lintrel.conf")});
    QCOMPARE(m_window->size(), QSize(780, 640));
    QVERIFY(!(m_window->windowState() & Qt::WindowMaximized));
    QVERIFY(m_driver->radio("indexButton")->isChecked());
    QVERIFY(!m_driver->radio("partIndexButton")->isChecked());
    QCOMPARE(m_driver->folderField()->text(), m_dir->filePath("out"));

    // A folder typed under the home, or against the text's folder, is kept as the folder it names.
    QVERIFY(m_driver->drop(writeFile(m_dir->filePath("docs/novel.txt"), "one\n") ? m_dir->filePath("docs/novel.txt") : QString()));
    // The text lies in docs, so this means docs/../out, the same folder as before.
    m_driver->folderField()->setText("../out");
    m_driver->radio("namePartIndexButton")->setChecked(true);
    restart();
    QCOMPARE(m_driver->folderField()->text(), m_dir->filePath("out"));
    QVERIFY(m_driver->radio("namePartIndexButton")->isChecked());
    // The test never resized the second window: its size came from the settings and had to be
    // written back unchanged.
    QCOMPARE(m_window->size(), QSize(780, 640));
}

// Back from a maximised start, the window has the size it had before it was maximised.
void TestWindowSettings::maximisedIsKept()
{
    const QSize screen = m_window->screen()->availableSize();
    if (screen.width() <= 700 || screen.height() <= 520)
        QSKIP("The screen is too small to maximise the window on");
    // Set before maximising, so that there is a normal size to return to, and one that differs
    // from the designed size.
    m_window->resize(700, 520);
    m_window->showMaximized();
    // The window system may maximise the window some time after the call, so the state is waited
    // for.
    QTRY_VERIFY(m_window->isMaximized());
    restart();

    QVERIFY(m_window->windowState() & Qt::WindowMaximized);
    m_window->show();
    QTRY_VERIFY(m_window->isMaximized());
    m_window->showNormal();
    QTRY_COMPARE(m_window->size(), QSize(700, 520));
}

void TestWindowSettings::whatNoLongerAppliesFallsBack_data()
{
    // A row plants one value under one key; the last three columns are what the whole window must
    // then show, so a bad value may not disturb the other settings either.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QSize>("size"); // of the window, once restarted
    QTest::addColumn<QString>("folder"); // the field's text
    QTest::addColumn<QString>("naming"); // the button checked

    const QString placeholder = "Select Output Folder";
    QTest::newRow("output folder removed") << "split/outputFolder" << QVariant("/no/such/folder") << Designed
                                           << placeholder << "partIndexButton";
    QTest::newRow("output folder a file") << "split/outputFolder" << QVariant("/etc/passwd") << Designed
                                          << placeholder << "partIndexButton";
    QTest::newRow("output folder relative") << "split/outputFolder" << QVariant("out") << Designed << placeholder
                                            << "partIndexButton";
    QTest::newRow("naming of no meaning") << "split/naming" << QVariant("byDate") << Designed << placeholder
                                          << "partIndexButton";
    QTest::newRow("naming by number") << "split/naming" << QVariant(2) << Designed << placeholder
                                      << "partIndexButton";
    QTest::newRow("size smaller than the window can be") << "window/size" << QVariant(QSize(300, 200))
                                                         << Designed << placeholder << "partIndexButton";
    QTest::newRow("size of no meaning") << "window/size" << QVariant("large") << Designed << placeholder
                                        << "partIndexButton";
    // The invalid size stands for the screen's, which is known only when the test runs.
    QTest::newRow("size of a larger screen") << "window/size" << QVariant(QSize(20000, 20000)) << QSize()
                                             << placeholder << "partIndexButton";
}

void TestWindowSettings::whatNoLongerAppliesFallsBack()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QSize, size);
    QFETCH(QString, folder);
    QFETCH(QString, naming);

    m_window.reset();
    {
        // The block ends the life of this object, which writes the value out before the new window
        // reads it.
        QSettings settings("Lintrel", "Lintrel");
        settings.setValue(key, value);
    }
    restart();

    // On a screen with 1920 by 1080 available that is the size expected; with 640 by 480 it is 674
    // by 480, since expandedTo() takes the larger of each dimension.
    const QSize expected = size.isValid() ? size : m_window->screen()->availableSize().expandedTo(Designed);
    QCOMPARE(m_window->size(), expected);
    QCOMPARE(m_driver->folderField()->text(), folder);
    QVERIFY(m_driver->radio(qPrintable(naming))->isChecked());
    QVERIFY(!(m_window->windowState() & Qt::WindowMaximized));
}

// With the field emptied and no text loaded, browsing starts at the last output folder; with a
// text loaded, at the text's folder.
void TestWindowSettings::browsingFallsBackOnTheLastFolder()
{
    m_driver->folderField()->setText(m_dir->filePath("out"));
    restart();
    QString started;
    FolderField *field = m_driver->folderField();
    // Stands in for the dialog: it notes where browsing would start and answers as if cancelled,
    // so browse() changes neither the text nor the starting folder.
    field->pickFolder = [&](QWidget *, const QString &start) {
        started = start;
        return QString();
    };
    // An empty text gives an empty folder(), which browseStart() passes over.
    field->clear();
    field->browse();
    QCOMPARE(started, m_dir->filePath("out"));

    QVERIFY(writeFile(m_dir->filePath("docs/novel.txt"), "one\n"));
    QVERIFY(m_driver->drop(m_dir->filePath("docs/novel.txt")));
    field->clear();
    field->browse();
    // The last folder is still "out", but the starting folder is asked before it.
    QCOMPARE(started, m_dir->filePath("docs"));
}

void TestWindowSettings::opensCentredOnTheScreen_data()
{
    QTest::addColumn<QSize>("kept"); // none when invalid

    QTest::newRow("nothing kept") << QSize();
    QTest::newRow("a size kept") << QSize(700, 500);
    QTest::newRow("as large as the screen") << QSize(20000, 20000);
}

// Centred as far as the screen allows: a window as large as it keeps its top on it.
void TestWindowSettings::opensCentredOnTheScreen()
{
    QFETCH(QSize, kept);

    m_window.reset();
    // The temporary QSettings is destroyed at the end of the statement, so the size is written
    // before the restart.
    if (kept.isValid())
        QSettings("Lintrel", "Lintrel").setValue("window/size", kept);
    restart();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    const QRect room = m_window->screen()->availableGeometry();
    // The frame counts the title bar and borders, so a window whose inside fills the screen can
    // reach beyond it; then only its top left corner is checked.
    const QRect frame = m_window->frameGeometry();
    QVERIFY(frame.top() >= room.top() && frame.left() >= room.left());
    // center() is in whole pixels, so a difference of one pixel each way is let through.
    if (room.contains(frame))
        QVERIFY((frame.center() - room.center()).manhattanLength() <= 2);
}

QTEST_MAIN(TestWindowSettings)
#include "tst_windowsettings.moc"

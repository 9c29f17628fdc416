#include "testfiles.h"
#include "windowdriver.h"
#include "app/commandline.h"
#include "core/text/document.h"
#include "ui/controls/folderfield.h"
#include "ui/pane/textview.h"
#include "ui/window/mainwindow.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// A file named on the command line opens as a drop of it would: what the window shows and
// every box it tells are the drop's, for good files and bad ones alike.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensAsADropWould_data();
    void opensAsADropWould();

private:
    // What a window shows once its load is over, and the boxes it told.
    struct Outcome
    {
        QByteArray text;
        qint64 lines;
        QString fileName;
        QString startFolder;
        QStringList boxes;
    };
    // Nothing when the window did not come back to idle.
    std::optional<Outcome> openFromCommandLine(const QStringList &arguments);
    std::optional<Outcome> openByDrop(const QStringList &paths);
    static Outcome outcomeOf(WindowDriver &driver, const BoxCapture &boxes);

    QTemporaryDir m_dir;
};

void TestCommandLine::initTestCase()
{
    // As the program's entry does: the title is the error report's caption.
    QCoreApplication::setApplicationName("Lintrel");
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath("docs/folder.txt"));
    QVERIFY(writeFile(m_dir.filePath("docs/source.txt"), "first\nsecond\n"));
    QVERIFY(writeFile(m_dir.filePath("docs/other.txt"), "other\n"));
}

TestCommandLine::Outcome TestCommandLine::outcomeOf(WindowDriver &driver, const BoxCapture &boxes)
{
    return Outcome{driver.textBytes(), driver.document()->lineCount(),
                   driver.panel(StatusBar::FileName), driver.folderField()->startFolder(), boxes.texts()};
}

std::optional<TestCommandLine::Outcome> TestCommandLine::openFromCommandLine(const QStringList &arguments)
{
    BoxCapture boxes;
    MainWindow window;
    WindowDriver driver(window);
    CommandLine commandLine;
    window.openFiles(commandLine.files(QStringList{"lintrel"} + arguments));
    if (!driver.waitUntilIdle())
        return std::nullopt;
    return outcomeOf(driver, boxes);
}

std::optional<TestCommandLine::Outcome> TestCommandLine::openByDrop(const QStringList &paths)
{
    BoxCapture boxes;
    MainWindow window;
    WindowDriver driver(window);
    if (!paths.isEmpty() && !driver.drop(paths))
        return std::nullopt;
    return outcomeOf(driver, boxes);
}

void TestCommandLine::opensAsADropWould_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("dropped"); // relative to the test's folder
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("boxes");

    QTest::newRow("relative path") << QStringList{"docs/source.txt"} << QStringList{"docs/source.txt"} << 2 << 0;
    QTest::newRow("absolute path") << QStringList{"<dir>/docs/source.txt"} << QStringList{"docs/source.txt"} << 2 << 0;
    QTest::newRow("path with dot segments") << QStringList{"./docs/../docs/source.txt"}
                                            << QStringList{"docs/source.txt"} << 2 << 0;
    QTest::newRow("several files: the first") << QStringList{"docs/other.txt", "docs/source.txt"}
                                              << QStringList{"docs/other.txt", "docs/source.txt"} << 1 << 0;
    QTest::newRow("after the end of options") << QStringList{"--", "docs/source.txt"}
                                              << QStringList{"docs/source.txt"} << 2 << 0;
    QTest::newRow("missing file") << QStringList{"docs/missing.txt"} << QStringList{"docs/missing.txt"} << 0 << 1;
    QTest::newRow("a folder") << QStringList{"docs/folder.txt"} << QStringList{"docs/folder.txt"} << 0 << 1;
    QTest::newRow("no file") << QStringList{} << QStringList{} << 0 << 0;
}

void TestCommandLine::opensAsADropWould()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, dropped);
    QFETCH(int, lines);
    QFETCH(int, boxes);

    arguments.replaceInStrings("<dir>", m_dir.path());
    for (QString &path : dropped)
        path = m_dir.filePath(path);
    // A load moves the working folder to the text's; relative paths start from the test's.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const std::optional<Outcome> fromCommandLine = openFromCommandLine(arguments);
    QVERIFY(fromCommandLine);
    const std::optional<Outcome> fromDrop = openByDrop(dropped);
    QVERIFY(fromDrop);

    QCOMPARE(fromCommandLine->lines, lines);
    QCOMPARE(fromCommandLine->boxes.size(), boxes);
    QCOMPARE(fromCommandLine->text, fromDrop->text);
    QCOMPARE(fromCommandLine->lines, fromDrop->lines);
    QCOMPARE(fromCommandLine->fileName, fromDrop->fileName);
    QCOMPARE(fromCommandLine->startFolder, fromDrop->startFolder);
    QCOMPARE(fromCommandLine->boxes, fromDrop->boxes);
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"

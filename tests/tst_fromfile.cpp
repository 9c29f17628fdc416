#include "testfiles.h"
#include "windowdriver.h"
#include "core/document.h"
#include "core/memorybudget.h"
#include "ui/folderfield.h"
#include "ui/mainwindow.h"
#include "ui/partcountbox.h"
#include "ui/documentview.h"
#include "ui/textview.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// A text the process has no room for stays in its file: these drive the window through such a
// text, its room taken away with an address-space limit while it loads.

namespace {

// The lines of a text of every kind a file may bring: breaks of every sort, NUL, and the
// code page's signs.
QByteArray mixedLines(int count)
{
    QByteArray text;
    const QByteArrayList breaks = {"\r\n", "\n", "\r", "\n\r"};
    for (int i = 0; i < count; ++i)
        text += "line " + QByteArray::number(i) + (i % 7 == 0 ? QByteArray("\0\x80\xE9", 3) : QByteArray())
                + breaks.at(i % breaks.size());
    return text;
}

} // namespace

class TestFromFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void partsAreThoseOfTheLoadedText_data();
    void partsAreThoseOfTheLoadedText();
    void fileChangedBeforeTheRun();
    void fileChangedBetweenParts();
    void closedOrReplacedLikeAnyText();
    void typedIntoIsSplitWithTheEdits();
    void fileChangedIsToldAtOnce();

private:
    QString file(const QString &name) const { return m_dir->filePath(name); }
    // Drops the file with no room for it, and waits until its lines are counted.
    bool dropLeftInFile(const QString &path);
    bool leftInFile() const;
    QStringList partsIn(const QString &folder) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BoxCapture> m_boxes;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<WindowDriver> m_driver;
};

void TestFromFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkpath("loaded"));
    QVERIFY(QDir(m_dir->path()).mkpath("streamed"));
    m_boxes = std::make_unique<BoxCapture>();
    m_window = std::make_unique<MainWindow>();
    m_driver = std::make_unique<WindowDriver>(*m_window);
}

void TestFromFile::cleanup()
{
    MemoryBudget::setCeiling(-1);
    m_driver.reset();
    m_window.reset();
    m_boxes.reset();
    m_dir.reset();
}

// With no room to hold it, as a text larger than memory is.
bool TestFromFile::dropLeftInFile(const QString &path)
{
    MemoryBudget::setCeiling(0);
    const bool dropped = m_driver->drop(path);
    MemoryBudget::setCeiling(-1);
    return dropped && leftInFile();
}

bool TestFromFile::leftInFile() const
{
    return !m_driver->document()->isHeld();
}

QStringList TestFromFile::partsIn(const QString &folder) const
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void TestFromFile::partsAreThoseOfTheLoadedText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("parts");
    QTest::addColumn<QString>("naming");

    const QByteArray unicode = QString::fromUtf8("caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80\r\n").toUtf8();
    QTest::newRow("code page, every break, 3 parts") << mixedLines(500) << 3 << "partIndexButton";
    QTest::newRow("code page, no final break, 7 parts") << mixedLines(500).chopped(1) + "last" << 7 << "indexButton";
    QTest::newRow("code page, one part") << mixedLines(40) << 1 << "namePartIndexButton";
    QTest::newRow("more parts than lines") << QByteArray("a\r\nb\r\n") << 5 << "partIndexButton";
    QTest::newRow("UTF-8, a character beyond the code page")
        << "\xEF\xBB\xBF" + mixedLines(300) + unicode << 4 << "partIndexButton";
    QTest::newRow("UTF-8, code page characters only") << "\xEF\xBB\xBF" + QByteArray("caf\xC3\xA9\n").repeated(300) << 3
                                                      << "partIndexButton";
    const QString utf16Text = QString::fromLatin1(mixedLines(200)) + QString::fromUtf8(unicode);
    QByteArray utf16 = "\xFF\xFE";
    utf16.append(reinterpret_cast<const char *>(utf16Text.utf16()), utf16Text.size() * 2);
    QTest::newRow("UTF-16 LE") << utf16 << 3 << "partIndexButton";
    QByteArray unmarked;
    for (int i = 0; i < 300; ++i)
        unmarked += "Z\xC3\xBCrich " + QByteArray::number(i) + (i % 5 == 0 ? unicode : QByteArray("\r\n"));
    QTest::newRow("UTF-8 without a mark") << unmarked << 3 << "partIndexButton";
    QTest::newRow("UTF-8 without a mark, every break")
        << QString::fromLatin1(mixedLines(300)).toUtf8() + unicode << 4 << "partIndexButton";
    QTest::newRow("UTF-8 without a mark, a code page byte at its end") << unmarked + "\xFC" << 3 << "partIndexButton";
}

// Split from its file, a text gives the parts a run from the same text loaded whole gives,
// byte for byte, under every name.
void TestFromFile::partsAreThoseOfTheLoadedText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, parts);
    QFETCH(QString, naming);

    const QString source = file("source.txt");
    QVERIFY(writeFile(source, bytes));
    m_driver->radio(naming.toLatin1().constData())->setChecked(true);
    QVERIFY(m_driver->prepareRun(source, file("loaded"), parts));
    QVERIFY(!leftInFile());
    QVERIFY(m_driver->start());

    QVERIFY(dropLeftInFile(source));
    m_driver->folderField()->setText(file("streamed"));
    m_driver->partCountBox()->setValue(parts);
    QVERIFY(m_driver->start());

    QCOMPARE(m_boxes->texts(), QStringList(2, "Lintrel -Done-: File is splitted successfully!"));
    const QStringList names = partsIn(file("loaded"));
    QCOMPARE(names.size(), parts);
    QCOMPARE(partsIn(file("streamed")), names);
    QByteArray joined;
    for (const QString &name : names) {
        QCOMPARE(readFile(file("streamed/" + name)), readFile(file("loaded/" + name)));
        joined += readFile(file("loaded/" + name));
    }
    // A file without a mark whose lines all end in CR LF comes back byte for byte, as it was
    // read, in the code page or in UTF-8.
    if (!bytes.startsWith("\xEF\xBB\xBF") && !bytes.startsWith("\xFF\xFE") && bytes.endsWith("\r\n")
        && bytes.count('\r') == bytes.count("\r\n") && bytes.count('\n') == bytes.count("\r\n"))
        QCOMPARE(joined, bytes);
}

// The file changed after its lines were counted: no part is written from it, and the user is
// told which file.
void TestFromFile::fileChangedBeforeTheRun()
{
    const QString source = file("source.txt");
    QVERIFY(writeFile(source, mixedLines(100)));
    QVERIFY(dropLeftInFile(source));
    QVERIFY(writeFile(source, mixedLines(120)));
    m_driver->folderField()->setText(file("streamed"));
    m_driver->partCountBox()->setValue(2);
    QVERIFY(m_driver->start());

    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).kind, MessageBox::Kind::ErrorReport);
    QCOMPARE(m_boxes->boxes.at(0).text, QString("The file \"%1\" changed while it was split.").arg(source));
    QCOMPARE(partsIn(file("streamed")), QStringList());
    QVERIFY(m_driver->button("startButton")->isEnabled());
}

// A change between two parts ends the run at the next: the part in hand goes, those written
// stay as they are.
void TestFromFile::fileChangedBetweenParts()
{
    const QString source = file("source.txt");
    QVERIFY(writeFile(source, mixedLines(100)));
    QVERIFY(dropLeftInFile(source));
    m_driver->folderField()->setText(file("streamed"));
    m_driver->partCountBox()->setValue(3);
    bool changed = false;
    QVERIFY(m_driver->start([&](int number) {
        if (number == 2 && QFile::exists(file("streamed/Part1.txt"))) {
            QFile appended(source);
            changed = appended.open(QIODevice::Append) && appended.write("more\r\n") == 6;
        }
    }));

    QVERIFY(changed);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).text, QString("The file \"%1\" changed while it was split.").arg(source));
    QCOMPARE(partsIn(file("streamed")), QStringList{"Part1.txt"});
}

// Close Text, a drop and the parts' folder behave as for any text; a text that fits loads whole
// again after one that did not.
void TestFromFile::closedOrReplacedLikeAnyText()
{
    const QString source = file("source.txt");
    QVERIFY(writeFile(source, mixedLines(100)));
    QVERIFY(dropLeftInFile(source));
    // Every fourth line ends in LF CR, two breaks with an empty line between.
    QCOMPARE(m_driver->panel(StatusBar::Lines), QString("125 Lines"));
    QCOMPARE(m_driver->partCountBox()->maximum(), 125);

    m_driver->button("closeTextButton")->click();
    QCOMPARE(m_driver->document()->lineCount(), 0);
    QCOMPARE(m_driver->panel(StatusBar::Lines), QString());
    m_driver->folderField()->setText(file("streamed"));
    QVERIFY(m_driver->start());
    QCOMPARE(m_boxes->texts(), QStringList{"Error: File is not selected."});

    QVERIFY(writeFile(file("small.txt"), "small\r\n"));
    QVERIFY(m_driver->drop(file("small.txt")));
    QVERIFY(!leftInFile());
    QTest::keyClicks(m_driver->documentView(), "typed ");
    QCOMPARE(m_driver->textBytes(), QByteArray("typed small\r\n"));
}

// A text read from its file is whole and editable: what is typed into it is in its parts.
void TestFromFile::typedIntoIsSplitWithTheEdits()
{
    const QString source = file("source.txt");
    QVERIFY(writeFile(source, QByteArray("one\r\ntwo\r\nthree\r\nfour\r\n")));
    QVERIFY(dropLeftInFile(source));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_driver->documentView()->setFocus();
    QTest::keyClick(m_driver->documentView(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(m_driver->documentView(), "five");
    QTest::keyClick(m_driver->documentView(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(m_driver->documentView(), "zero ");
    m_driver->folderField()->setText(file("streamed"));
    m_driver->partCountBox()->setValue(2);
    QVERIFY(m_driver->start());
    QCOMPARE(readFile(file("streamed/Part1.txt")), QByteArray("zero one\r\ntwo\r\n"));
    QCOMPARE(readFile(file("streamed/Part2.txt")), QByteArray("three\r\nfour\r\nfive\r\n"));
}

// A file that changes under a text read from it: the window says so at once, above the text,
// and nothing is split from it; a text held whole is its own and does not care.
void TestFromFile::fileChangedIsToldAtOnce()
{
    const QString source = file("source.txt");
    QVERIFY(writeFile(source, mixedLines(100)));
    QVERIFY(dropLeftInFile(source));
    m_driver->document()->replace(0, 0, u"typed ");
    QVERIFY(writeFile(source, mixedLines(90)));
    QMetaObject::invokeMethod(m_window.get(), "refreshStatus");
    const QString notice = m_driver->textView()->notice();
    QVERIFY2(notice.contains(source) && notice.contains("typed"), qPrintable(notice));
    QVERIFY(!m_driver->document()->isEditable());
    m_driver->folderField()->setText(file("streamed"));
    m_driver->partCountBox()->setValue(2);
    QVERIFY(m_driver->start());
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).text, "The file \"" + source + "\" changed while it was split.");
    QCOMPARE(partsIn(file("streamed")), QStringList());

    // Held, the same change means nothing.
    m_boxes->boxes.clear();
    QVERIFY(m_driver->drop(source));
    QVERIFY(!leftInFile());
    QVERIFY(writeFile(source, mixedLines(80)));
    QMetaObject::invokeMethod(m_window.get(), "refreshStatus");
    QCOMPARE(m_driver->textView()->notice(), QString());
    QVERIFY(m_driver->start());
    QCOMPARE(m_boxes->texts(), QStringList{"Lintrel -Done-: File is splitted successfully!"});
}

QTEST_MAIN(TestFromFile)
#include "tst_fromfile.moc"

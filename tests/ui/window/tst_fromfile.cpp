#include "testfiles.h"
#include "windowdriver.h"
#include "core/text/document.h"
#include "core/text/memorybudget.h"
#include "ui/controls/folderfield.h"
#include "ui/controls/partcountbox.h"
#include "ui/editor/documentview.h"
#include "ui/pane/textview.h"
#include "ui/window/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>

#include <limits>
#include <map>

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
    void viewGoesOnOnceTheFileChanged_data();
    void viewGoesOnOnceTheFileChanged();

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
    return m_driver->document()->keeping() == Document::Keeping::FromFile;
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

// The file changed after its lines were counted, and START is pressed before the window has
// looked: no part is written from it, the user is told which file changed and when, and START
// is no longer available for it.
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
    QCOMPARE(m_boxes->boxes.at(0).text, QString("The file \"%1\" changed on disk since it was opened.").arg(source));
    QCOMPARE(partsIn(file("streamed")), QStringList());
    QVERIFY(!m_driver->button("startButton")->isEnabled());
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
// with a way to open the file again; START is no longer available for it, and says why. A text
// held whole is its own and does not care.
void TestFromFile::fileChangedIsToldAtOnce()
{
    const QString source = file("source.txt");
    QVERIFY(writeFile(source, mixedLines(100)));
    QVERIFY(dropLeftInFile(source));
    QPushButton *start = m_driver->button("startButton");
    const QString startTip = start->toolTip();
    m_driver->document()->replace(0, 0, u"typed ");
    QVERIFY(writeFile(source, mixedLines(90)));
    QMetaObject::invokeMethod(m_window.get(), "refreshStatus");
    QCOMPARE(m_driver->textView()->notice(),
             "The file \"" + source + "\" changed on disk since it was opened. Its text can no longer be edited or split.");
    auto *reload = m_driver->textView()->findChild<QPushButton *>("reloadButton");
    QVERIFY(reload && reload->isVisibleTo(m_window.get()));
    QVERIFY(!m_driver->document()->isEditable());
    QVERIFY(!start->isEnabled());
    QCOMPARE(start->toolTip(), QString("The text's file changed on disk since it was opened: reload it to split it"));

    // Reload asks first, for what was typed; Cancel keeps it all.
    reload->click();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).text, QString("The text has changes that are in no part yet. Discard them?"));
    QCOMPARE(m_driver->document()->text(0, 12), QString("typed line 0"));
    QVERIFY(!m_driver->textView()->notice().isEmpty());
    // Discard opens the file as it is now, as Open Text would: read from it again, splittable.
    m_boxes->boxes.clear();
    m_boxes->goesOn = true;
    MemoryBudget::setCeiling(0);
    reload->click();
    QVERIFY(m_driver->waitUntilIdle());
    MemoryBudget::setCeiling(-1);
    QVERIFY(leftInFile());
    QCOMPARE(m_driver->textView()->notice(), QString());
    QCOMPARE(m_driver->document()->size(), QFileInfo(source).size());
    QVERIFY(m_driver->text().startsWith("line 0"));
    QVERIFY(start->isEnabled());
    QCOMPARE(start->toolTip(), startTip);
    m_driver->folderField()->setText(file("streamed"));
    m_driver->partCountBox()->setValue(2);
    m_boxes->boxes.clear();
    QVERIFY(m_driver->start());
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).kind, MessageBox::Kind::Done);

    // Held, the same change means nothing, once it is held whole.
    m_boxes->boxes.clear();
    QVERIFY(m_driver->drop(source));
    QVERIFY(!leftInFile());
    QTRY_VERIFY(m_driver->document()->isHeld());
    QVERIFY(writeFile(source, mixedLines(80)));
    QMetaObject::invokeMethod(m_window.get(), "refreshStatus");
    QCOMPARE(m_driver->textView()->notice(), QString());
    QVERIFY(m_driver->start());
    QCOMPARE(m_boxes->texts(), QStringList{"Lintrel -Done-: File is splitted successfully!"});
}

void TestFromFile::viewGoesOnOnceTheFileChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("shown"); // where the view is, in percent of the text
    for (const char *change : {"cut to 0 bytes", "cut to 1 byte", "cut inside a character", "cut between CR and LF",
                               "cut to its middle", "cut a byte short", "rewritten", "grown", "removed",
                               "cut during a run"}) {
        for (const int shown : {0, 50, 100})
            QTest::addRow("%s, shown at %d%%", change, shown) << QString(change) << shown;
    }
}

// A text read from its file, shown, whose file is then cut short, rewritten, grown or removed
// from outside: the view keeps drawing and answering every key and click, wherever it is (the
// rows on screen past the file's new end among them), the window says which file changed,
// and nothing more is split from it. Under the sanitizers, nothing is read that is not there.
void TestFromFile::viewGoesOnOnceTheFileChanged()
{
    QFETCH(QString, change);
    QFETCH(int, shown);
    // Short lines and lines of kilobytes, characters of several bytes, every break.
    QByteArray bytes;
    for (int i = 0; bytes.size() < 3'000'000; ++i) {
        bytes += "line " + QByteArray::number(i) + " caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80";
        if (i % 500 == 7)
            bytes += QByteArray(3 * 1024 + i % 3, 'x');
        bytes += i % 5 == 0 ? "\n" : "\r\n";
    }
    const QString source = file("source.txt");
    QVERIFY(writeFile(source, bytes));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(dropLeftInFile(source));
    DocumentView *view = m_driver->documentView();
    view->setFocus();
    const qint64 place = m_driver->document()->characterStart(m_driver->document()->size() * shown / 100);
    view->centerOn(place);
    view->setSelection(place, place);
    QTest::qWait(20);

    const qint64 middle = bytes.size() / 2;
    const std::map<QString, qint64> cuts = {
        {"cut to 0 bytes", 0},
        {"cut to 1 byte", 1},
        {"cut inside a character", bytes.indexOf("\xE2\x82\xAC", middle) + 1},
        {"cut between CR and LF", bytes.indexOf("\r\n", middle) + 1},
        {"cut to its middle", middle},
        {"cut a byte short", bytes.size() - 1},
    };
    if (const auto cut = cuts.find(change); cut != cuts.end()) {
        QVERIFY(QFile::resize(source, cut->second));
    } else if (change == "rewritten") {
        QVERIFY(writeFile(source, QByteArray(bytes.size(), '\n')));
    } else if (change == "grown") {
        QFile grown(source);
        QVERIFY(grown.open(QIODevice::Append) && grown.write("more\r\n") == 6);
    } else if (change == "removed") {
        QVERIFY(QFile::remove(source));
    } else {
        m_driver->folderField()->setText(file("streamed"));
        m_driver->partCountBox()->setValue(100);
        bool cut = false;
        QVERIFY(m_driver->start([&](int number) {
            if (number == 3 && !cut)
                cut = QFile::resize(source, middle / 3);
            view->viewport()->repaint();
        }));
        QVERIFY(cut);
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(m_boxes->boxes.at(0).text, "The file \"" + source + "\" changed while it was split.");
        // Those written before the cut are whole; none after.
        const QStringList parts = partsIn(file("streamed"));
        QVERIFY2(parts.size() >= 2 && parts.size() < 100, qPrintable(parts.join(' ')));
        QCOMPARE(parts.constLast(), QString("Part%1.txt").arg(parts.size()));
        m_boxes->boxes.clear();
    }

    // Drawn and walked as a user would, the window looking at the file now and then.
    QMetaObject::invokeMethod(m_window.get(), "refreshStatus");
    const auto paint = [&] { view->viewport()->repaint(); };
    paint();
    using Key = std::pair<Qt::Key, Qt::KeyboardModifiers>;
    const Key keys[] = {{Qt::Key_Down, {}},       {Qt::Key_PageDown, {}},           {Qt::Key_End, {}},
                        {Qt::Key_Right, {}},      {Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Home, {}},
                        {Qt::Key_Up, {}},         {Qt::Key_PageUp, Qt::ShiftModifier},
                        {Qt::Key_Right, Qt::ControlModifier}, {Qt::Key_Left, Qt::ControlModifier},
                        {Qt::Key_End, Qt::ControlModifier},   {Qt::Key_Up, {}}, {Qt::Key_Delete, {}},
                        {Qt::Key_Backspace, {}},  {Qt::Key_X, {}},   {Qt::Key_C, Qt::ControlModifier},
                        {Qt::Key_Home, Qt::ControlModifier},  {Qt::Key_Down, Qt::ShiftModifier}};
    for (const auto &[key, modifiers] : keys) {
        QTest::keyClick(view, key, modifiers);
        paint();
    }
    view->centerOn(place);
    paint();
    const QPoint inside = view->viewport()->rect().center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inside);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, inside);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inside);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, inside + QPoint(0, 40));
    m_driver->textView()->goToLine(std::numeric_limits<qint64>::max());
    m_driver->textView()->goToPartStart(true);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    paint();
    QMetaObject::invokeMethod(m_window.get(), "refreshStatus");
    QTest::qWait(20);

    QCOMPARE(m_driver->textView()->notice(),
             "The file \"" + source + "\" changed on disk since it was opened. Its text can no longer be edited or split.");
    QVERIFY(!m_driver->document()->isEditable());
    QVERIFY(m_driver->waitUntilIdle());
    QVERIFY(!m_driver->button("startButton")->isEnabled());
    // No part will begin anywhere.
    QVERIFY(!m_driver->textView()->partMarks());
    QCOMPARE(m_boxes->boxes.size(), 0);
}

QTEST_MAIN(TestFromFile)
#include "tst_fromfile.moc"

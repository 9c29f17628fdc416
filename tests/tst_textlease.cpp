#include "testfiles.h"
#include "windowdriver.h"
#include "ui/mainwindow.h"
#include "ui/texteditor.h"
#include "ui/textlease.h"
#include "ui/textview.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

using Sci = QsciScintillaBase;

// Head, a line of words long enough to be shown in pieces, and tail.
QByteArray textWithALongLine()
{
    QByteArray line;
    for (int i = 0; line.size() < 5000; ++i)
        line += "word" + QByteArray::number(i) + ' ';
    return "head\r\n" + line + "\r\ntail\r\n";
}

} // namespace

class TestTextLease : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void leaseHoldsTheTextStill();
    void runEndsBeforeItsEndIsTold_data();
    void runEndsBeforeItsEndIsTold();
    void lostPiecesRefuseTheRun();

private:
    QString source(const QByteArray &text);

    std::unique_ptr<BoxCapture> m_boxes;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<WindowDriver> m_driver;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTextLease::init()
{
    m_boxes = std::make_unique<BoxCapture>();
    m_window = std::make_unique<MainWindow>();
    m_driver = std::make_unique<WindowDriver>(*m_window);
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestTextLease::cleanup()
{
    m_driver.reset();
    m_window.reset();
    m_boxes.reset();
}

QString TestTextLease::source(const QByteArray &text)
{
    const QString path = m_dir->filePath("source.txt");
    return writeFile(path, text) ? path : QString();
}

// While lent, nothing changes the text, by keys or by the window, and its bytes stay where
// the run was told they are; once the lease goes, the text is the user's again.
void TestTextLease::leaseHoldsTheTextStill()
{
    TextView *view = m_driver->textView();
    TextEditor *editor = m_driver->textEditor();
    const QByteArray text = textWithALongLine();
    QVERIFY(view->replaceText(text));
    auto lease = view->lease();
    QVERIFY(lease);
    QVERIFY(!view->lease());
    const TextPieces before = lease->all();
    QCOMPARE(lease->lineCount(), 3);

    QVERIFY(!view->replaceText("other"));
    QVERIFY(!view->clearText());
    auto document = view->newDocument();
    document->append("dropped\r\n");
    QVERIFY(!view->showDocument(document->takeDocument()));
    editor->SendScintilla(Sci::SCI_GOTOPOS, 10);
    QTest::keyClicks(editor, "typed");
    for (int key : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Tab})
        QTest::keyClick(editor, Qt::Key(key));
    QApplication::clipboard()->setText("pasted");
    editor->SendScintilla(Sci::SCI_SETSEL, 3, 4000);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_X, Qt::ControlModifier);

    QCOMPARE(view->textBytes(), text);
    const TextPieces after = lease->all();
    QCOMPARE(after.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        QVERIFY(after.at(i).data() == before.at(i).data() && after.at(i).size() == before.at(i).size());

    lease.reset();
    editor->SendScintilla(Sci::SCI_GOTOPOS, 0);
    QTest::keyClicks(editor, "typed ");
    QCOMPARE(view->textBytes(), "typed " + text);
    QVERIFY(view->clearText());
    QCOMPARE(view->lineCount(), 0);
}

void TestTextLease::runEndsBeforeItsEndIsTold_data()
{
    QTest::addColumn<QString>("ending");

    QTest::newRow("finished") << "finished";
    QTest::newRow("stopped") << "stopped";
    QTest::newRow("failed") << "failed";
}

// The view is lent for the whole run and free again by the time its end is told: the box
// that tells it finds the text the user's.
void TestTextLease::runEndsBeforeItsEndIsTold()
{
    QFETCH(QString, ending);

    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    const QString out = m_dir->filePath("out");
    QVERIFY(m_driver->prepareRun(source(textWithALongLine() + numberedLines(20)), out, 4));
    if (ending == "failed")
        QVERIFY(QDir(out).mkdir("Part3.txt"));
    bool lentWhileRunning = true;
    int passes = 0;
    bool freeAtTheBox = false;
    m_boxes->onBox = [&](const Box &) { freeAtTheBox = m_driver->textView()->lease() != nullptr; };
    QVERIFY(m_driver->start([&](int number) {
        ++passes;
        auto lease = m_driver->textView()->lease();
        lentWhileRunning = lentWhileRunning && !lease;
        if (ending == "stopped" && number == 2)
            m_driver->button("stopButton")->click();
    }));

    QVERIFY(passes > 0);
    QVERIFY(lentWhileRunning);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QVERIFY(freeAtTheBox);
}

// A soft break that lost its CR LF, as an edit the view did not follow would leave it, would
// put a line break into a part that the text does not have: the run is refused instead.
void TestTextLease::lostPiecesRefuseTheRun()
{
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    const QString out = m_dir->filePath("out");
    QVERIFY(m_driver->prepareRun(source(textWithALongLine()), out, 2));
    TextEditor *editor = m_driver->textEditor();
    const QByteArrayView document(reinterpret_cast<const char *>(editor->SendScintilla(Sci::SCI_GETCHARACTERPOINTER)),
                                  editor->SendScintilla(Sci::SCI_GETLENGTH));
    const long softBreak = long(document.indexOf("\r\n", 6));
    QVERIFY(softBreak > 6 && softBreak < document.indexOf("tail"));
    const long mask = editor->SendScintilla(Sci::SCI_GETMODEVENTMASK);
    editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0);
    editor->SendScintilla(Sci::SCI_DELETERANGE, softBreak, 1);
    editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, mask);

    QVERIFY(m_driver->start());

    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).kind, MessageBox::Kind::Error);
    QCOMPARE(m_boxes->boxes.at(0).text, QString("The text's long lines are no longer where the view shows them: "
                                                 "nothing was written. Close the text and open it again."));
    QCOMPARE(QDir(out).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QVERIFY(m_driver->button("startButton")->isEnabled());
    QVERIFY(m_driver->textView()->replaceText("still the user's\r\n"));
}

QTEST_MAIN(TestTextLease)
#include "tst_textlease.moc"

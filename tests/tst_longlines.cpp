#include "testfiles.h"
#include "windowdriver.h"
#include "ui/documentsink.h"
#include "ui/mainwindow.h"
#include "ui/texteditor.h"
#include "ui/textview.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

constexpr int Piece = int(DocumentSink::PieceBytes);

// "t00000;t00001;...": every token is unique, so a place in the line can be found by it.
QByteArray tokens(int first, int count)
{
    QByteArray line;
    for (int i = first; i < first + count; ++i)
        line += "t" + QByteArray::number(i).rightJustified(5, '0') + ";";
    return line;
}

// The text's lines as a reader counts them: CR LF ends a line, a last line may have none.
QByteArrayList linesOf(const QByteArray &text)
{
    QByteArrayList lines;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf("\r\n"); at >= 0; at = text.indexOf("\r\n", from)) {
        lines << text.mid(from, at + 2 - from);
        from = at + 2;
    }
    if (from < text.size())
        lines << text.mid(from);
    return lines;
}

QByteArray joined(const TextPieces &pieces)
{
    QByteArray bytes;
    for (QByteArrayView piece : pieces)
        bytes.append(piece);
    return bytes;
}

// The bytes the editor holds, soft breaks and all.
QByteArrayView documentOf(TextEditor *view)
{
    const long length = view->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    return {reinterpret_cast<const char *>(view->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER)),
            qsizetype(length)};
}

long positionOf(TextEditor *view, const QByteArray &token)
{
    return documentOf(view).indexOf(token);
}

} // namespace

class TestLongLines : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shownInPieces_data();
    void shownInPieces();
    void editsBesidePieceEnds();
    void undoBringsBackTheSameText();
    void copyTakesTheText();
    void partsOfAMultiMegabyteLine();

private:
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<WindowDriver> m_driver;
    std::unique_ptr<BoxCapture> m_boxes;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLongLines::init()
{
    m_boxes = std::make_unique<BoxCapture>();
    m_window = std::make_unique<MainWindow>();
    m_driver = std::make_unique<WindowDriver>(*m_window);
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestLongLines::cleanup()
{
    m_driver.reset();
    m_window.reset();
    m_boxes.reset();
}

void TestLongLines::shownInPieces_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("cut");

    const QByteArray longLine = tokens(0, 3 * Piece / 7 + 5);
    QTest::newRow("alone, no final break") << longLine << true;
    QTest::newRow("between short lines") << "head\r\n" + longLine + "\r\ntail\r\n" << true;
    QTest::newRow("two, one after another") << longLine + "\r\n" + longLine + "\r\n" << true;
    QTest::newRow("a piece long: left whole") << QByteArray(Piece, 'a') + "\r\n" << false;
    QTest::newRow("a byte longer") << QByteArray(Piece + 1, 'a') + "\r\n" << true;
    QTest::newRow("break right at a piece's end") << QByteArray(Piece, 'a') + "\r\nb" << false;
    // Two-byte characters from the first byte on, so that a piece's end falls inside one.
    QTest::newRow("characters across a piece's end") << QString(Piece, QChar(0xE9)).toUtf8() + "\r\n" << true;
    QTest::newRow("three-byte characters") << QString(Piece, QChar(0x20AC)).toUtf8() << true;
    QTest::newRow("NUL bytes") << QByteArray(3 * Piece, '\0') << true;
}

void TestLongLines::shownInPieces()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, cut);

    TextEditor *view = m_driver->textEditor();
    view->replaceText(text);
    const QByteArrayList lines = linesOf(text);
    QCOMPARE(view->lineCount(), lines.size());
    QCOMPARE(view->textBytes(), text);
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(joined(view->lines(i, i)), lines.at(i));
    QCOMPARE(joined(view->lines(0, int(lines.size()) - 1)), text);

    const long shownLines = view->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    QCOMPARE(shownLines > lines.size() + (text.endsWith('\n') ? 1 : 0), cut);
    for (long line = 0; line < shownLines; ++line) {
        const long length = view->SendScintilla(QsciScintillaBase::SCI_LINELENGTH, line);
        // A piece and the CR LF after it, at most a character's bytes over.
        QVERIFY2(length <= Piece + 2 + 3, qPrintable(QString("line %1 is %2 bytes").arg(line).arg(length)));
    }
}

// Backspace at a piece's start and Delete at a piece's end take a character of the text, as
// they would in the line shown whole; Enter inside a piece breaks the text's line.
void TestLongLines::editsBesidePieceEnds()
{
    const QByteArray text = "head\r\n" + tokens(0, 2000) + "\r\ntail\r\n";
    TextEditor *view = m_driver->textEditor();
    view->replaceText(text);
    const QByteArrayView document = documentOf(view);
    const long softBreak = document.indexOf("\r\n", document.indexOf("t00000"));
    QVERIFY(softBreak < document.indexOf("t01999"));
    QByteArray expected = text;
    // No soft break comes before it: it lies where the text's bytes do.
    const qsizetype textBreak = softBreak;
    view->setFocus();

    view->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, softBreak + 2);
    QTest::keyClick(view, Qt::Key_Backspace);
    expected.remove(textBreak - 1, 1);
    QCOMPARE(view->textBytes(), expected);

    const long pieceEnd = documentOf(view).indexOf("\r\n", documentOf(view).indexOf("t00000"));
    view->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, pieceEnd);
    QTest::keyClick(view, Qt::Key_Delete);
    expected.remove(textBreak - 1, 1);
    QCOMPARE(view->textBytes(), expected);
    QCOMPARE(view->lineCount(), 3);

    view->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, positionOf(view, "t01000"));
    QTest::keyClick(view, Qt::Key_Return);
    expected.insert(expected.indexOf("t01000"), "\r\n");
    QCOMPARE(view->textBytes(), expected);
    QCOMPARE(view->lineCount(), 4);
}

// A deletion that takes soft breaks with it, undone and redone, leaves exactly the text it
// found: the soft breaks come back as soft breaks, not as breaks of the text.
void TestLongLines::undoBringsBackTheSameText()
{
    const QByteArray text = "head\r\n" + tokens(0, 3000) + "\r\ntail\r\n";
    TextEditor *view = m_driver->textEditor();
    view->replaceText(text);
    const long shownLines = view->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);

    const long from = positionOf(view, "t00100");
    const long to = positionOf(view, "t02500");
    view->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, from, to - from);
    QByteArray deleted = text;
    deleted.remove(text.indexOf("t00100"), text.indexOf("t02500") - text.indexOf("t00100"));
    QCOMPARE(view->textBytes(), deleted);
    QCOMPARE(view->lineCount(), 3);

    view->undo();
    QCOMPARE(view->textBytes(), text);
    QCOMPARE(view->lineCount(), 3);
    QCOMPARE(view->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT), shownLines);
    view->redo();
    QCOMPARE(view->textBytes(), deleted);
    view->undo();
    QCOMPARE(view->textBytes(), text);

    // A later edit somewhere else, undone, leaves the restored soft breaks alone.
    view->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0ul, "new\r\n");
    view->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, positionOf(view, "tail"), 4);
    view->undo();
    view->undo();
    QCOMPARE(view->textBytes(), text);
    view->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, from, to - from);
    QCOMPARE(view->textBytes(), deleted);
}

void TestLongLines::copyTakesTheText()
{
    const QByteArray text = tokens(0, 2000);
    TextEditor *view = m_driver->textEditor();
    view->replaceText(text);
    const long from = positionOf(view, "t00010");
    const long to = positionOf(view, "t01500");
    view->SendScintilla(QsciScintillaBase::SCI_SETSEL, from, to);
    view->copy();
    QCOMPARE(QApplication::clipboard()->text().toUtf8(), text.mid(text.indexOf("t00010"), 1490 * 7));

    // Cut and pasted back where it was: the same text.
    view->cut();
    view->paste();
    QCOMPARE(view->textBytes(), text);
    QCOMPARE(view->lineCount(), 1);
}

// Through the window, the parts of a text with a line of megabytes (in Windows-1252, with
// characters that take two bytes in the view) are the file's own lines, byte for byte.
void TestLongLines::partsOfAMultiMegabyteLine()
{
    QByteArray longLine;
    for (int i = 0; longLine.size() < (3 << 20); ++i)
        longLine += "caf\xE9 " + QByteArray::number(i) + ",";
    const QByteArray text = "first\r\n" + longLine + "\r\nthird\r\n" + longLine + "\r\n";
    const QString source = m_dir->filePath("source.txt");
    QVERIFY(writeFile(source, text));
    QVERIFY(QDir(m_dir->path()).mkpath("out"));
    QVERIFY(m_driver->prepareRun(source, m_dir->filePath("out"), 3));
    QCOMPARE(m_driver->textView()->lineCount(), 4);
    QVERIFY(m_driver->start());
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).kind, MessageBox::Kind::Done);
    QCOMPARE(readFile(m_dir->filePath("out/Part1.txt")), QByteArray("first\r\n"));
    QCOMPARE(readFile(m_dir->filePath("out/Part2.txt")), longLine + "\r\n");
    QCOMPARE(readFile(m_dir->filePath("out/Part3.txt")), "third\r\n" + longLine + "\r\n");
}

QTEST_MAIN(TestLongLines)
#include "tst_longlines.moc"

#include "ui/documentsink.h"
#include "ui/texteditor.h"

#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QRandomGenerator>
#include <QTest>

#include <climits>
#include <deque>
#include <functional>
#include <memory>

// Every edit of a text whose long lines are shown in pieces is checked against the same edit
// of the same text shown whole: the pieces must change nothing a user can tell from the text.

namespace {

using Sci = QsciScintillaBase;

// How long the random edit run is; "--edits N" on the command line makes it longer.
int g_editsPerText = 250;
int g_texts = 4;

long send(const TextEditor &view, unsigned int message, unsigned long wParam = 0, long lParam = 0)
{
    return view.SendScintilla(message, wParam, lParam);
}

void showWhole(TextEditor &view, const QByteArray &text)
{
    DocumentSink document(view, INT_MAX / 2);
    document.append(text);
    view.showDocument(document.takeDocument());
}

void showInPieces(TextEditor &view, const QByteArray &text, qsizetype pieceBytes)
{
    DocumentSink document(view, pieceBytes);
    document.append(text);
    view.showDocument(document.takeDocument());
}

// The editor positions of the soft breaks: where a line of the editor starts at the same
// place in the text as the line before it ends.
QList<long> softBreaksOf(const TextEditor &view)
{
    QList<long> positions;
    for (long line = 1; line < send(view, Sci::SCI_GETLINECOUNT); ++line) {
        const long start = send(view, Sci::SCI_POSITIONFROMLINE, line);
        if (view.textOffset(start) == view.textOffset(start - 2))
            positions << start - 2;
    }
    return positions;
}

// The arrow marks exactly the lines on screen that go on from a piece above.
bool arrowsAreRight(const TextEditor &view, QString *wrong)
{
    const long first = send(view, Sci::SCI_GETFIRSTVISIBLELINE);
    const long last = std::min(first + send(view, Sci::SCI_LINESONSCREEN), send(view, Sci::SCI_GETLINECOUNT) - 1);
    for (long line = first; line <= last; ++line) {
        const long start = send(view, Sci::SCI_POSITIONFROMLINE, line);
        const bool continues = line > 0 && view.textOffset(start) == view.textOffset(start - 2);
        const bool marked = send(view, Sci::SCI_MARKERGET, line) != 0;
        if (continues != marked) {
            *wrong = QString("line %1: %2").arg(line).arg(marked ? "an arrow too many" : "no arrow");
            return false;
        }
    }
    return true;
}

QByteArray wordsLine(int bytes)
{
    QByteArray line;
    for (int i = 0; line.size() < bytes; ++i)
        line += "word" + QByteArray::number(i).rightJustified(5, '0') + ' ';
    return line.left(bytes);
}

QString clipboardText()
{
    return QApplication::clipboard()->text();
}

// A text view of its own, on screen (offscreen), as the user sees it.
std::unique_ptr<TextEditor> newView()
{
    auto view = std::make_unique<TextEditor>();
    view->resize(640, 320);
    view->show();
    return view;
}

} // namespace

class TestPieceEdits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void piecesEndBetweenWords_data();
    void piecesEndBetweenWords();
    void keysAcrossPieceEnds_data();
    void keysAcrossPieceEnds();
    void mouseSelectsTextNotRectangles_data();
    void mouseSelectsTextNotRectangles();
    void randomEdits();
};

void TestPieceEdits::initTestCase()
{
    // A click after a double click is a click, not a third one, a moment later.
    QApplication::setDoubleClickInterval(1);
}

void TestPieceEdits::piecesEndBetweenWords_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("lastBeforeEnd");

    QTest::newRow("words and spaces") << wordsLine(5000) << QByteArray(" ");
    QTest::newRow("tabs") << wordsLine(5000).replace(' ', '\t') << QByteArray("\t");
    QTest::newRow("comma separated numbers") << QByteArray("12345,").repeated(800) << QByteArray(",");
    QTest::newRow("no break at all") << QByteArray(5000, 'x') << QByteArray();
}

// A piece ends where the line may break, so that no word is cut: after a space, else next to
// punctuation; a line with neither is cut where a piece is full.
void TestPieceEdits::piecesEndBetweenWords()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, lastBeforeEnd);

    const auto view = newView();
    view->replaceText("head\r\n" + line + "\r\ntail");
    QCOMPARE(view->textBytes(), "head\r\n" + line + "\r\ntail");
    const QList<long> softBreaks = softBreaksOf(*view);
    QVERIFY(softBreaks.size() >= 4);
    long pieceStart = 6;
    for (long softBreak : softBreaks) {
        const long length = softBreak - pieceStart;
        QVERIFY2(length > DocumentSink::PieceBytes / 2 && length <= DocumentSink::PieceBytes,
                 qPrintable(QString("a piece of %1 bytes").arg(length)));
        if (!lastBeforeEnd.isEmpty())
            QCOMPARE(char(send(*view, Sci::SCI_GETCHARAT, softBreak - 1)), lastBeforeEnd.front());
        else
            QCOMPARE(length, DocumentSink::PieceBytes);
        pieceStart = softBreak + 2;
    }
}

void TestPieceEdits::keysAcrossPieceEnds_data()
{
    QTest::addColumn<int>("lineBytes");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("changesText");

    const auto keys = [](auto... combinations) { return QKeySequence(combinations...); };
    // Commands a plain text box does not have: they do nothing.
    QTest::newRow("Ctrl+Shift+U over a piece end") << 2800 << "around the first piece end"
                                                   << keys(Qt::CTRL | Qt::SHIFT | Qt::Key_U) << false;
    QTest::newRow("Ctrl+U over a piece end") << 2800 << "around the first piece end" << keys(Qt::CTRL | Qt::Key_U)
                                             << false;
    QTest::newRow("Ctrl+D over a piece end") << 2800 << "around the first piece end" << keys(Qt::CTRL | Qt::Key_D)
                                             << false;
    QTest::newRow("Ctrl+Shift+T in a piece") << 2800 << "in the second piece" << keys(Qt::CTRL | Qt::SHIFT | Qt::Key_T)
                                             << false;
    QTest::newRow("Ctrl+L in a piece") << 2800 << "in the second piece" << keys(Qt::CTRL | Qt::Key_L) << false;
    QTest::newRow("Ctrl+T in a piece") << 2800 << "in the second piece" << keys(Qt::CTRL | Qt::Key_T) << false;
    QTest::newRow("Alt+Shift+Down, Ctrl+C") << 2800 << "in the second piece"
                                            << keys(Qt::ALT | Qt::SHIFT | Qt::Key_Down, Qt::CTRL | Qt::Key_C) << false;
    // Commands it has: the same as on the whole line.
    QTest::newRow("Enter over a selection into the fourth piece") << 8400 << "from the start into the fourth piece"
                                                                  << keys(Qt::Key_Return) << true;
    QTest::newRow("Shift+Backspace at a piece start") << 2800 << "at the second piece's start"
                                                      << keys(Qt::SHIFT | Qt::Key_Backspace) << true;
    QTest::newRow("Backspace at a piece start") << 2800 << "at the second piece's start" << keys(Qt::Key_Backspace)
                                                << true;
    QTest::newRow("Ctrl+Backspace at a piece start") << 2800 << "at the second piece's start"
                                                     << keys(Qt::CTRL | Qt::Key_Backspace) << true;
    QTest::newRow("Delete at a piece end") << 2800 << "at the first piece's end" << keys(Qt::Key_Delete) << true;
    QTest::newRow("Ctrl+Delete at a piece end") << 2800 << "at the first piece's end" << keys(Qt::CTRL | Qt::Key_Delete)
                                                << true;
    QTest::newRow("overtype at a piece end") << 2800 << "at the first piece's end" << keys(Qt::Key_Insert, Qt::Key_X)
                                             << true;
    QTest::newRow("Enter at a piece end") << 2800 << "at the first piece's end" << keys(Qt::Key_Return) << true;
    QTest::newRow("Enter at a piece start") << 2800 << "at the second piece's start" << keys(Qt::Key_Return) << true;
    QTest::newRow("Tab over a piece end") << 2800 << "around the first piece end" << keys(Qt::Key_Tab) << true;
    QTest::newRow("Shift+Delete over a piece end") << 2800 << "around the first piece end"
                                                   << keys(Qt::SHIFT | Qt::Key_Delete) << true;
    QTest::newRow("Ctrl+Right, Ctrl+Shift+Right, Ctrl+C from a piece end")
        << 2800 << "at the first piece's end"
        << keys(Qt::CTRL | Qt::Key_Right, Qt::CTRL | Qt::SHIFT | Qt::Key_Right, Qt::CTRL | Qt::Key_C) << false;
    QTest::newRow("Ctrl+Left, Ctrl+Shift+Left, Ctrl+C from a piece start")
        << 2800 << "at the second piece's start"
        << keys(Qt::CTRL | Qt::Key_Left, Qt::CTRL | Qt::SHIFT | Qt::Key_Left, Qt::CTRL | Qt::Key_C) << false;
    QTest::newRow("Shift+Right, Shift+Left, Ctrl+C at a piece end")
        << 2800 << "at the first piece's end"
        << keys(Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right, Qt::CTRL | Qt::Key_C) << false;
}

// The keys on a text of "head", a long line in pieces and "tail", against the same keys on the
// text shown whole: the same text, selection and clipboard, and, after one paint, arrows
// exactly on the lines that go on from a piece above.
void TestPieceEdits::keysAcrossPieceEnds()
{
    QFETCH(int, lineBytes);
    QFETCH(QString, where);
    QFETCH(QKeySequence, keys);
    QFETCH(bool, changesText);

    const QByteArray text = "head\r\n" + wordsLine(lineBytes) + "\r\ntail\r\n";
    const auto pieced = newView();
    const auto whole = newView();
    pieced->replaceText(text);
    showWhole(*whole, text);
    const QList<long> softBreaks = softBreaksOf(*pieced);
    QCOMPARE(softBreaks.size(), lineBytes / 1000 + (lineBytes % 1000 > 0) - 1);
    QCOMPARE(softBreaksOf(*whole).size(), 0);

    // Where pieces join, the caret of the pieced view goes to the side the row names.
    const qint64 firstEnd = pieced->textOffset(softBreaks.at(0));
    if (where == "around the first piece end") {
        pieced->setSelection({firstEnd - 10, firstEnd + 10});
    } else if (where == "in the second piece") {
        pieced->setSelection({firstEnd + 100, firstEnd + 100});
    } else if (where == "from the start into the fourth piece") {
        pieced->setSelection({0, (pieced->textOffset(softBreaks.at(2)) + pieced->textOffset(softBreaks.at(3))) / 2});
    } else if (where == "at the first piece's end") {
        send(*pieced, Sci::SCI_SETEMPTYSELECTION, softBreaks.at(0));
    } else {
        QCOMPARE(where, QString("at the second piece's start"));
        send(*pieced, Sci::SCI_SETEMPTYSELECTION, softBreaks.at(0) + 2);
    }
    whole->setSelection(pieced->selection());
    // As the user saw it before the keys.
    pieced->grab();
    QString wrong;
    QVERIFY2(arrowsAreRight(*pieced, &wrong), qPrintable(wrong));

    QApplication::clipboard()->setText("before");
    QTest::keySequence(pieced.get(), keys);
    const QString piecedClipboard = clipboardText();
    QApplication::clipboard()->setText("before");
    QTest::keySequence(whole.get(), keys);

    QCOMPARE(pieced->textBytes(), whole->textBytes());
    QCOMPARE(pieced->lineCount(), whole->lineCount());
    QCOMPARE(piecedClipboard, clipboardText());
    QCOMPARE(pieced->selection().anchor, whole->selection().anchor);
    QCOMPARE(pieced->selection().caret, whole->selection().caret);
    QCOMPARE(pieced->textBytes() != text, changesText);
    pieced->grab();
    QVERIFY2(arrowsAreRight(*pieced, &wrong), qPrintable(wrong));
    // No piece is left empty beside a line's break: Enter where pieces join breaks the line there.
    for (long softBreak : softBreaksOf(*pieced)) {
        for (long beside : {softBreak - 1, softBreak + 2})
            QVERIFY(QByteArrayView("\r\n").indexOf(char(send(*pieced, Sci::SCI_GETCHARAT, beside))) < 0);
    }
    // Undone, the text is the loaded one again, in the same pieces.
    while (send(*pieced, Sci::SCI_CANUNDO))
        send(*pieced, Sci::SCI_UNDO);
    QCOMPARE(pieced->textBytes(), text);
    QCOMPARE(softBreaksOf(*pieced), softBreaks);
}

void TestPieceEdits::mouseSelectsTextNotRectangles_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    QTest::newRow("Ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Alt") << Qt::KeyboardModifiers(Qt::AltModifier);
    QTest::newRow("Ctrl+Alt") << (Qt::ControlModifier | Qt::AltModifier);
}

// A drag with the keys that make the editor select a rectangle of lines selects the text
// between its ends, across pieces, as any drag does; the copy holds the text's bytes.
void TestPieceEdits::mouseSelectsTextNotRectangles()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);

    const QByteArray text = "head\r\n" + wordsLine(3000) + "\r\ntail\r\n";
    const auto view = newView();
    view->replaceText(text);
    const QList<long> softBreaks = softBreaksOf(*view);
    const long from = softBreaks.at(0) - 30;
    const long to = softBreaks.at(1) + 40;
    const auto pointOf = [&view](long position) {
        return QPoint(int(send(*view, Sci::SCI_POINTXFROMPOSITION, 0, position)),
                      int(send(*view, Sci::SCI_POINTYFROMPOSITION, 0, position)) + 4);
    };
    QTest::mousePress(view->viewport(), Qt::LeftButton, modifiers, pointOf(from));
    QMouseEvent move(QEvent::MouseMove, pointOf(to), view->viewport()->mapToGlobal(pointOf(to)), Qt::NoButton,
                     Qt::LeftButton, modifiers);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, modifiers, pointOf(to));

    QVERIFY(!send(*view, Sci::SCI_SELECTIONISRECTANGLE));
    QCOMPARE(send(*view, Sci::SCI_GETSELECTIONS), 1);
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    const qint64 start = view->textOffset(from);
    QCOMPARE(clipboardText().toUtf8(), text.mid(start, view->textOffset(to) - start));
}

namespace {

// A text of short and long lines of words, spaces, punctuation and characters of two and
// three bytes, with runs that have nowhere to break.
QByteArray randomText(QRandomGenerator &random)
{
    static const QByteArrayList words = {"a", "to", "word", "pieces", "caf\xC3\xA9", "x_1", "2024", "\xE2\x82\xAC"};
    static const QByteArrayList gaps = {" ", " ", " ", "  ", ", ", ".", "\t", "-", " \xE2\x80\x94 "};
    QByteArray text;
    const int lines = random.bounded(4, 9);
    for (int line = 0; line < lines; ++line) {
        const int length = random.bounded(3) == 0 ? random.bounded(30) : random.bounded(80, 260);
        QByteArray bytes;
        while (bytes.size() < length) {
            if (random.bounded(12) == 0)
                bytes += QByteArray(random.bounded(20, 60), random.bounded(2) ? 'z' : '=');
            else
                bytes += words.at(random.bounded(words.size())) + gaps.at(random.bounded(gaps.size()));
        }
        text += bytes;
        if (line + 1 < lines || random.bounded(2))
            text += "\r\n";
    }
    return text;
}

// One pair of views, the one in pieces of a few bytes, so that edits meet many piece ends,
// and the edits made to both.
class EditRun
{
public:
    EditRun(QRandomGenerator &random, const QByteArray &text, qsizetype pieceBytes)
        : m_random(random)
        , m_text(text)
        , m_pieced(newView())
        , m_whole(newView())
    {
        showInPieces(*m_pieced, text, pieceBytes);
        showWhole(*m_whole, text);
    }

    const QByteArray &text() const { return m_text; }
    TextEditor &pieced() { return *m_pieced; }
    TextEditor &whole() { return *m_whole; }

    // A random edit, made to both views; false with what differs, once they part.
    bool editBoth(QString *difference);
    QString log() const { return QStringList(m_log.begin(), m_log.end()).join(" | "); }

private:
    bool keys(QKeyCombination key, QString *difference);
    bool typeCharacter(const QString &character, QString *difference);
    bool click(Qt::KeyboardModifiers modifiers, QString *difference);
    bool doubleClick(QString *difference);
    bool undoOrRedo(bool undo, QString *difference);
    bool same(QString *difference) const;
    // Where the offset lies in the view, and on which side of the soft breaks there.
    long positionOf(TextEditor &view, qint64 offset, bool pastSoftBreaks) const;
    void note(const QString &edit);

    QRandomGenerator &m_random;
    QByteArray m_text;
    std::unique_ptr<TextEditor> m_pieced;
    std::unique_ptr<TextEditor> m_whole;
    std::deque<QString> m_log;
};

void EditRun::note(const QString &edit)
{
    m_log.push_back(edit);
    if (m_log.size() > 12)
        m_log.pop_front();
}

bool EditRun::same(QString *difference) const
{
    const QByteArray piecedText = m_pieced->textBytes();
    const QByteArray wholeText = m_whole->textBytes();
    if (piecedText != wholeText) {
        *difference = QString("texts differ:\n  in pieces: %1\n  whole:     %2")
                          .arg(QString::fromUtf8(piecedText.toPercentEncoding(" ,.-_=")),
                               QString::fromUtf8(wholeText.toPercentEncoding(" ,.-_=")));
        return false;
    }
    const TextEditor::Selection piecedSelection = m_pieced->selection();
    const TextEditor::Selection wholeSelection = m_whole->selection();
    if (!(piecedSelection == wholeSelection)) {
        *difference = QString("selections differ: %1-%2 in pieces, %3-%4 whole")
                          .arg(piecedSelection.anchor)
                          .arg(piecedSelection.caret)
                          .arg(wholeSelection.anchor)
                          .arg(wholeSelection.caret);
        return false;
    }
    return true;
}

long EditRun::positionOf(TextEditor &view, qint64 offset, bool pastSoftBreaks) const
{
    const long anchor = send(view, Sci::SCI_GETANCHOR);
    const long caret = send(view, Sci::SCI_GETCURRENTPOS);
    view.setSelection({offset, offset});
    long position = send(view, Sci::SCI_GETCURRENTPOS);
    const auto softBreakAt = [&view](long at) {
        return send(view, Sci::SCI_GETCHARAT, at) == '\r' && view.textOffset(at + 2) == view.textOffset(at);
    };
    while (pastSoftBreaks && softBreakAt(position))
        position += 2;
    send(view, Sci::SCI_SETSEL, anchor, caret);
    return position;
}

bool EditRun::keys(QKeyCombination key, QString *difference)
{
    note(QKeySequence(key).toString());
    const bool copies = key == QKeyCombination(Qt::CTRL, Qt::Key_C) || key == QKeyCombination(Qt::CTRL, Qt::Key_X)
                        || key == QKeyCombination(Qt::CTRL, Qt::Key_Insert)
                        || key == QKeyCombination(Qt::SHIFT, Qt::Key_Delete);
    QApplication::clipboard()->setText("-");
    QTest::keyClick(m_pieced.get(), key.key(), key.keyboardModifiers());
    const QString piecedClipboard = clipboardText();
    QApplication::clipboard()->setText("-");
    QTest::keyClick(m_whole.get(), key.key(), key.keyboardModifiers());
    if (copies && piecedClipboard != clipboardText()) {
        *difference = QString("clipboards differ: \"%1\" from pieces, \"%2\" whole").arg(piecedClipboard, clipboardText());
        return false;
    }
    return same(difference);
}

bool EditRun::typeCharacter(const QString &character, QString *difference)
{
    note("type " + character);
    for (TextEditor *view : {m_pieced.get(), m_whole.get()}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(view, &press);
    }
    return same(difference);
}

bool EditRun::click(Qt::KeyboardModifiers modifiers, QString *difference)
{
    const QByteArray text = m_whole->textBytes();
    qint64 offset = m_random.bounded(text.size() + 1);
    // A place a caret can be: not inside a character or a line break.
    while (offset > 0 && offset < text.size() && ((text.at(offset) & 0xC0) == 0x80 || text.at(offset) == '\n'))
        --offset;
    const bool pastSoftBreaks = m_random.bounded(2);
    note(QString("click%1 at %2%3").arg(modifiers ? " with Shift" : "").arg(offset).arg(pastSoftBreaks ? "+" : ""));
    for (TextEditor *view : {m_pieced.get(), m_whole.get()}) {
        const long position = positionOf(*view, offset, pastSoftBreaks);
        send(*view, Sci::SCI_SCROLLRANGE, position, position);
        const QPoint point(int(send(*view, Sci::SCI_POINTXFROMPOSITION, 0, position)),
                           int(send(*view, Sci::SCI_POINTYFROMPOSITION, 0, position)) + 4);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, point);
    }
    return same(difference);
}

bool EditRun::doubleClick(QString *difference)
{
    const QByteArray text = m_whole->textBytes();
    if (text.isEmpty())
        return true;
    const qint64 offset = m_random.bounded(text.size());
    if (text.at(offset) == '\r' || text.at(offset) == '\n' || (text.at(offset) & 0xC0) == 0x80)
        return true;
    note(QString("double click at %1").arg(offset));
    for (TextEditor *view : {m_pieced.get(), m_whole.get()}) {
        // On the character: in pieces it starts the piece where one ends at it.
        const long position = positionOf(*view, offset, true);
        const long next = send(*view, Sci::SCI_POSITIONAFTER, position);
        send(*view, Sci::SCI_SCROLLRANGE, next, position);
        const int x = int(send(*view, Sci::SCI_POINTXFROMPOSITION, 0, position)
                          + send(*view, Sci::SCI_POINTXFROMPOSITION, 0, next)) / 2;
        const QPoint point(x, int(send(*view, Sci::SCI_POINTYFROMPOSITION, 0, position)) + 4);
        // As a mouse gives it: Qt Test's double click is the second press alone.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    }
    // The editor takes a click soon after a double click as a third click; the next one is
    // not. (Qt Test's wait sleeps past the timer and ends before it is told.)
    QTest::qSleep(3);
    QCoreApplication::processEvents();
    return same(difference);
}

// Where the editor took two steps as one on the whole line, it may take them one by one in
// pieces (two insertions beside a soft break are not next to each other for it): each step
// still comes back to a text that was, and the view in pieces catches up in a step or two.
bool EditRun::undoOrRedo(bool undo, QString *difference)
{
    note(undo ? "Ctrl+Z" : "Ctrl+Y");
    const auto press = [undo](TextEditor *view) {
        QTest::keyClick(view, undo ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
    };
    press(m_whole.get());
    const QByteArray wanted = m_whole->textBytes();
    press(m_pieced.get());
    for (int extra = 0; m_pieced->textBytes() != wanted && extra < 3; ++extra)
        press(m_pieced.get());
    if (m_pieced->textBytes() != wanted)
        return same(difference);
    m_pieced->setSelection(m_whole->selection());
    return same(difference);
}

bool EditRun::editBoth(QString *difference)
{
    static const QList<QKeyCombination> moves = {
        Qt::Key_Left, Qt::Key_Right, Qt::SHIFT | Qt::Key_Left, Qt::SHIFT | Qt::Key_Right,
        Qt::CTRL | Qt::Key_Left, Qt::CTRL | Qt::Key_Right, Qt::CTRL | Qt::SHIFT | Qt::Key_Left,
        Qt::CTRL | Qt::SHIFT | Qt::Key_Right,
    };
    static const QList<QKeyCombination> edits = {
        Qt::Key_Backspace, Qt::Key_Delete, Qt::SHIFT | Qt::Key_Backspace, Qt::CTRL | Qt::Key_Backspace,
        Qt::CTRL | Qt::Key_Delete, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Insert,
    };
    static const QList<QKeyCombination> clipboard = {
        Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_X, Qt::CTRL | Qt::Key_V, Qt::SHIFT | Qt::Key_Delete,
        Qt::CTRL | Qt::Key_Insert, Qt::SHIFT | Qt::Key_Insert, Qt::CTRL | Qt::Key_A,
    };
    static const QStringList characters = {"a", "z", " ", ",", "_", "7", QString::fromUtf8("\xC3\xA9"),
                                           QString::fromUtf8("\xE2\x82\xAC")};
    const int pick = m_random.bounded(100);
    if (pick < 30)
        return keys(moves.at(m_random.bounded(moves.size())), difference);
    if (pick < 48)
        return keys(edits.at(m_random.bounded(edits.size())), difference);
    if (pick < 62)
        return typeCharacter(characters.at(m_random.bounded(characters.size())), difference);
    if (pick < 70)
        return keys(clipboard.at(m_random.bounded(clipboard.size())), difference);
    if (pick < 80)
        return click(Qt::NoModifier, difference);
    if (pick < 86)
        return click(Qt::ShiftModifier, difference);
    if (pick < 92)
        return doubleClick(difference);
    if (pick < 96)
        return undoOrRedo(true, difference);
    return undoOrRedo(false, difference);
}

} // namespace

// Random edits by keys and mouse, the same on a text in pieces of 16 to 40 bytes and on the text
// shown whole, compared after each; then undone to the loaded text and redone to the end.
void TestPieceEdits::randomEdits()
{
    for (int round = 0; round < g_texts; ++round) {
        QRandomGenerator random(quint32(1000 + round));
        EditRun run(random, randomText(random), 16 + 8 * (round % 4));
        for (int edit = 0; edit < g_editsPerText; ++edit) {
            QString difference;
            if (!run.editBoth(&difference))
                QFAIL(qPrintable(QString("text %1, edit %2 (%3): %4").arg(round).arg(edit).arg(run.log(), difference)));
            if (edit % 20 == 0) {
                run.pieced().grab();
                QString wrong;
                QVERIFY2(arrowsAreRight(run.pieced(), &wrong), qPrintable(QString("text %1, edit %2: %3")
                                                                              .arg(round)
                                                                              .arg(edit)
                                                                              .arg(wrong)));
            }
        }
        for (TextEditor *view : {&run.pieced(), &run.whole()}) {
            while (send(*view, Sci::SCI_CANUNDO))
                QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(view->textBytes(), run.text());
            while (send(*view, Sci::SCI_CANREDO))
                QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        }
        // At the head of the history, which the last edits may have undone.
        QCOMPARE(run.pieced().textBytes(), run.whole().textBytes());
    }
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // "--edits N" and "--texts N" are this test's own; the rest go to Qt Test.
    QStringList arguments = QApplication::arguments();
    for (const auto &[option, value] : {std::pair{"--edits", &g_editsPerText}, std::pair{"--texts", &g_texts}}) {
        const qsizetype at = arguments.indexOf(QLatin1String(option));
        if (at >= 0 && at + 1 < arguments.size()) {
            *value = arguments.at(at + 1).toInt();
            arguments.remove(at, 2);
        }
    }
    TestPieceEdits test;
    return QTest::qExec(&test, arguments);
}

#include "tst_pieceedits.moc"

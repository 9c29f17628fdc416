#include "testdrops.h"
#include "testfiles.h"
#include "core/text/document.h"
#include "core/text/memorybudget.h"
#include "ui/controls/messagebox.h"
#include "ui/editor/documentview.h"
#include "ui/editor/textcontrol.h"
#include "ui/pane/textview.h"
#include "ui/window/filedroptarget.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The line with the place, as a reader counts lines from 0.
qint64 lineOf(const Document &document, qint64 place)
{
    return document.rowAt(place).number;
}

} // namespace

class TestDocumentView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void longLineRowsActAsWrappedLines();
    void scrollBarCoversALargeTextFromTheStart();
    void readOnlyWhileLoadingAndDisabled();
    void controlCharactersAreShown();
    void copiesGiveLineFeeds();
    void selectionTooLargeToCopyIsRefused();
    void dropsOfFilesAndOfText();
    void clicksSelectAsPlainTextEdit_data();
    void clicksSelectAsPlainTextEdit();
    void inputMethodComposesAtTheCaret();
    void keysThatAreNotTheTextsReachTheWindow();
    void contextMenuOffersWhatApplies();
    void screenReaderReadsAroundTheCaret();
    void withoutADocumentNothingHappens();
    void wheelScrollsByRows();
    void pagesMoveTheCaretAndTheView();

private:
    std::unique_ptr<Document> open(const QByteArray &bytes, bool waitForAll = true);
    // A view of the document, with a known font, shown.
    std::unique_ptr<DocumentView> show(Document *document);

    std::unique_ptr<QTemporaryDir> m_dir;
    int m_files = 0;
};

void TestDocumentView::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDocumentView::cleanup()
{
    MemoryBudget::setCeiling(-1);
    MessageBox::setHook({});
}

std::unique_ptr<Document> TestDocumentView::open(const QByteArray &bytes, bool waitForAll)
{
    const QString path = m_dir->filePath(QStringLiteral("text%1.txt").arg(m_files++));
    if (!writeFile(path, bytes))
        return nullptr;
    auto document = std::make_unique<Document>(path);
    if (waitForAll && !document->isComplete()) {
        QSignalSpy completed(document.get(), &Document::completed);
        completed.wait(60000);
    }
    return document;
}

std::unique_ptr<DocumentView> TestDocumentView::show(Document *document)
{
    auto view = std::make_unique<DocumentView>();
    view->setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    view->resize(400, 300);
    view->setDocument(document);
    view->show();
    return view;
}

// Home, End, Up and Down take the rows of a long line as a text box takes a wrapped line's:
// End goes to the end of the row on screen and leaves the caret there, Down keeps to the x.
void TestDocumentView::longLineRowsActAsWrappedLines()
{
    const QByteArray line = QByteArray("lorem ipsum dolor ").repeated(200);
    const std::unique_ptr<Document> document = open("first\n" + line + "\nlast");
    const std::unique_ptr<DocumentView> view = show(document.get());
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    const qint64 lineStart = 6;
    view->setSelection(lineStart + 3, lineStart + 3);
    const int firstRow = view->caretRect().top();
    QTest::keyClick(view.get(), Qt::Key_End);
    const qint64 cut = view->caretPosition();
    QVERIFY2(cut > lineStart + 500 && cut < lineStart + 2000, qPrintable(QString::number(cut)));
    QCOMPARE(document->text(cut - 1, cut), QStringLiteral(" "));
    // At the end of the first row, not at the start of the second, though both are one place;
    // on screen, however far right that is.
    QCOMPARE(view->caretRect().top(), firstRow);
    QVERIFY(view->viewport()->rect().contains(view->caretRect()));
    const QString next = document->text(cut, cut + 1);
    QTest::keyClicks(view.get(), "X");
    QCOMPARE(document->text(cut - 1, cut + 2), " X" + next);
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    // Where nothing says otherwise, the place of a cut is the second row's start.
    QCOMPARE(view->caretPosition(), cut);
    const int secondRow = view->caretRect().top();
    QVERIFY(secondRow > firstRow);
    QTest::keyClick(view.get(), Qt::Key_Home);
    QCOMPARE(view->caretPosition(), cut);
    QTest::keyClick(view.get(), Qt::Key_Up);
    QCOMPARE(view->caretPosition(), lineStart);
    QTest::keyClick(view.get(), Qt::Key_Right);
    QTest::keyClick(view.get(), Qt::Key_Down);
    QCOMPARE(view->caretPosition(), cut + 1);
    QCOMPARE(view->caretRect().top(), secondRow);
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ShiftModifier);
    QVERIFY(view->caretPosition() > cut + 500);
    QCOMPARE(view->anchorPosition(), cut + 1);
    QTest::keyClick(view.get(), Qt::Key_Up);
    QCOMPARE(view->caretRect().top(), firstRow);
    QCOMPARE(lineOf(*document, view->caretPosition()), 1);
    QCOMPARE(document->text(0, document->size()), "first\n" + QString::fromLatin1(line) + "\nlast");
}

// The text's size is known at once: dragging the scroll bar to its end shows the last rows of a
// text read from its file, while the file is still being read and once it is.
void TestDocumentView::scrollBarCoversALargeTextFromTheStart()
{
    MemoryBudget::setCeiling(0);
    const qint64 lines = (qint64(50) << 20) / LogLineSize;
    const std::unique_ptr<Document> document = open(logLines(0, lines), false);
    const std::unique_ptr<DocumentView> view = show(document.get());
    QScrollBar *bar = view->verticalScrollBar();
    for (const bool read : {false, true}) {
        if (read) {
            QSignalSpy completed(document.get(), &Document::completed);
            QVERIFY(document->isComplete() || completed.wait(60000));
        }
        bar->setValue(bar->maximum());
        const qint64 bottom = view->placeAt(QPointF(20, view->viewport()->height() - 8));
        QCOMPARE(document->text(document->characterStart(bottom - 1) - 14, document->size()),
                 QString::fromLatin1(logLines(lines - 1, 1)).replace("\r\n", "\n"));
        bar->setValue(bar->maximum() / 2);
        const qint64 top = view->placeAt(QPointF(20, 8));
        QVERIFY2(std::abs(top - document->size() / 2) < 64 * LogLineSize, qPrintable(QString::number(top)));
        QCOMPARE(top % LogLineSize, 0);
        bar->setValue(0);
        QCOMPARE(view->placeAt(QPointF(20, 8)), 0);
    }
}

// While the file is read the text can be looked at, not changed; nor while the view is
// disabled (a run holds the text then).
void TestDocumentView::readOnlyWhileLoadingAndDisabled()
{
    MemoryBudget::setCeiling(0);
    // Its reading ends on this thread's event loop, which nothing below runs.
    const std::unique_ptr<Document> document = open(logLines(0, 1 << 16), false);
    QVERIFY(!document->isComplete());
    DocumentView view;
    view.setDocument(document.get());
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    const QString before = document->text(0, 64);
    const auto tryToEdit = [&] {
        // Sent as they come, without QTest's warning for each key the view leaves alone.
        for (const auto &[key, modifiers, typed] :
             {std::tuple{Qt::Key_T, Qt::NoModifier, "t"}, {Qt::Key_Backspace, Qt::NoModifier, ""},
              {Qt::Key_Return, Qt::NoModifier, "\r"}, {Qt::Key_V, Qt::ControlModifier, ""},
              {Qt::Key_X, Qt::ControlModifier, ""}, {Qt::Key_Z, Qt::ControlModifier, ""}}) {
            QKeyEvent press(QEvent::KeyPress, key, modifiers, QString::fromLatin1(typed));
            QApplication::sendEvent(&view, &press);
        }
        QInputMethodEvent commit(QString(), {});
        commit.setCommitString(QStringLiteral("committed"));
        QApplication::sendEvent(&view, &commit);
        QAccessibleEditableTextInterface *editable = QAccessible::queryAccessibleInterface(&view)->editableTextInterface();
        QVERIFY(editable);
        editable->insertText(0, QStringLiteral("spoken"));
        QMimeData dropped;
        dropped.setText(QStringLiteral("dropped"));
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &drop);
    };
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(view.caretPosition(), 1);
    QVERIFY(!view.inputMethodQuery(Qt::ImEnabled).toBool());
    tryToEdit();
    QCOMPARE(document->text(0, 64), before);

    QSignalSpy completed(document.get(), &Document::completed);
    QVERIFY(completed.wait(60000));
    QVERIFY(view.inputMethodQuery(Qt::ImEnabled).toBool());
    view.setEnabled(false);
    QVERIFY(!view.inputMethodQuery(Qt::ImEnabled).toBool());
    tryToEdit();
    QCOMPARE(document->text(0, 64), before);
    QVERIFY(!document->isUndoAvailable());

    view.setEnabled(true);
    view.setSelection(0, 0);
    QTest::keyClicks(&view, "typed");
    QCOMPARE(document->text(0, 5), QStringLiteral("typed"));
}

// A character with no glyph of its own shows by its name in a box; a tab moves to its stop.
void TestDocumentView::controlCharactersAreShown()
{
    const std::unique_ptr<Document> controls = open(QByteArray("a\0b\x1B" "c\x7F" "d\tz", 9));
    const std::unique_ptr<Document> plain = open("a b c d z");
    const auto boxPixels = [this](Document *document) {
        const std::unique_ptr<DocumentView> view = show(document);
        if (!QTest::qWaitForWindowExposed(view.get()))
            return -1;
        const QImage image = view->viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == QColor(0x60, 0x60, 0x60);
        }
        return count;
    };
    // Some of the plain text's smoothed edges may be of the boxes' grey: a few.
    const int named = boxPixels(controls.get()), none = boxPixels(plain.get());
    QVERIFY2(named > none + 300, qPrintable(QStringLiteral("%1 and %2").arg(named).arg(none)));

    const std::unique_ptr<DocumentView> view = show(controls.get());
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // A tab stop every eight spaces.
    const qreal stop = 8 * QFontMetricsF(view->font()).horizontalAdvance(u' ');
    const qreal afterTab = view->placeRect(8)->left() - view->placeRect(0)->left();
    QVERIFY(view->placeRect(8)->left() > view->placeRect(7)->left());
    QVERIFY2(std::abs(afterTab - stop * std::round(afterTab / stop)) < 0.5, qPrintable(QString::number(afterTab)));
    // Each name is one character: one step over it, one Backspace deletes it.
    view->setSelection(1, 1);
    QTest::keyClick(view.get(), Qt::Key_Right);
    QCOMPARE(view->caretPosition(), 2);
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    QCOMPARE(controls->text(0, controls->size()), QString::fromUtf16(u"ab\u001Bc\u007Fd\tz"));
}

// The clipboard gets plain text with every line break as a line feed, whatever the file had.
void TestDocumentView::copiesGiveLineFeeds()
{
    const std::unique_ptr<Document> document = open("one\r\ntwo\rthree\nfour");
    DocumentView view;
    view.setDocument(document.get());
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    QCOMPARE(copied->formats(), QStringList{"text/plain"});
    QCOMPARE(copied->text(), QStringLiteral("one\ntwo\nthree\nfour"));
    view.setSelection(5, 14);
    QTest::keyClick(&view, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("two\nthree"));
    QCOMPARE(document->text(0, document->size()), QStringLiteral("one\n\nfour"));
}

// More text than the clipboard is given is refused with a message, and stays where it is. The
// view refuses; the pane around it says so.
void TestDocumentView::selectionTooLargeToCopyIsRefused()
{
    MemoryBudget::setCeiling(0);
    const qint64 lines = TextControl::CopyLimit / LogLineSize + 1;
    const std::unique_ptr<Document> document = open(logLines(0, lines));
    QVERIFY(document && document->isComplete());
    QList<MessageBox::Kind> boxes;
    QStringList messages;
    MessageBox::setHook([&](MessageBox::Kind kind, const QString &, const QString &text) {
        boxes << kind;
        messages << text;
        return false;
    });
    TextView pane;
    pane.setDocument(document.get());
    DocumentView &view = *pane.documentView();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(boxes, (QList<MessageBox::Kind>{MessageBox::Kind::Error, MessageBox::Kind::Error}));
    QCOMPARE(messages.at(0), QStringLiteral("The selection is too large to copy: 257 MB of text, of at most 256 MB."));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(document->size(), lines * LogLineSize);
    // A row less is not too much.
    view.setSelection(LogLineSize, document->size());
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(QApplication::clipboard()->text().size(), (lines - 1) * (LogLineSize - 1));
}

// Files dropped anywhere on the window are the window's to load, the view included; text
// dropped on the view goes in where it was dropped.
void TestDocumentView::dropsOfFilesAndOfText()
{
    const std::unique_ptr<Document> document = open("one two");
    QWidget window;
    auto *view = new DocumentView(&window);
    (new QVBoxLayout(&window))->addWidget(view);
    view->setDocument(document.get());
    FileDropTarget target;
    target.cover(&window, {});
    QSignalSpy dropped(&target, &FileDropTarget::dropped);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString path = m_dir->filePath(QStringLiteral("dropped.txt"));
    QVERIFY(writeFile(path, "dropped"));
    QVERIFY(dropOn(view->viewport(), path));
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped.at(0).at(0).toStringList(), QStringList{path});
    QCOMPARE(document->text(0, document->size()), QStringLiteral("one two"));

    const QPointF between = view->placeRect(3)->center();
    QMimeData text;
    text.setText(QStringLiteral(" three"));
    QDragEnterEvent enter(between.toPoint(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(between, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    QCOMPARE(document->text(0, document->size()), QStringLiteral("one three two"));
    QCOMPARE(view->caretPosition(), 9);
}

void TestDocumentView::clicksSelectAsPlainTextEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("clicks");

    const QString text = QStringLiteral("one two.three\n  four, five\nsix");
    QTest::newRow("word") << text << 5 << 2;
    QTest::newRow("after a word") << text << 7 << 2;
    QTest::newRow("punctuation") << text << 20 << 2;
    QTest::newRow("leading spaces") << text << 15 << 2;
    QTest::newRow("line's end") << text << 13 << 2;
    QTest::newRow("last word") << text << 29 << 2;
    QTest::newRow("line") << text << 18 << 3;
    QTest::newRow("last line") << text << 28 << 3;
    QTest::newRow("empty line") << QStringLiteral("a\n\nb") << 2 << 3;
}

// A double click selects what QPlainTextEdit selects, and a triple click its line, break
// included.
void TestDocumentView::clicksSelectAsPlainTextEdit()
{
    QFETCH(QString, text);
    QFETCH(int, at);
    QFETCH(int, clicks);
    const std::unique_ptr<Document> document = open(text.toUtf8());
    const std::unique_ptr<DocumentView> view = show(document.get());
    QPlainTextEdit model(text);
    model.setFont(view->font());
    model.show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()) && QTest::qWaitForWindowExposed(&model));
    QTextCursor target(model.document());
    target.setPosition(at);
    // Just right of the place, on both.
    const auto clickOn = [clicks](QWidget *viewport, QPoint point) {
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, point);
        if (clicks == 3)
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, point);
    };
    clickOn(model.viewport(), model.cursorRect(target).center() + QPoint(1, 0));
    clickOn(view->viewport(), view->placeRect(at)->center().toPoint() + QPoint(1, 0));
    const QTextCursor selected = model.textCursor();
    QCOMPARE(view->anchorPosition(), selected.anchor());
    QCOMPARE(view->caretPosition(), selected.position());
}

// Composed text shows at the caret and is not in the text until committed; an input method
// is told the caret's row and where the caret is in it.
void TestDocumentView::inputMethodComposesAtTheCaret()
{
    const std::unique_ptr<Document> document = open("one\ntwo three\nfour");
    const std::unique_ptr<DocumentView> view = show(document.get());
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    view->setSelection(8, 8);
    const QRect before = view->caretRect();
    QInputMethodEvent composing(QStringLiteral("\u4E2D\u6587"), {{QInputMethodEvent::Cursor, 1, 1, {}}});
    QApplication::sendEvent(view.get(), &composing);
    QCOMPARE(document->text(0, document->size()), QStringLiteral("one\ntwo three\nfour"));
    QCOMPARE(view->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("two three"));
    QCOMPARE(view->inputMethodQuery(Qt::ImCursorPosition).toInt(), 4);
    // The caret is the composed text's own, after its first character.
    const QRect composingCaret = view->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY(composingCaret.left() > before.translated(view->viewport()->pos()).left());
    QInputMethodEvent committing(QString(), {});
    committing.setCommitString(QStringLiteral("\u4E2D\u6587"));
    QApplication::sendEvent(view.get(), &committing);
    QCOMPARE(document->text(0, document->size()), QString::fromUtf16(u"one\ntwo \u4E2D\u6587three\nfour"));
    QCOMPARE(view->inputMethodQuery(Qt::ImCursorPosition).toInt(), 6);
    QVERIFY(view->caretRect().translated(view->viewport()->pos()).left() > composingCaret.left());
    // Composing in place of a selection takes the selection away, as in a plain text box.
    view->setSelection(0, 3);
    QCOMPARE(view->inputMethodQuery(Qt::ImCurrentSelection).toString(), QStringLiteral("one"));
    QCOMPARE(view->inputMethodQuery(Qt::ImAnchorPosition).toInt(), 0);
    QInputMethodEvent replacing(QStringLiteral("x"), {});
    QApplication::sendEvent(view.get(), &replacing);
    QVERIFY(document->text(0, document->size()).startsWith(QStringLiteral("\ntwo")));
}

// Keys a text box does not answer go on to the window's shortcuts; those it answers do not.
void TestDocumentView::keysThatAreNotTheTextsReachTheWindow()
{
    const std::unique_ptr<Document> document = open("text");
    QWidget window;
    auto *view = new DocumentView(&window);
    (new QVBoxLayout(&window))->addWidget(view);
    view->setDocument(document.get());
    QList<QKeySequence> triggered;
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::CTRL | Qt::Key_W),
                                    QKeySequence(Qt::Key_F1), QKeySequence(Qt::ALT | Qt::Key_T),
                                    QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::CTRL | Qt::Key_V)}) {
        auto *action = new QAction(&window);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, [&triggered, keys] { triggered << keys; });
        window.addAction(action);
    }
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    QTest::keyClick(view, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_F1);
    QTest::keyClick(view, Qt::Key_T, Qt::AltModifier);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(triggered, (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::CTRL | Qt::Key_W),
                                             QKeySequence(Qt::Key_F1), QKeySequence(Qt::ALT | Qt::Key_T)}));
    QCOMPARE(document->text(0, document->size()), QStringLiteral("pasted"));
}

// The menu a right click opens: what applies is enabled.
void TestDocumentView::contextMenuOffersWhatApplies()
{
    const std::unique_ptr<Document> document = open("one two");
    const std::unique_ptr<DocumentView> view = show(document.get());
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    const auto offered = [&view] {
        QStringList enabled;
        QTimer::singleShot(0, view.get(), [&enabled] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions()) {
                if (action->isEnabled() && !action->isSeparator())
                    enabled << action->text().section(u'\t', 0, 0).remove(u'&');
            }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), view->viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(view->viewport(), &event);
        return enabled;
    };
    QApplication::clipboard()->clear();
    QCOMPARE(offered(), QStringList{"Select All"});
    view->setSelection(0, 3);
    QApplication::clipboard()->setText(QStringLiteral("x"));
    QCOMPARE(offered(), (QStringList{"Cut", "Copy", "Paste", "Delete", "Select All"}));
    QTest::keyClick(view.get(), Qt::Key_Delete);
    QCOMPARE(offered(), (QStringList{"Undo", "Paste", "Select All"}));
}

// A screen reader is given the text around the caret, the caret and the selection within it,
// as they are after each move and edit; offsets count from the start of a window of rows around
// the caret, far into a text of megabytes as near its start. (Qt passes the events of moves and
// edits on only to a platform's screen reader, which a test does not have.)
void TestDocumentView::screenReaderReadsAroundTheCaret()
{
    const std::unique_ptr<Document> document = open(logLines(0, 1 << 16));
    DocumentView view;
    view.setDocument(document.get());
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(accessible && accessible->role() == QAccessible::EditableText);
    QAccessibleTextInterface *text = accessible->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, 15), QStringLiteral("line 000000000\n"));
    QCOMPARE(text->cursorPosition(), 0);

    const qint64 middle = (1 << 15) * LogLineSize + 5;
    view.setSelection(middle, middle);
    const int caret = text->cursorPosition();
    QVERIFY(text->characterCount() < 100000);
    QCOMPARE(text->text(caret - 5, caret + 10), QStringLiteral("line 000032768\n"));
    int start = 0, end = 0;
    QCOMPARE(text->textAtOffset(caret, QAccessible::LineBoundary, &start, &end), QStringLiteral("line 000032768\n"));
    QTest::keyClick(&view, Qt::Key_Down);
    QCOMPARE(text->cursorPosition(), caret + 15);

    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(text->text(start, end), QStringLiteral("0"));
    QTest::keyClicks(&view, "ab");
    const int typed = text->cursorPosition();
    QCOMPARE(text->text(typed - 7, typed + 9), QStringLiteral("line ab00032769\n"));
    accessible->editableTextInterface()->deleteText(typed - 2, typed);
    QCOMPARE(document->text(middle + 11, middle + 26), QStringLiteral("line 00032769\n"));

    // Far from where it was: the window has moved with the caret.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(text->text(text->cursorPosition() - 15, text->cursorPosition()), QStringLiteral("line 000065535\n"));
    text->setCursorPosition(text->cursorPosition() - 3);
    // Three characters back from the end: a CR LF is one.
    QCOMPARE(view.caretPosition(), document->size() - 4);
}

// With no document, or once its document is deleted, the view is empty and takes nothing in:
// keys go on to the window.
void TestDocumentView::withoutADocumentNothingHappens()
{
    std::unique_ptr<Document> document = open("text");
    const std::unique_ptr<DocumentView> view = show(document.get());
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    view->setSelection(2, 4);
    document.reset();
    QCOMPARE(view->document(), nullptr);
    QCOMPARE(view->caretPosition(), 0);
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(view.get(), &typed);
    QVERIFY(!typed.isAccepted());
    QVERIFY(!view->inputMethodQuery(Qt::ImEnabled).toBool());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QCOMPARE(view->placeAt(QPointF(50, 50)), 0);
    view->viewport()->repaint();
}

// A wheel's notch scrolls as many rows as the system says, whatever bytes they hold.
void TestDocumentView::wheelScrollsByRows()
{
    const std::unique_ptr<Document> document = open(numberedLines(200, "\n"));
    const std::unique_ptr<DocumentView> view = show(document.get());
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    const auto topLine = [&] { return lineOf(*document, view->placeAt(QPointF(30, 8))); };
    QWheelEvent down(QPointF(30, 30), view->viewport()->mapToGlobal(QPointF(30, 30)), QPoint(),
                     QPoint(0, -QWheelEvent::DefaultDeltasPerStep), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &down);
    QCOMPARE(topLine(), QApplication::wheelScrollLines());
    QApplication::sendEvent(view->viewport(), &down);
    QCOMPARE(topLine(), 2 * QApplication::wheelScrollLines());
    QCOMPARE(view->caretPosition(), 0);
}

// Page Down shows at the top the row below the last whole one, and takes the caret as many rows
// down, at its x; at the text's end the caret goes to the last row. Page Up goes back.
void TestDocumentView::pagesMoveTheCaretAndTheView()
{
    const std::unique_ptr<Document> document = open(numberedLines(200, "\n"));
    const std::unique_ptr<DocumentView> view = show(document.get());
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    const auto topLine = [&] { return lineOf(*document, view->placeAt(QPointF(30, 8))); };
    const auto caretLine = [&] { return lineOf(*document, view->caretPosition()); };
    view->setSelection(3, 3);
    const QRect start = view->caretRect();
    QTest::keyClick(view.get(), Qt::Key_PageDown);
    const qint64 page = topLine();
    QVERIFY(page > 5);
    QCOMPARE(caretLine(), page);
    QCOMPARE(view->caretRect(), start);
    QTest::keyClick(view.get(), Qt::Key_PageDown, Qt::ShiftModifier);
    QCOMPARE(caretLine(), 2 * page);
    QCOMPARE(view->anchorPosition(), document->row(page).start + 3);
    QTest::keyClick(view.get(), Qt::Key_PageUp);
    QCOMPARE(caretLine(), page);
    QCOMPARE(topLine(), page);
    for (int i = 0; i < 200 / int(page) + 2; ++i)
        QTest::keyClick(view.get(), Qt::Key_PageDown);
    QCOMPARE(caretLine(), 200);
    QCOMPARE(view->caretPosition(), document->size());
}

QTEST_MAIN(TestDocumentView)
#include "tst_documentview.moc"

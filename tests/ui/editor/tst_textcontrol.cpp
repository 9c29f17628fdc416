#include "core/text/document.h"
#include "ui/editor/rowfinder.h"
#include "ui/editor/screenrows.h"
#include "ui/editor/textcontrol.h"
#include "ui/editor/textrows.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// The rows a view would show a text of short lines on, without a view: a page of PageRows
// rows from a top row that the page keys scroll, laid out in the application's font.
class RowsWithoutView : public TextRows
{
public:
    static constexpr int PageRows = 5;

    explicit RowsWithoutView(Document &document)
        : m_finder(document)
        , m_screen(document, m_finder)
    {
        ScreenRows::Shape shape;
        shape.rows = shape.fullRows = PageRows;
        shape.font = QApplication::font();
        shape.reach = 1000;
        m_screen.setShape(shape);
        m_following = QObject::connect(&document, &Document::changed, [this](qint64 position, qint64 removed, qint64 added) {
            m_finder.forgetFrom(position);
            m_screen.follow(position, removed, added);
        });
    }
    ~RowsWithoutView() { QObject::disconnect(m_following); }

    // Short lines are never cut: a place has one row.
    ViewRow rowOf(qint64 place, bool) const override { return m_finder.rowAt(place); }
    ViewRow rowsFrom(const ViewRow &row, int count) const override { return m_screen.rowsFrom(row, count); }
    const RowLayout &layoutOf(const ViewRow &row) const override { return m_screen.layoutOf(row); }
    int pageRows() const override { return PageRows; }
    void scrollRows(int count) override { m_screen.setTop(m_screen.rowsFrom(m_screen.top(), count)); }

    const ViewRow &top() const { return m_screen.top(); }

private:
    RowFinder m_finder;
    ScreenRows m_screen;
    QMetaObject::Connection m_following;
};

bool press(TextControl &control, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const QString &text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    return control.keyPress(&event);
}

// A click at the place, on its row, as a view finds it under the mouse.
TextControl::Hit hitAt(const TextRows &rows, qint64 place)
{
    TextControl::Hit hit;
    hit.place = place;
    hit.row = rows.rowOf(place, false);
    hit.x = rows.layoutOf(hit.row).xOf(place);
    return hit;
}

} // namespace

// A control and its rows work on a text with no widget anywhere; what each does, its view is
// told in the order the view needs it.
class TestTextControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void commandsNeedNoWidget();
    void editsByAnyoneAreToldOnceTheCaretFollowed_data();
    void editsByAnyoneAreToldOnceTheCaretFollowed();
    void keysRevealTheCaretAndTheMouseOnlyWhenItMoves_data();
    void keysRevealTheCaretAndTheMouseOnlyWhenItMoves();
    void textDroppedGoesInOrMoves_data();
    void textDroppedGoesInOrMoves();

private:
    QString contents() const { return m_document->text(0, m_document->size()); }

    std::unique_ptr<Document> m_document;
    std::unique_ptr<RowsWithoutView> m_rows;
    std::unique_ptr<TextControl> m_control;
};

void TestTextControl::init()
{
    m_control.reset();
    m_rows.reset();
    m_document = std::make_unique<Document>();
    QVERIFY(m_document->isEditable());
    m_rows = std::make_unique<RowsWithoutView>(*m_document);
    m_control = std::make_unique<TextControl>(*m_rows);
    m_control->setDocument(m_document.get());
}

// Keys, the clipboard, undo and the page keys, which scroll the rows a page and take the caret
// as many rows down.
void TestTextControl::commandsNeedNoWidget()
{
    TextControl &control = *m_control;
    for (const QChar typed : QStringLiteral("hello"))
        QVERIFY(press(control, Qt::Key_unknown, Qt::NoModifier, typed));
    QVERIFY(press(control, Qt::Key_Left, Qt::ShiftModifier));
    QVERIFY(press(control, Qt::Key_Left, Qt::ShiftModifier));
    QVERIFY(press(control, Qt::Key_X, Qt::ControlModifier));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("lo"));
    QVERIFY(press(control, Qt::Key_Home));
    QVERIFY(press(control, Qt::Key_V, Qt::ControlModifier));
    QCOMPARE(contents(), QStringLiteral("lohel"));
    QVERIFY(press(control, Qt::Key_Z, Qt::ControlModifier));
    QCOMPARE(contents(), QStringLiteral("hel"));
    QVERIFY(press(control, Qt::Key_Y, Qt::ControlModifier));
    QCOMPARE(contents(), QStringLiteral("lohel"));
    QCOMPARE(control.caretPosition(), 2);
    // Keys that are not the text's are left to whoever has a use for them.
    QVERIFY(!press(control, Qt::Key_F1));

    m_document->replace(m_document->size(), m_document->size(), QStringLiteral("\n").repeated(20));
    control.setSelection(1, 1);
    QVERIFY(press(control, Qt::Key_PageDown));
    QCOMPARE(m_document->rowAt(m_rows->top().start).number, RowsWithoutView::PageRows);
    QCOMPARE(control.caretPosition(), m_document->row(RowsWithoutView::PageRows).start);
    QVERIFY(QApplication::allWidgets().isEmpty());
}

void TestTextControl::editsByAnyoneAreToldOnceTheCaretFollowed_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("moved");

    // The caret is before "three" in "one two three".
    QTest::newRow("before the caret") << 0 << 3 << QStringLiteral("1") << 6 << true;
    QTest::newRow("at the caret") << 8 << 8 << QStringLiteral("2 ") << 10 << true;
    QTest::newRow("around the caret") << 4 << 10 << QStringLiteral("X") << 5 << true;
    QTest::newRow("after the caret") << 9 << 13 << QString() << 8 << false;
}

// An edit made past the control, straight into the document, moves the caret with the text;
// the view hears of the edit once the caret has moved, and then of the caret's move.
void TestTextControl::editsByAnyoneAreToldOnceTheCaretFollowed()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, replacement);
    QFETCH(int, caret);
    QFETCH(bool, moved);
    m_document->replace(0, 0, QStringLiteral("one two three"));
    m_control->setSelection(8, 8);
    QStringList told;
    connect(m_control.get(), &TextControl::textChanged, this, [&](qint64 position, qint64 removed, qint64 added) {
        told << QStringLiteral("text %1 %2 %3, caret %4").arg(position).arg(removed).arg(added).arg(m_control->caretPosition());
    });
    connect(m_control.get(), &TextControl::caretMoved, this, [&](qint64 oldAnchor, qint64 oldPosition) {
        told << QStringLiteral("caret from %1 %2").arg(oldAnchor).arg(oldPosition);
    });
    m_document->replace(from, to, replacement);
    QStringList expected{QStringLiteral("text %1 %2 %3, caret %4").arg(from).arg(to - from).arg(replacement.size()).arg(caret)};
    if (moved)
        expected << QStringLiteral("caret from 8 8");
    QCOMPARE(told, expected);
    QCOMPARE(m_control->anchorPosition(), caret);
}

void TestTextControl::keysRevealTheCaretAndTheMouseOnlyWhenItMoves_data()
{
    QTest::addColumn<bool>("mouse");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to"); // where the mouse clicks; the key is Right
    QTest::addColumn<bool>("moves");

    QTest::newRow("a key that moves") << false << 0 << 1 << true;
    QTest::newRow("a key that stays") << false << 3 << 3 << false;
    QTest::newRow("a click that moves") << true << 0 << 2 << true;
    QTest::newRow("a click that stays") << true << 2 << 2 << false;
}

// After each command the view is told whether to bring the caret on screen, and only then
// that the caret moved: the caret's row is scrolled to before it is announced.
void TestTextControl::keysRevealTheCaretAndTheMouseOnlyWhenItMoves()
{
    QFETCH(bool, mouse);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, moves);
    m_document->replace(0, 0, QStringLiteral("abc"));
    m_control->setSelection(from, from);
    QStringList told;
    connect(m_control.get(), &TextControl::commandDone, this, [&](bool reveal) {
        told << (reveal ? QStringLiteral("reveal") : QStringLiteral("stay"));
    });
    connect(m_control.get(), &TextControl::caretMoved, this, [&] { told << QStringLiteral("moved"); });
    if (mouse) {
        m_control->mousePress(hitAt(*m_rows, to), TextControl::Press::Click);
        m_control->mouseRelease(hitAt(*m_rows, to));
    } else {
        QVERIFY(press(*m_control, Qt::Key_Right));
    }
    QCOMPARE(m_control->caretPosition(), to);
    const QStringList expected = moves ? QStringList{"reveal", "moved"} : QStringList{mouse ? "stay" : "reveal"};
    QCOMPARE(told, expected);
}

void TestTextControl::textDroppedGoesInOrMoves_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<bool>("fromHere");
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");

    // "two" is selected in "one two three", and dragged.
    QTest::newRow("moved after itself") << 13 << true << true << false << true << "one  threetwo" << 13;
    QTest::newRow("moved before itself") << 0 << true << true << false << true << "twoone  three" << 3;
    QTest::newRow("copied from here") << 13 << true << false << false << true << "one two threetwo" << 16;
    QTest::newRow("moved from elsewhere") << 0 << false << true << false << true << "twoone two three" << 3;
    QTest::newRow("onto its start") << 4 << true << true << false << false << "one two three" << 7;
    QTest::newRow("onto its middle") << 5 << true << true << false << false << "one two three" << 7;
    QTest::newRow("onto its end") << 7 << true << true << false << false << "one two three" << 7;
    QTest::newRow("onto itself from elsewhere") << 5 << false << false << false << true << "one ttwowo three" << 8;
    QTest::newRow("read-only") << 13 << true << true << true << false << "one two three" << 7;
}

// The text goes in where it is dropped and the caret after it; a move of the control's own
// text then takes it from where it was, wherever that lies; nothing goes onto the dragged text
// itself, nor into a read-only text.
void TestTextControl::textDroppedGoesInOrMoves()
{
    QFETCH(int, place);
    QFETCH(bool, fromHere);
    QFETCH(bool, move);
    QFETCH(bool, readOnly);
    QFETCH(bool, dropped);
    QFETCH(QString, text);
    QFETCH(int, caret);
    m_document->replace(0, 0, QStringLiteral("one two three"));
    m_control->setSelection(4, 7);
    m_control->setReadOnly(readOnly);
    const Qt::DropAction action = move ? Qt::MoveAction : Qt::CopyAction;
    QCOMPARE(m_control->drop(QStringLiteral("two"), place, fromHere, action), dropped);
    QCOMPARE(contents(), text);
    QCOMPARE(m_control->caretPosition(), caret);
}

QTEST_MAIN(TestTextControl)
#include "tst_textcontrol.moc"

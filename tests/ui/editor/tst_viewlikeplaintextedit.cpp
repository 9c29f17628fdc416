#include "testfiles.h"
#include "core/text/document.h"
#include "ui/editor/documentview.h"
#include "ui/editor/rowfinder.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace {

// How a text's file is written.
enum class Shape { Empty, OneCharacter, ShortLines, LongLines };

const QStringList Words = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog", "\u00E9t\u00E9",
                           "\u20AC", "\u4E2D\u6587", "\U0001F600", "e\u0301t", "x", "1.5", "a-b", "(c)", "\"q\""};
const QStringList Breaks = {"\n", "\r\n", "\r"};
// Typed one key at a time: characters of one to four bytes in UTF-8, a combining accent,
// white space and punctuation.
const QStringList Typed = {"a", "Z", " ", ".", "-", "\u00E9", "\u20AC", "\u4E2D", "\U0001F600", "\u0301", "7"};

QString randomLine(QRandomGenerator &random, int words)
{
    QString line;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            line += random.bounded(8) == 0 ? QStringLiteral("  ") : random.bounded(8) == 0 ? QStringLiteral("\t") : QStringLiteral(" ");
        line += Words.at(random.bounded(Words.size()));
    }
    if (random.bounded(6) == 0)
        line.prepend(QStringLiteral("  "));
    return line;
}

QString randomText(QRandomGenerator &random, Shape shape)
{
    switch (shape) {
    case Shape::Empty:
        return QString();
    case Shape::OneCharacter:
        return Typed.at(random.bounded(Typed.size()));
    case Shape::ShortLines:
    case Shape::LongLines:
        break;
    }
    QString text;
    const int lines = random.bounded(1, 12);
    for (int i = 0; i < lines; ++i) {
        const bool empty = random.bounded(5) == 0;
        const int words = shape == Shape::LongLines && random.bounded(3) == 0 ? random.bounded(250, 500) : random.bounded(1, 10);
        text += empty ? QString() : randomLine(random, words);
        if (i + 1 < lines || random.bounded(2) == 0)
            text += Breaks.at(random.bounded(Breaks.size()));
    }
    return text;
}

// A text short enough for a message: its start and end.
QString shortened(const QString &text)
{
    return text.size() <= 240 ? text : text.left(120) + QStringLiteral(" [...] ") + text.right(120);
}

// The model's text with each line break as "\n", its other characters as they are.
QString modelText(const QPlainTextEdit &model)
{
    return model.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

struct KeyChoice
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char *name;
};

// Keys that go by rows: a long line's rows are not the model's lines.
const KeyChoice RowKeys[] = {
    {Qt::Key_Home, Qt::NoModifier, "Home"},       {Qt::Key_End, Qt::NoModifier, "End"},
    {Qt::Key_Up, Qt::NoModifier, "Up"},           {Qt::Key_Down, Qt::NoModifier, "Down"},
    {Qt::Key_Home, Qt::ShiftModifier, "S+Home"},  {Qt::Key_End, Qt::ShiftModifier, "S+End"},
    {Qt::Key_Up, Qt::ShiftModifier, "S+Up"},      {Qt::Key_Down, Qt::ShiftModifier, "S+Down"},
};

const KeyChoice OtherKeys[] = {
    {Qt::Key_Left, Qt::NoModifier, "Left"},
    {Qt::Key_Right, Qt::NoModifier, "Right"},
    {Qt::Key_Left, Qt::ShiftModifier, "S+Left"},
    {Qt::Key_Right, Qt::ShiftModifier, "S+Right"},
    {Qt::Key_Left, Qt::ControlModifier, "C+Left"},
    {Qt::Key_Right, Qt::ControlModifier, "C+Right"},
    {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, "CS+Left"},
    {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, "CS+Right"},
    {Qt::Key_Home, Qt::ControlModifier, "C+Home"},
    {Qt::Key_End, Qt::ControlModifier, "C+End"},
    {Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, "CS+Home"},
    {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, "CS+End"},
    {Qt::Key_Backspace, Qt::NoModifier, "Backspace"},
    {Qt::Key_Backspace, Qt::ShiftModifier, "S+Backspace"},
    {Qt::Key_Delete, Qt::NoModifier, "Delete"},
    {Qt::Key_Backspace, Qt::ControlModifier, "C+Backspace"},
    {Qt::Key_Delete, Qt::ControlModifier, "C+Delete"},
    {Qt::Key_Return, Qt::NoModifier, "Return"},
    {Qt::Key_Enter, Qt::KeypadModifier, "Keypad Enter"},
    {Qt::Key_Tab, Qt::NoModifier, "Tab"},
    {Qt::Key_Insert, Qt::NoModifier, "Insert"},
    {Qt::Key_A, Qt::ControlModifier, "C+A"},
    {Qt::Key_C, Qt::ControlModifier, "C+C"},
    {Qt::Key_X, Qt::ControlModifier, "C+X"},
    {Qt::Key_V, Qt::ControlModifier, "C+V"},
    {Qt::Key_Insert, Qt::ControlModifier, "C+Insert"},
    {Qt::Key_Insert, Qt::ShiftModifier, "S+Insert"},
    {Qt::Key_Delete, Qt::ShiftModifier, "S+Delete"},
};

QString keyText(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier)
        return QString();
    switch (key) {
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    case Qt::Key_Delete:
        return QStringLiteral("\x7F");
    default:
        return QString();
    }
}

// A press and a release, as a keyboard sends them, the shortcut override first.
void pressKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QKeyEvent shortcut(QEvent::ShortcutOverride, key, modifiers, text);
    QApplication::sendEvent(widget, &shortcut);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

// Clicks at a point that need not be a whole pixel's, as a precise pointer does.
void clickAt(QWidget *viewport, QPointF point, Qt::KeyboardModifiers modifiers)
{
    const QPointF global = viewport->mapToGlobal(point);
    QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(viewport, &release);
}

// The plain text box, telling where exactly a caret lies (its cursorRect() is rounded).
class PlainTextModel : public QPlainTextEdit
{
public:
    QPointF caretPoint(int position) const
    {
        const QTextBlock block = document()->findBlock(position);
        const int inBlock = position - block.position();
        // Laid out first: the model lays out its blocks as they come on screen.
        const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
        const QTextLine line = block.layout()->lineForTextPosition(inBlock);
        return QPointF(box.left() + line.cursorToX(inBlock), box.top() + line.y() + line.height() / 2);
    }
};

} // namespace

class TestViewLikePlainTextEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void randomSteps_data();
    void randomSteps();
    void keysFromInsideGraphemes_data();
    void keysFromInsideGraphemes();
    void clicksAfterAnEditGoByCharacters_data();
    void clicksAfterAnEditGoByCharacters();
    void inputMethodCommitOverASelectionIsOneStep_data();
    void inputMethodCommitOverASelectionIsOneStep();

private:
    // The loaded text, shown in the view and in the model.
    void load(const QByteArray &bytes);
    // One, two or three clicks on both, just right of the model's place.
    void clickOnBothAt(int at, int clicks, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void commitToBoth(const QString &committed, int replacementStart, int replacementLength);
    void step();
    void pressOnBoth(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text);
    void typeOnBoth(const QString &typed);
    void clickOnBoth();
    void commitOnBoth();
    bool hasLongLines() const;
    bool isAccented(int direction) const;
    // Text, caret and anchor of both, compared; false with a message when they differ.
    bool agree(QString *difference) const;

    QTemporaryDir m_dir;
    QRandomGenerator m_random;
    std::unique_ptr<Document> m_document;
    std::unique_ptr<DocumentView> m_view;
    std::unique_ptr<PlainTextModel> m_model;
    QStringList m_steps;
};

void TestViewLikePlainTextEdit::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestViewLikePlainTextEdit::randomSteps_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<int>("texts");

    QTest::newRow("empty") << int(Shape::Empty) << QByteArray("UTF-8") << 8;
    QTest::newRow("one character") << int(Shape::OneCharacter) << QByteArray("UTF-8") << 6;
    QTest::newRow("short lines") << int(Shape::ShortLines) << QByteArray("UTF-8") << 30;
    QTest::newRow("short lines, UTF-16") << int(Shape::ShortLines) << QByteArray("UTF-16LE") << 8;
    QTest::newRow("long lines") << int(Shape::LongLines) << QByteArray("UTF-8") << 10;
}

void TestViewLikePlainTextEdit::load(const QByteArray &bytes)
{
    static int files = 0;
    const QString path = m_dir.filePath(QStringLiteral("text%1.txt").arg(files++));
    QVERIFY(writeFile(path, bytes));
    m_view.reset();
    m_document = std::make_unique<Document>(path);
    if (!m_document->isComplete()) {
        QSignalSpy completed(m_document.get(), &Document::completed);
        QVERIFY(completed.wait(10000));
    }
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    m_view = std::make_unique<DocumentView>();
    m_view->setFont(font);
    m_view->resize(520, 320);
    m_view->setDocument(m_document.get());
    m_view->show();
    m_model = std::make_unique<PlainTextModel>();
    m_model->setFont(font);
    m_model->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_model->setTabStopDistance(8 * QFontMetricsF(font).horizontalAdvance(u' '));
    m_model->resize(520, 320);
    m_model->setPlainText(m_document->text(0, m_document->size()));
    m_model->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    QVERIFY(QTest::qWaitForWindowExposed(m_model.get()));
}

// Whether the line above or below the caret's has an accent of its own: the model's
// QTextLine::xToCursor may answer far off beside one, where the view finds the nearest place.
bool TestViewLikePlainTextEdit::isAccented(int direction) const
{
    const QTextBlock caretBlock = m_model->textCursor().block();
    const QTextBlock block = direction < 0 ? caretBlock.previous() : caretBlock.next();
    const QString text = block.isValid() ? block.text() : QString();
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isMark(); });
}

bool TestViewLikePlainTextEdit::hasLongLines() const
{
    for (qint64 n = 0; n <= m_document->breakCount(); ++n) {
        const Document::Row row = m_document->row(n);
        if (row.end - row.start > RowFinder::RowBytes)
            return true;
    }
    return false;
}

bool TestViewLikePlainTextEdit::agree(QString *difference) const
{
    QList<qint64> places;
    const QString text = m_document->text(0, m_document->size(), &places);
    const QString model = modelText(*m_model);
    if (text != model) {
        *difference = QStringLiteral("text \"%1\", model \"%2\"").arg(shortened(text), shortened(model));
        return false;
    }
    const QTextCursor cursor = m_model->textCursor();
    const qint64 caret = places.at(cursor.position()), anchor = places.at(cursor.anchor());
    if (m_view->caretPosition() != caret || m_view->anchorPosition() != anchor) {
        *difference = QStringLiteral("anchor and caret %1-%2, model %3-%4 (places %5-%6)")
                          .arg(m_view->anchorPosition()).arg(m_view->caretPosition())
                          .arg(cursor.anchor()).arg(cursor.position()).arg(anchor).arg(caret);
        return false;
    }
    if (m_view->isOvertypeOn() != m_model->overwriteMode()) {
        *difference = QStringLiteral("overtype");
        return false;
    }
    return true;
}

void TestViewLikePlainTextEdit::pressOnBoth(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    pressKey(m_view.get(), key, modifiers, text);
    // Insert toggles the view's overtype; a plain text box has it only as a property.
    if (key == Qt::Key_Insert && modifiers == Qt::NoModifier)
        m_model->setOverwriteMode(!m_model->overwriteMode());
    else
        pressKey(m_model.get(), key, modifiers, text);
}

void TestViewLikePlainTextEdit::typeOnBoth(const QString &typed)
{
    m_steps << QStringLiteral("type \"%1\"").arg(typed);
    pressKey(m_view.get(), Qt::Key_unknown, Qt::NoModifier, typed);
    pressKey(m_model.get(), Qt::Key_unknown, Qt::NoModifier, typed);
}

// A click, or a Shift+click, on a place between graphemes, or past the end of its line.
void TestViewLikePlainTextEdit::clickOnBoth()
{
    const QString text = modelText(*m_model);
    const int choice = m_random.bounded(6);
    int target = choice == 0 ? 0 : choice == 1 ? int(text.size()) : int(m_random.bounded(text.size() + 1));
    // Between graphemes, where a caret can be.
    const QTextBlock block = m_model->document()->findBlock(target);
    const QString blockText = block.text();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, blockText);
    graphemes.setPosition(target - block.position());
    if (!blockText.isEmpty() && !graphemes.isAtBoundary())
        target = block.position() + int(graphemes.toPreviousBoundary());
    const bool pastEnd = m_random.bounded(4) == 0;
    if (pastEnd)
        target = block.position() + block.length() - 1;
    const bool shift = m_random.bounded(3) == 0;
    m_steps << QStringLiteral("%1click at %2%3").arg(shift ? "shift+" : "").arg(target).arg(pastEnd ? " past the end" : "");
    QList<qint64> places;
    m_document->text(0, m_document->size(), &places);
    const qint64 place = places.at(target);
    // Both scrolled to the place's line, with no horizontal scrolling.
    m_model->verticalScrollBar()->setValue(block.blockNumber());
    m_model->horizontalScrollBar()->setValue(0);
    m_view->ensureVisible(place);
    m_view->horizontalScrollBar()->setValue(0);
    QPointF modelPoint = m_model->caretPoint(target);
    // A grapheme of no width (a lone accent) has two places at one x: a click there is a toss.
    QTextCursor at(m_model->document());
    at.setPosition(target);
    // Nor is one on a line with an accent of its own: the model's QTextLine::xToCursor may
    // answer far off on it, where the view finds the nearest place.
    const QString line = block.text();
    if (std::any_of(line.begin(), line.end(), [](QChar c) { return c.isMark(); })) {
        m_steps.back() += QStringLiteral(" (on an accented line, not made)");
        return;
    }
    for (const auto move : {QTextCursor::PreviousCharacter, QTextCursor::NextCharacter}) {
        QTextCursor beside = at;
        if (!pastEnd && beside.movePosition(move) && beside.block() == at.block()
            && m_model->caretPoint(beside.position()).x() == modelPoint.x()) {
            m_steps.back() += QStringLiteral(" (no width, not made)");
            return;
        }
    }
    const std::optional<QRectF> rect = m_view->placeRect(place);
    QVERIFY(rect);
    QPointF viewPoint(rect->left(), rect->center().y());
    // Somewhere on the grapheme after the place, clear of its middle: nearer the place or the
    // next one (and on the grapheme, as overtype mode takes clicks).
    QTextCursor next = at;
    qreal right = 30;
    if (!pastEnd) {
        const bool onGrapheme = next.movePosition(QTextCursor::NextCharacter) && next.block() == at.block();
        const qreal width = onGrapheme ? m_model->caretPoint(next.position()).x() - modelPoint.x() : 10;
        static const qreal Fractions[] = {0.1, 0.3, 0.4, 0.6, 0.7, 0.9};
        right = width * Fractions[m_random.bounded(int(std::size(Fractions)))];
    }
    // At a whole pixel, as a mouse at a scale of 1 gives it (and the model looks no closer).
    modelPoint = QPointF(std::round(modelPoint.x() + right), std::round(modelPoint.y()));
    viewPoint = QPointF(std::round(viewPoint.x() + right), std::round(viewPoint.y()));
    if (modelPoint.x() >= m_model->viewport()->width() || viewPoint.x() >= m_view->viewport()->width()) {
        m_steps.back() += QStringLiteral(" (off screen, not made)");
        return;
    }
    const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
    clickAt(m_view->viewport(), viewPoint, modifiers);
    clickAt(m_model->viewport(), modelPoint, modifiers);
}

// An input method's commit: text in place of the selection or typed over in overtype mode,
// now and then with a few characters before or after the caret replaced.
void TestViewLikePlainTextEdit::commitOnBoth()
{
    const QString committed = Typed.at(m_random.bounded(Typed.size())) + (m_random.bounded(2) ? Typed.at(m_random.bounded(Typed.size())) : QString());
    const QTextCursor cursor = m_model->textCursor();
    const int size = int(modelText(*m_model).size());
    int start = 0, length = 0;
    if (!cursor.hasSelection() && m_random.bounded(3) == 0) {
        start = int(m_random.bounded(-std::min(cursor.position(), 2), 1));
        length = int(m_random.bounded(std::min(2, size - (cursor.position() + start)) + 1));
        // Whole characters only, as input methods replace them.
        const QString text = modelText(*m_model);
        const int from = cursor.position() + start;
        if ((from < size && text.at(from).isLowSurrogate()) || (from + length < size && text.at(from + length).isLowSurrogate()))
            start = length = 0;
    }
    m_steps << QStringLiteral("commit \"%1\" replacing %2,%3").arg(committed).arg(start).arg(length);
    QInputMethodEvent event(QString(), {});
    event.setCommitString(committed, start, length);
    QApplication::sendEvent(m_view.get(), &event);
    if (m_model->overwriteMode() && start == 0 && length == 0 && !cursor.hasSelection()) {
        // A plain text box's input method inserts; typing over is the view's, as its keys do
        // where nothing is selected.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, committed);
        for (qsizetype from = 0, to = graphemes.toNextBoundary(); to > 0; from = to, to = graphemes.toNextBoundary())
            pressKey(m_model.get(), Qt::Key_unknown, Qt::NoModifier, committed.mid(from, to - from));
    } else {
        QInputMethodEvent modelEvent(QString(), {});
        modelEvent.setCommitString(committed, start, length);
        QApplication::sendEvent(m_model.get(), &modelEvent);
    }
}

void TestViewLikePlainTextEdit::step()
{
    // Faults hide at the text's ends: one step in eight starts from one of them, with nothing
    // before the caret or nothing after it.
    if (m_random.bounded(8) == 0) {
        const bool end = m_random.bounded(2);
        m_steps << QString::fromLatin1(end ? "(to the end)" : "(to the start)");
        pressOnBoth(end ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier, QString());
    }
    const int kind = m_random.bounded(100);
    if (kind < 12) {
        typeOnBoth(Typed.at(m_random.bounded(Typed.size())));
    } else if (kind < 20) {
        clickOnBoth();
    } else if (kind < 25) {
        commitOnBoth();
    } else if (kind < 45 && !hasLongLines()) {
        const KeyChoice &key = RowKeys[m_random.bounded(int(std::size(RowKeys)))];
        if ((key.key == Qt::Key_Up || key.key == Qt::Key_Down) && isAccented(key.key == Qt::Key_Up ? -1 : 1)) {
            m_steps << QStringLiteral("%1 (to an accented line, not made)").arg(key.name);
            return;
        }
        m_steps << QString::fromLatin1(key.name);
        pressOnBoth(key.key, key.modifiers, keyText(key.key, key.modifiers));
    } else {
        const KeyChoice &key = OtherKeys[m_random.bounded(int(std::size(OtherKeys)))];
        m_steps << QString::fromLatin1(key.name);
        pressOnBoth(key.key, key.modifiers, keyText(key.key, key.modifiers));
    }
}

// Random keys, typing, clicks and input-method commits on the view and on a plain text box
// with the same text, compared after each; then undone back to the loaded text.
void TestViewLikePlainTextEdit::randomSteps()
{
    QFETCH(int, shape);
    QFETCH(QByteArray, encoding);
    QFETCH(int, texts);
    m_random.seed(quint32(qHash(QByteArray(QTest::currentDataTag()))));
    for (int round = 0; round < texts; ++round) {
        const QString original = randomText(m_random, Shape(shape));
        // UTF-8 without a mark, as most files are; UTF-16 with one, as it must be.
        QStringEncoder encoder(encoding.constData(), encoding == "UTF-8" ? QStringEncoder::Flag::Default
                                                                           : QStringEncoder::Flag::WriteBom);
        load(encoder.encode(original));
        if (QTest::currentTestFailed())
            return;
        m_steps.clear();
        QString difference;
        for (int i = 0; i < 150; ++i) {
            const QTextCursor before = m_model->textCursor();
            const QString state = QStringLiteral("%1-%2%3 of \"%4\"").arg(before.anchor()).arg(before.position())
                                      .arg(m_model->overwriteMode() ? " overtyping" : "", shortened(modelText(*m_model)));
            step();
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(agree(&difference),
                     qPrintable(QStringLiteral("round %1: %2 on %3 gives %4\n  (steps: %5)")
                                    .arg(round).arg(m_steps.back(), state, difference, m_steps.join(", "))));
        }
        for (int undo = 0; m_document->isUndoAvailable() || m_model->document()->isUndoAvailable(); ++undo) {
            QVERIFY2(undo < 1000, "undo never ends");
            pressOnBoth(Qt::Key_Z, Qt::ControlModifier, QString());
        }
        // The texts only: the steps are grouped by each one's own history (see the report on
        // Document's grouping), and the caret goes where the last step undone was.
        QCOMPARE(m_document->text(0, m_document->size()), modelText(*m_model));
        QCOMPARE(modelText(*m_model), QString(original).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n'));
    }
}

void TestViewLikePlainTextEdit::keysFromInsideGraphemes_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    const KeyChoice keys[] = {
        {Qt::Key_Delete, Qt::NoModifier, "Delete"},         {Qt::Key_Backspace, Qt::NoModifier, "Backspace"},
        {Qt::Key_Right, Qt::NoModifier, "Right"},           {Qt::Key_Left, Qt::NoModifier, "Left"},
        {Qt::Key_Right, Qt::ShiftModifier, "S+Right"},      {Qt::Key_Left, Qt::ShiftModifier, "S+Left"},
        {Qt::Key_Right, Qt::ControlModifier, "C+Right"},    {Qt::Key_Left, Qt::ControlModifier, "C+Left"},
        {Qt::Key_Delete, Qt::ControlModifier, "C+Delete"},  {Qt::Key_Backspace, Qt::ControlModifier, "C+Backspace"},
    };
    for (const QByteArray &encoding : {QByteArray("UTF-8"), QByteArray("UTF-16LE")}) {
        for (const KeyChoice &key : keys)
            QTest::addRow("%s, %s", key.name, encoding.constData()) << encoding << int(key.key) << int(key.modifiers);
    }
}

// A paste, an input method or a file can leave the caret between the code points of one
// grapheme: a key from there goes as in a plain text box, to the grapheme's end or start as
// the whole line has them, whatever lies before the place. Each code point's place of graphemes
// of every kind is tried: a joiner's sequence, skin tones, flags (paired from the start of their
// run, here longer than the text a step looks at first), tags, combining accents, a Hangul
// syllable of three letters, and line breaks.
void TestViewLikePlainTextEdit::keysFromInsideGraphemes()
{
    QFETCH(QByteArray, encoding);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    const QString text = QStringLiteral("a\U0001F44D\U0001F3FD\u200D\U0001F469 b\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA e\u0301\u0302x\r\n")
        + QStringLiteral("\u1112\u1161\u11AB \U0001F468\u200D\U0001F469\u200D\U0001F467, ")
        + QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F z\r\n")
        + QStringLiteral("q") + QStringLiteral("\U0001F1EF\U0001F1F5").repeated(80) + QStringLiteral("\nend");
    QStringEncoder encoder(encoding.constData(), encoding == "UTF-8" ? QStringEncoder::Flag::Default : QStringEncoder::Flag::WriteBom);
    load(encoder.encode(text));
    if (QTest::currentTestFailed())
        return;
    QList<qint64> places;
    const QString shown = m_document->text(0, m_document->size(), &places);
    QString difference;
    for (int at = 0; at <= shown.size(); ++at) {
        if (at > 0 && at < shown.size() && shown.at(at).isLowSurrogate())
            continue;
        m_view->setSelection(places.at(at), places.at(at));
        QTextCursor cursor(m_model->document());
        cursor.setPosition(at);
        m_model->setTextCursor(cursor);
        pressOnBoth(Qt::Key(key), Qt::KeyboardModifiers(modifiers), keyText(Qt::Key(key), Qt::KeyboardModifiers(modifiers)));
        QVERIFY2(agree(&difference), qPrintable(QStringLiteral("from %1: %2").arg(at).arg(difference)));
        // Back to the text as loaded, for the next place.
        if (m_document->isUndoAvailable()) {
            pressOnBoth(Qt::Key_Z, Qt::ControlModifier, QString());
            QCOMPARE(modelText(*m_model), shown);
            QCOMPARE(m_document->text(0, m_document->size()), shown);
        }
    }
}

void TestViewLikePlainTextEdit::clickOnBothAt(int at, int clicks, Qt::KeyboardModifiers modifiers)
{
    QList<qint64> places;
    m_document->text(0, m_document->size(), &places);
    QTextCursor target(m_model->document());
    target.setPosition(at);
    const std::optional<QRectF> rect = m_view->placeRect(places.at(at));
    QVERIFY(rect);
    const std::pair<QWidget *, QPoint> points[] = {{m_view->viewport(), rect->center().toPoint() + QPoint(1, 0)},
                                                   {m_model->viewport(), m_model->cursorRect(target).center() + QPoint(1, 0)}};
    for (const auto &[viewport, point] : points) {
        if (clicks == 1)
            QTest::mouseClick(viewport, Qt::LeftButton, modifiers, point);
        else
            QTest::mouseDClick(viewport, Qt::LeftButton, modifiers, point);
        if (clicks == 3)
            QTest::mouseClick(viewport, Qt::LeftButton, modifiers, point);
    }
}

void TestViewLikePlainTextEdit::commitToBoth(const QString &committed, int replacementStart, int replacementLength)
{
    for (QWidget *widget : {static_cast<QWidget *>(m_view.get()), static_cast<QWidget *>(m_model.get())}) {
        QInputMethodEvent event(QString(), {});
        event.setCommitString(committed, replacementStart, replacementLength);
        QApplication::sendEvent(widget, &event);
    }
}

void TestViewLikePlainTextEdit::clicksAfterAnEditGoByCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed"); // at the text's end, before the clicks
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("clickAt");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<int>("replacementStart");
    QTest::addColumn<int>("replacementLength");
    QTest::addColumn<int>("shiftClickAt");

    const QString lines = QStringLiteral("ab\nc\nxyz");
    const QString words = QStringLiteral("one two\nthree");
    const QString euros = QStringLiteral("\u20AC\u20AC\u20AC");
    // The line clicked on goes, and three characters of three bytes take the place of the break
    // before it: the line's places are now inside them.
    QTest::newRow("line, commit over the break before") << lines << "" << 3 << 6 << "commit" << euros << -1 << 1 << 4;
    QTest::newRow("line, commit over the break, further on") << lines << "" << 3 << 6 << "commit" << euros << -1 << 1 << 6;
    QTest::newRow("line, commit") << lines << "" << 3 << 6 << "commit" << euros << 0 << 0 << 1;
    QTest::newRow("line, paste") << lines << "" << 3 << 6 << "paste" << euros << 0 << 0 << 1;
    QTest::newRow("line, undo") << QStringLiteral("ab\nc\n") << "xyz" << 3 << 6 << "undo" << "" << 0 << 0 << 1;
    QTest::newRow("line, typing") << lines << "" << 3 << 6 << "type" << "Q" << 0 << 0 << 1;
    QTest::newRow("word, commit over the space before") << words << "" << 2 << 5 << "commit" << "X" << -1 << 1 << 7;
    QTest::newRow("word, paste") << words << "" << 2 << 5 << "paste" << euros << 0 << 0 << 9;
    QTest::newRow("word, undo") << QStringLiteral("one ") << "two" << 2 << 5 << "undo" << "" << 0 << 0 << 1;
}

// After a double or triple click the mouse selects by words or lines, as in a plain text box,
// until the text changes: the word or line it took stands for nothing then. A Shift+click after
// any edit (an input method's commit, a paste, an undo, typing) selects from the caret to the
// place clicked, and what is typed next takes exactly that.
void TestViewLikePlainTextEdit::clicksAfterAnEditGoByCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(int, clicks);
    QFETCH(int, clickAt);
    QFETCH(QString, edit);
    QFETCH(QString, inserted);
    QFETCH(int, replacementStart);
    QFETCH(int, replacementLength);
    QFETCH(int, shiftClickAt);
    for (const QByteArray &encoding : {QByteArray("UTF-8"), QByteArray("UTF-16LE")}) {
        QStringEncoder encoder(encoding.constData(), encoding == "UTF-8" ? QStringEncoder::Flag::Default : QStringEncoder::Flag::WriteBom);
        load(encoder.encode(text));
        if (QTest::currentTestFailed())
            return;
        QString difference;
        pressOnBoth(Qt::Key_End, Qt::ControlModifier, QString());
        for (const QChar c : typed)
            pressOnBoth(Qt::Key_unknown, Qt::NoModifier, QString(c));
        clickOnBothAt(clickAt, clicks);
        QVERIFY2(agree(&difference), qPrintable(QStringLiteral("%1, clicked: %2").arg(encoding, difference)));
        if (edit == "commit") {
            commitToBoth(inserted, replacementStart, replacementLength);
        } else if (edit == "paste") {
            QApplication::clipboard()->setText(inserted);
            m_view->paste();
            m_model->paste();
        } else if (edit == "undo") {
            m_view->undo();
            m_model->undo();
        } else {
            pressOnBoth(Qt::Key_unknown, Qt::NoModifier, inserted);
        }
        QVERIFY2(agree(&difference), qPrintable(QStringLiteral("%1, edited: %2").arg(encoding, difference)));
        clickOnBothAt(shiftClickAt, 1, Qt::ShiftModifier);
        QVERIFY2(agree(&difference), qPrintable(QStringLiteral("%1, Shift+clicked: %2").arg(encoding, difference)));
        pressOnBoth(Qt::Key_unknown, Qt::NoModifier, QStringLiteral("T"));
        QVERIFY2(agree(&difference), qPrintable(QStringLiteral("%1, typed over: %2").arg(encoding, difference)));
    }
}

void TestViewLikePlainTextEdit::inputMethodCommitOverASelectionIsOneStep_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("clickAt");
    QTest::addColumn<int>("shiftClickAt"); // -1 for none
    QTest::addColumn<QString>("committed");
    QTest::addColumn<int>("replacementStart");
    QTest::addColumn<int>("replacementLength");

    const QString words = QStringLiteral("abc def ghi");
    const QString lines = QStringLiteral("ab\nc\nxyz");
    const QString euros = QStringLiteral("\u20AC\u20AC\u20AC");
    // A word selected by a double click, the commit taking characters around the caret as the
    // text is once the word is gone.
    QTest::newRow("word, one before") << words << 2 << 5 << -1 << "X" << -1 << 1;
    QTest::newRow("word, one after") << words << 2 << 5 << -1 << "X" << 0 << 1;
    QTest::newRow("word, across") << words << 2 << 5 << -1 << "X" << -1 << 2;
    QTest::newRow("word, one apart before") << words << 2 << 5 << -1 << "X" << -2 << 1;
    QTest::newRow("word, one apart after") << words << 2 << 5 << -1 << "X" << 1 << 1;
    QTest::newRow("word, nothing committed") << words << 2 << 5 << -1 << "" << -1 << 1;
    QTest::newRow("word, nothing committed or replaced") << words << 2 << 5 << -1 << "" << -1 << 0;
    QTest::newRow("line, the break before") << lines << 3 << 6 << -1 << euros << -1 << 1;
    QTest::newRow("line, across a break") << lines << 3 << 3 << -1 << euros << -1 << 2;
    QTest::newRow("lines, by Shift+click") << lines << 3 << 1 << 6 << euros << -1 << 1;
    QTest::newRow("characters, by Shift+click") << words << 1 << 9 << 2 << "X" << -1 << 2;
}

// An input method's commit takes the selection's place and replaces characters beside it in
// one step, as in a plain text box: the text, the caret and the anchor are the box's, and one
// undo gives back the text as it was shown before, one redo the text after. (Where the caret
// goes then is left out, as in randomSteps: the box puts it after the part of the step it undid
// or redid last, the view after the whole step.)
void TestViewLikePlainTextEdit::inputMethodCommitOverASelectionIsOneStep()
{
    QFETCH(QString, text);
    QFETCH(int, clicks);
    QFETCH(int, clickAt);
    QFETCH(int, shiftClickAt);
    QFETCH(QString, committed);
    QFETCH(int, replacementStart);
    QFETCH(int, replacementLength);
    for (const QByteArray &encoding : {QByteArray("UTF-8"), QByteArray("UTF-16LE")}) {
        QStringEncoder encoder(encoding.constData(), encoding == "UTF-8" ? QStringEncoder::Flag::Default : QStringEncoder::Flag::WriteBom);
        load(encoder.encode(text));
        if (QTest::currentTestFailed())
            return;
        QString difference;
        clickOnBothAt(clickAt, clicks);
        if (shiftClickAt >= 0)
            clickOnBothAt(shiftClickAt, 1, Qt::ShiftModifier);
        QVERIFY2(agree(&difference), qPrintable(QStringLiteral("%1, selected: %2").arg(encoding, difference)));
        QVERIFY(m_model->textCursor().hasSelection());
        commitToBoth(committed, replacementStart, replacementLength);
        QVERIFY2(agree(&difference), qPrintable(QStringLiteral("%1, committed: %2").arg(encoding, difference)));
        const QString after = modelText(*m_model);
        pressOnBoth(Qt::Key_Z, Qt::ControlModifier, QString());
        QCOMPARE(modelText(*m_model), text);
        QCOMPARE(m_document->text(0, m_document->size()), text);
        pressOnBoth(Qt::Key_Y, Qt::ControlModifier, QString());
        QCOMPARE(modelText(*m_model), after);
        QCOMPARE(m_document->text(0, m_document->size()), after);
    }
}

QTEST_MAIN(TestViewLikePlainTextEdit)
#include "tst_viewlikeplaintextedit.moc"

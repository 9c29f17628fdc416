#pragma once

#include "ui/editor/accessibletextwindow.h"
#include "ui/editor/clickselection.h"
#include "ui/editor/rowfinder.h"
#include "ui/editor/textrows.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPixmap>

#include <memory>
#include <optional>

class Document;
class ScreenRows;
class TextControl;

// A document's text, shown and edited as in a plain text box without wrapping: only the rows on
// screen are read, decoded and laid out, so a text of any size, or one still being read from
// its file, shows at once. A long line is shown on several rows (see RowFinder), a small arrow
// in the left margin marking each row that goes on from the one above; Home, End, Up and Down
// take those rows as a text box takes a wrapped line's.
//
// The keys are a plain Qt text box's (see TextBoxKeys), with the mouse's clicks, drags and
// drops, the clipboard and the X11 selection, input methods and a screen reader's text
// interface. The text can be edited only while its document is editable and the view
// enabled; with no document the view is empty and does nothing. What the keys, the mouse and
// input methods do to the text is its TextControl's: the view paints, scrolls, blinks the
// caret, and turns Qt's events into the control's commands.
//
// The vertical scroll bar covers the whole text by bytes from the first moment: its value is
// the top row's place, scaled down for a text of more than a gigabyte.
class DocumentView : public QAbstractScrollArea, private TextRows
{
    Q_OBJECT

public:
    explicit DocumentView(QWidget *parent = nullptr);
    ~DocumentView() override;

    // Not owned; null shows nothing. The view forgets a document that is deleted.
    void setDocument(Document *document);
    Document *document() const;

    qint64 caretPosition() const;
    qint64 anchorPosition() const;
    void setSelection(qint64 anchor, qint64 caret);
    bool isOvertypeOn() const;
    void setOvertypeOn(bool on);
    // Whether keys, the mouse and input methods may change the text.
    bool canEdit() const;
    // A read-only view is read, scrolled, searched, selected and copied from as an enabled
    // one is, but changes nothing; it shows so in its background, not greyed as a disabled
    // view is.
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    // Where the caret of a place is drawn in the viewport, while its row is on screen.
    std::optional<QRectF> placeRect(qint64 place) const;
    QRect caretRect() const;
    // The place nearest to a point of the viewport.
    qint64 placeAt(QPointF point) const;
    // Scrolls the place's row on screen, with the least movement.
    void ensureVisible(qint64 place);
    // Scrolls the place's row to the middle of the screen unless it is on screen already: a
    // jump far away shows what comes before and after it.
    void centerOn(qint64 place);
    // The text around the caret that the accessible interface speaks of.
    const AccessibleTextWindow &accessibleText() const;
    // Replaces [from, to) as one step, for the accessible interface; only while editable.
    void replaceText(qint64 from, qint64 to, const QString &text);
    // Public as QWidget's is: what an input method is told.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // A row on screen: of which line (from 0), whether that line begins on it, and where it is
    // in the viewport.
    struct ShownRow
    {
        qint64 line = 0;
        bool beginsLine = true;
        QRectF rect;
    };
    // The rows on screen, from the top one down; none with no text.
    std::vector<ShownRow> shownRows() const;
    // Keeps a band of this width left of the text, for a widget of the caller's that tells of
    // the rows beside it (see shownRows() and rowsPainted()); 0 for none.
    void reserveLeftBand(int width);

public slots:
    void copy();
    void cut();
    void paste();
    void selectAll();
    void undo();
    void redo();
    void deleteSelection();

signals:
    void selectionChanged();
    void cursorPositionChanged();
    // The rows on screen were painted: scrolled, edited, or drawn again.
    void rowsPainted();
    // A copy, cut or drag of the selection's `bytes` was refused: more than `limit`. Its words
    // are the owner's to tell.
    void copyRefused(qint64 bytes, qint64 limit);

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    using Hit = ClickSelection::Hit;

    void connectControl();
    const Document &text() const;
    void documentReplaced();
    void textChanged(qint64 position, qint64 removed, qint64 added);
    void textReadsOtherwise();
    void editableChanged();
    void updateReadOnly();
    void commandDone(bool revealCaret);
    void preeditChanged();

    // The rows, as the control asks for them.
    ViewRow rowOf(qint64 place, bool atRowEnd) const override;
    ViewRow rowsFrom(const ViewRow &row, int count) const override;
    const RowLayout &layoutOf(const ViewRow &row) const override;
    int pageRows() const override;
    void scrollRows(int count) override;

    // Geometry.
    qreal rowHeight() const;
    int marginWidth() const;
    qreal textLeft() const;
    void updateShape();
    int fullRowCount() const;
    ViewRow caretRow() const;
    Hit hitAt(QPointF point) const;
    ViewRow rowAtY(qreal y) const;

    // Scrolling.
    int scrollUnits(qint64 place) const;
    qint64 placeOfScrollUnits(int units) const;
    void scrollToRow(const ViewRow &row);
    void updateScrollBars();
    void updateHorizontalRange();
    void verticalActionTriggered(int action);
    void verticalValueChanged(int value);

    // The mouse, the caret and screen readers.
    void autoScroll();
    void restartBlinking();
    void paintRows(QPainter &painter);
    void paintMargin(QPainter &painter);
    void announceCaret(qint64 oldAnchor, qint64 oldPosition);
    void announceEdit(qint64 position, qint64 removed, qint64 added);

    std::unique_ptr<RowFinder> m_rows;
    std::unique_ptr<ScreenRows> m_screen;

    // The row of the place last asked for (the caret's, by every paint and input-method query),
    // while the text is as it was.
    struct FoundRow
    {
        qint64 place;
        bool atRowEnd;
        ViewRow row;
    };
    mutable std::optional<FoundRow> m_foundRow;
    bool m_caretShown = false;
    bool m_readOnly = false;
    QBasicTimer m_blinkTimer;

    bool m_barFollowsTop = false;
    int m_wheelRemainder = 0;

    QPointF m_pressPoint;
    QPointF m_mousePoint;
    QBasicTimer m_tripleClickTimer;
    QPointF m_tripleClickPoint;
    QBasicTimer m_autoScrollTimer;
    std::optional<qint64> m_dropPlace;

    // The margin's arrow, as last drawn.
    struct Arrow
    {
        qreal side = 0;
        qreal ratio = 0;
        QColor colour;
        bool operator==(const Arrow &) const = default;
    };
    Arrow m_arrow;
    QPixmap m_arrowPicture;

    mutable AccessibleTextWindow m_accessibleText;
    // Last, so that it goes first: it asks for the rows above.
    std::unique_ptr<TextControl> m_control;
};

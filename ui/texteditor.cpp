#include "ui/texteditor.h"

#include "ui/documentsink.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <new>

namespace {

constexpr int ContinuationMarker = 1;
constexpr int MarkerMargin = 1;
constexpr int MarkerMarginWidth = 14;

// A small arrow bent from the line above into this one.
QImage continuationArrow(const QColor &colour)
{
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({{3.0, 1.0}, {3.0, 8.0}, {10.0, 8.0}}));
    painter.drawPolyline(QPolygonF({{7.5, 5.5}, {10.0, 8.0}, {7.5, 10.5}}));
    return image;
}

// QScintilla's own accessible counts the characters from the text's start to the caret at
// every key press and caret move, for a screen reader's offsets: 70 ms at the middle of
// 20 MB, seconds in a gigabyte. Qt makes that accessible whenever the view shows, screen
// reader or not; this one, made when none is listening, counts nothing. With a screen
// reader on, QScintilla's serves.
QAccessibleInterface *accessibleWithoutCounting(const QString &className, QObject *object)
{
    if (className != QLatin1String("TextEditor") || QAccessible::isActive() || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::EditableText);
}

// The editor selects a rectangle when Ctrl (Alt on some systems) is held.
QMouseEvent withoutRectangles(const QMouseEvent *event)
{
    return QMouseEvent(event->type(), event->position(), event->scenePosition(), event->globalPosition(),
                       event->button(), event->buttons(),
                       event->modifiers() & ~(Qt::ControlModifier | Qt::AltModifier), event->pointingDevice());
}

} // namespace

TextEditor::TextEditor(QWidget *parent)
    : QsciScintilla(parent)
    , m_disabledWash(new QWidget(this))
{
    // After QScintilla's, which the base class installed: the later factory is asked first.
    static const bool accessibleInstalled = (QAccessible::installFactory(accessibleWithoutCounting), true);
    Q_UNUSED(accessibleInstalled);
    send(SCI_SETPASTECONVERTENDINGS, 1);
    m_commands.unbindEditorKeys();
    setWrapMode(WrapNone);
    setFolding(NoFoldStyle);
    // QsciScintilla shows annotations, and with them on the editor measures every line of
    // a document it is given: a quarter of a second for a text of 30 million lines.
    send(SCI_ANNOTATIONSETVISIBLE, ANNOTATION_HIDDEN);
    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);
    markerDefine(continuationArrow(palette().color(QPalette::Disabled, QPalette::Text)), ContinuationMarker);
    setMarginType(MarkerMargin, SymbolMargin);
    setMarginMarkerMask(MarkerMargin, 1 << ContinuationMarker);
    // Lines drawn once stay measured while they are on screen: a piece of a long line takes
    // milliseconds to measure.
    send(SCI_SETLAYOUTCACHE, SC_CACHE_PAGE);
    send(SCI_SETHSCROLLBAR, 1);
    send(SCI_SETSCROLLWIDTH, 1);
    send(SCI_SETSCROLLWIDTHTRACKING, 1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Edits are followed as the editor announces them: those notices come with or without a
    // screen reader.
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char *, int length) { noteEdit(position, type, length); });
    // Each paint checks the markers of the lines it drew; a change draws the margin again.
    connect(this, &QsciScintillaBase::SCN_PAINTED, this, &TextEditor::markContinuations);
    // On every notice of an edit made, QScintilla counts the characters from the text's start
    // to the edit, for a screen reader: with none listening, the view takes only the notices
    // it needs, which come before the edit. (A notice passes when any of its bits is in the
    // mask, and those of edits made share the bits of who made them.)
    if (!QAccessible::isActive())
        send(SCI_SETMODEVENTMASK, SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE);
    m_disabledWash->setAutoFillBackground(true);
    QPalette wash = m_disabledWash->palette();
    QColor washColour = palette().color(QPalette::Disabled, QPalette::Window);
    washColour.setAlphaF(0.7);
    wash.setColor(QPalette::Window, washColour);
    m_disabledWash->setPalette(wash);
    m_disabledWash->hide();
    clearText();
}

void TextEditor::changeEvent(QEvent *event)
{
    // QScintilla greys a disabled view through the editor's colours, which makes it measure
    // every line on screen again, for each greying and ungreying: a run would pay that twice,
    // milliseconds for pieces of long lines. A translucent wash over the text greys it as well
    // and costs one paint. (It lies over the viewport, not in it: the editor's viewport
    // draws nothing under a child.)
    if (event->type() == QEvent::EnabledChange) {
        QAbstractScrollArea::changeEvent(event);
        m_disabledWash->setGeometry(viewport()->geometry());
        m_disabledWash->setVisible(!isEnabled());
        return;
    }
    QsciScintilla::changeEvent(event);
}

void TextEditor::resizeEvent(QResizeEvent *event)
{
    QsciScintilla::resizeEvent(event);
    m_disabledWash->setGeometry(viewport()->geometry());
}

long TextEditor::send(unsigned int message, unsigned long wParam, long lParam) const
{
    return SendScintilla(message, wParam, lParam);
}

int TextEditor::lineCount() const
{
    const long length = send(SCI_GETLENGTH);
    const long breaks = send(SCI_GETLINECOUNT) - 1 - m_softBreaks.count();
    long end = length;
    while (end >= SoftBreaks::Size && m_softBreaks.startsAt(end - SoftBreaks::Size))
        end -= SoftBreaks::Size;
    if (end == 0)
        return 0;
    const char last = char(send(SCI_GETCHARAT, end - 1));
    const bool endsWithBreak = last == '\n' || last == '\r';
    return int(endsWithBreak ? breaks : breaks + 1);
}

long TextEditor::viewLine(int line) const
{
    // The soft breaks on the text's lines before this one are view lines before it too. The
    // text's line of the i-th soft break only grows with i.
    qsizetype low = 0;
    qsizetype high = m_softBreaks.count();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (send(SCI_LINEFROMPOSITION, m_softBreaks.at(middle)) - middle < line)
            low = middle + 1;
        else
            high = middle;
    }
    return line + low;
}

TextPieces TextEditor::lines(int first, int last) const
{
    const long length = send(SCI_GETLENGTH);
    const auto *data = reinterpret_cast<const char *>(send(SCI_GETCHARACTERPOINTER));
    const long start = send(SCI_POSITIONFROMLINE, viewLine(first));
    const long end = last + 1 < lineCount() ? send(SCI_POSITIONFROMLINE, viewLine(last + 1)) : length;
    TextPieces pieces;
    long from = start;
    for (qsizetype i = m_softBreaks.countBefore(start); i < m_softBreaks.count() && m_softBreaks.at(i) < end; ++i) {
        if (m_softBreaks.at(i) > from)
            pieces.append(QByteArrayView(data + from, m_softBreaks.at(i) - from));
        from = m_softBreaks.at(i) + SoftBreaks::Size;
    }
    if (end > from)
        pieces.append(QByteArrayView(data + from, end - from));
    return pieces;
}

QByteArray TextEditor::textBytes() const
{
    QByteArray text;
    const int count = lineCount();
    if (count > 0) {
        for (QByteArrayView piece : lines(0, count - 1))
            text.append(piece);
    }
    return text;
}

bool TextEditor::showDocument(LoadedDocument loaded)
{
    if (m_heldStill) {
        send(SCI_RELEASEDOCUMENT, 0, reinterpret_cast<long>(loaded.document));
        return false;
    }
    send(SCI_SETDOCPOINTER, 0, reinterpret_cast<long>(loaded.document));
    // The view holds its own reference now.
    send(SCI_RELEASEDOCUMENT, 0, reinterpret_cast<long>(loaded.document));
    // The encoding and the breaks belong to the document.
    setUtf8(true);
    setEolMode(EolWindows);
    send(SCI_SETUNDOCOLLECTION, 1);
    send(SCI_EMPTYUNDOBUFFER);
    m_softBreaks.reset(std::move(loaded.softBreaks));
    m_knownPartEncoding = loaded.partEncoding;
    setEditable(true);
    // A text that came without soft breaks can never have any.
    m_followsEdits = !m_softBreaks.isEmpty();
    setMarginWidth(MarkerMargin, m_followsEdits ? MarkerMarginWidth : 0);
    try {
        // The caret's line is laid out whole, which a line of many megabytes may not fit.
        send(SCI_GOTOPOS, 0);
    } catch (const std::bad_alloc &) {
        clearText();
        throw;
    }
    emit textChanged();
    return true;
}

bool TextEditor::replaceText(QByteArrayView utf8)
{
    if (m_heldStill)
        return false;
    DocumentSink document(*this);
    document.reserve(utf8.size());
    document.append(utf8);
    return showDocument(document.takeDocument());
}

bool TextEditor::clearText()
{
    return replaceText(QByteArrayView());
}

TextEditor::Selection TextEditor::selection() const
{
    return {m_softBreaks.textOffsetOf(send(SCI_GETANCHOR)), m_softBreaks.textOffsetOf(send(SCI_GETCURRENTPOS))};
}

void TextEditor::setSelection(Selection selection)
{
    send(SCI_SETSEL, m_softBreaks.positionOf(selection.anchor), m_softBreaks.positionOf(selection.caret));
}

bool TextEditor::holdStill()
{
    // The run writes the text as the soft breaks say it is: a soft break that lost its CR LF
    // to an edit the view did not follow would put a wrong line break into a part.
    const auto *data = reinterpret_cast<const char *>(send(SCI_GETCHARACTERPOINTER));
    const long length = send(SCI_GETLENGTH);
    for (qsizetype i = 0; i < m_softBreaks.count(); ++i) {
        const qint64 at = m_softBreaks.at(i);
        if (at + SoftBreaks::Size > length || data[at] != '\r' || data[at + 1] != '\n')
            return false;
    }
    // The text was gathered in one piece above: later look-ups move nothing.
    send(SCI_SETREADONLY, 1);
    m_heldStill = true;
    return true;
}

void TextEditor::letGo()
{
    m_heldStill = false;
    send(SCI_SETREADONLY, !m_editable);
}

void TextEditor::setEditable(bool editable)
{
    m_editable = editable;
    send(SCI_SETREADONLY, !m_editable || m_heldStill);
}

void TextEditor::noteEdit(int position, int type, int length)
{
    // What is inserted is not told before it is (QScintilla passes the text of insertions
    // made only): anything typed or pasted into code page text leaves the run to look.
    // Text read as UTF-8 is written as UTF-8 whatever is typed.
    if ((type & SC_MOD_BEFOREINSERT) && m_knownPartEncoding == PartFile::Encoding::Windows1252)
        m_knownPartEncoding.reset();
    if (!m_followsEdits)
        return;
    // Told before the edit is made: the soft breaks' arithmetic needs only where and how much.
    const bool undoing = type & SC_PERFORMED_UNDO;
    if (type & SC_MOD_BEFOREINSERT)
        m_softBreaks.noteInsertion(position, length, undoing);
    else if (type & SC_MOD_BEFOREDELETE)
        m_softBreaks.noteDeletion(position, length, undoing);
}

// Only the lines on screen: a marker is only ever seen there, and edits and undos move,
// join and split lines under them.
void TextEditor::markContinuations()
{
    if (!m_followsEdits)
        return;
    const long first = send(SCI_GETFIRSTVISIBLELINE);
    const long last = std::min(first + send(SCI_LINESONSCREEN) + 1, send(SCI_GETLINECOUNT) - 1);
    for (long line = first; line <= last; ++line) {
        const bool continues = line > 0 && m_softBreaks.startsAt(send(SCI_POSITIONFROMLINE, line) - SoftBreaks::Size);
        const bool marked = send(SCI_MARKERGET, line) & (1 << ContinuationMarker);
        if (continues && !marked) {
            send(SCI_MARKERADD, line, ContinuationMarker);
        } else if (!continues && marked) {
            // Lines joined by an edit keep the markers of all of them, and a delete takes one.
            while (send(SCI_MARKERGET, line) & (1 << ContinuationMarker))
                send(SCI_MARKERDELETE, line, ContinuationMarker);
        }
    }
}

void TextEditor::keyPressEvent(QKeyEvent *event)
{
    if (m_commands.run(event)) {
        event->accept();
        return;
    }
    const QString text = event->text();
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) || text.isEmpty()
        || !text.front().isPrint()) {
        // Not for the text: the window may have a use for it.
        event->ignore();
        return;
    }
    m_commands.prepareTyping();
    QsciScintilla::keyPressEvent(event);
}

bool TextEditor::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (const auto *mouse = static_cast<QMouseEvent *>(event);
            mouse->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
            QMouseEvent plain = withoutRectangles(mouse);
            const bool handled = QsciScintilla::viewportEvent(&plain);
            event->setAccepted(plain.isAccepted());
            return handled;
        }
        break;
    default:
        break;
    }
    return QsciScintilla::viewportEvent(event);
}

void TextEditor::mouseDoubleClickEvent(QMouseEvent *event)
{
    QsciScintilla::mouseDoubleClickEvent(event);
    if (!m_softBreaks.isEmpty())
        m_commands.completeWordSelection();
}

QByteArray TextEditor::fromMimeData(const QMimeData *source, bool &rectangular) const
{
    const QByteArray text = QsciScintilla::fromMimeData(source, rectangular);
    rectangular = false;
    return text;
}

QMimeData *TextEditor::toMimeData(const QByteArray &text, bool rectangular) const
{
    const long start = send(SCI_GETSELECTIONSTART);
    const long end = send(SCI_GETSELECTIONEND);
    // Only a plain selection's text is known to be the bytes between its ends.
    if (m_softBreaks.isEmpty() || rectangular || text.size() != end - start)
        return QsciScintilla::toMimeData(text, rectangular);
    QByteArray withoutSoftBreaks;
    withoutSoftBreaks.reserve(text.size());
    long from = start;
    for (qsizetype i = m_softBreaks.countBefore(start); i < m_softBreaks.count() && m_softBreaks.at(i) < end; ++i) {
        withoutSoftBreaks.append(text.constData() + (from - start), m_softBreaks.at(i) - from);
        from = m_softBreaks.at(i) + SoftBreaks::Size;
    }
    if (end > from)
        withoutSoftBreaks.append(text.constData() + (from - start), end - from);
    return QsciScintilla::toMimeData(withoutSoftBreaks, rectangular);
}

#include "ui/window/statuspanel.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

// Between the frame and the text, whatever the font; the elided text keeps to it too.
constexpr int TextIndent = 3;

} // namespace

StatusPanel::StatusPanel(int designedWidth, Overflow overflow, QWidget *parent)
    : QLabel(parent)
    , m_designedWidth(designedWidth)
    , m_overflow(overflow)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setTextFormat(Qt::PlainText);
    setIndent(TextIndent);
}

void StatusPanel::setExtraWidth(int extra)
{
    if (extra == m_extraWidth)
        return;
    m_extraWidth = extra;
    updateGeometry();
}

// The extra room is wished for, not needed: a panel after it whose text needs the room takes
// it back, down to the designed width.
QSize StatusPanel::sizeHint() const
{
    const QSize whole = QLabel::sizeHint();
    return {std::max(m_designedWidth + m_extraWidth, whole.width()), whole.height()};
}

QSize StatusPanel::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    return {m_overflow == Overflow::Widen ? std::max(m_designedWidth, whole.width()) : m_designedWidth,
            whole.height()};
}

void StatusPanel::paintEvent(QPaintEvent *event)
{
    if (width() >= QLabel::sizeHint().width())
        return QLabel::paintEvent(event);
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(indent(), 0, 0, 0);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width());
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

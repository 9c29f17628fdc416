#include "ui/window/frametitlestyle.h"

#include <QApplication>
#include <QGroupBox>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <qdrawutil.h>

namespace {

// The title starts this far in from the box's edge, with this much room on each side of it
// where the line stops; and a row above and below it, for the fonts whose descenders reach
// below their line's height (Tahoma's do by one).
constexpr int TitleIndent = 6;
constexpr int TitleGap = 2;
constexpr int TitleRowsAround = 1;
// An etched line: a dark line with a light one beside it.
constexpr int FrameWidth = 2;

const QStyleOptionGroupBox *plainBox(QStyle::ComplexControl control, const QStyleOptionComplex *option)
{
    const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control != QStyle::CC_GroupBox || !box || (box->subControls & QStyle::SC_GroupBoxCheckBox)
        || (box->features & QStyleOptionFrame::Flat))
        return nullptr;
    return box;
}

QRect titleRect(const QStyleOptionGroupBox &box)
{
    if (box.text.isEmpty())
        return {};
    const QSize size = box.fontMetrics.size(Qt::TextShowMnemonic, box.text) + QSize(2 * TitleGap, 2 * TitleRowsAround);
    const auto alignment = (box.textAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
    return QStyle::alignedRect(box.direction, alignment, size, box.rect.adjusted(TitleIndent, 0, -TitleIndent, 0));
}

// The line runs through the title's middle.
QRect frameRect(const QStyleOptionGroupBox &box)
{
    QRect frame = box.rect;
    const QRect title = titleRect(box);
    if (!title.isEmpty())
        frame.setTop(title.center().y());
    return frame;
}

QRect contentsRect(const QStyleOptionGroupBox &box)
{
    QRect contents = frameRect(box).adjusted(FrameWidth, FrameWidth, -FrameWidth, -FrameWidth);
    const QRect title = titleRect(box);
    if (!title.isEmpty())
        contents.setTop(std::max(contents.top(), title.bottom() + 1));
    return contents;
}

// A proxy owns its base style, and the application's own is not ours to give away.
QStyle *copyOfApplicationStyle()
{
    return QStyleFactory::create(QApplication::style()->name());
}

} // namespace

FrameTitleStyle::FrameTitleStyle()
    : QProxyStyle(copyOfApplicationStyle())
{
}

void FrameTitleStyle::applyTo(QGroupBox *box)
{
    auto *style = new FrameTitleStyle;
    style->setParent(box);
    box->setStyle(style);
}

QRect FrameTitleStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                      SubControl subControl, const QWidget *widget) const
{
    const QStyleOptionGroupBox *box = plainBox(control, option);
    if (!box)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    switch (subControl) {
    case SC_GroupBoxFrame:
        return frameRect(*box);
    case SC_GroupBoxContents:
        return contentsRect(*box);
    case SC_GroupBoxLabel:
        return titleRect(*box);
    default:
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
}

void FrameTitleStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                         QPainter *painter, const QWidget *widget) const
{
    const QStyleOptionGroupBox *box = plainBox(control, option);
    if (!box)
        return QProxyStyle::drawComplexControl(control, option, painter, widget);
    const QRect title = titleRect(*box);
    if (box->subControls & SC_GroupBoxFrame) {
        painter->save();
        painter->setClipRegion(QRegion(box->rect).subtracted(title), Qt::IntersectClip);
        qDrawShadeRect(painter, frameRect(*box), box->palette, true, 1, 0);
        painter->restore();
    }
    if ((box->subControls & SC_GroupBoxLabel) && !title.isEmpty()) {
        int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
        if (!proxy()->styleHint(SH_UnderlineShortcut, box, widget))
            flags |= Qt::TextHideMnemonic;
        proxy()->drawItemText(painter, title, flags, box->palette, box->state & State_Enabled, box->text,
                              QPalette::WindowText);
    }
}

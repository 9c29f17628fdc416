#include "ui/window/growinglayout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

GrowingLayout::GrowingLayout(QWidget *parent, QSize designedSize)
    : QLayout(parent)
    , m_designedSize(designedSize)
{
    setContentsMargins(0, 0, 0, 0);
}

GrowingLayout::~GrowingLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void GrowingLayout::addWidget(QWidget *widget, Growths growth)
{
    addChildWidget(widget);
    m_placed.append({new QWidgetItem(widget), widget->geometry(), growth});
    invalidate();
}

// Items come only through addWidget(), which knows where they go: one without a designed
// place stays where it is put.
void GrowingLayout::addItem(QLayoutItem *item)
{
    m_placed.append({item, item->geometry(), Stays});
}

QLayoutItem *GrowingLayout::itemAt(int index) const
{
    return index >= 0 && index < m_placed.size() ? m_placed.at(index).item : nullptr;
}

QLayoutItem *GrowingLayout::takeAt(int index)
{
    if (index < 0 || index >= m_placed.size())
        return nullptr;
    return m_placed.takeAt(index).item;
}

int GrowingLayout::count() const
{
    return int(m_placed.size());
}

QSize GrowingLayout::sizeHint() const
{
    return m_designedSize;
}

QSize GrowingLayout::minimumSize() const
{
    return m_designedSize;
}

// The designed geometries are in the widget's own coordinates, whatever margins it keeps for a
// frame or a title: what it gained is measured on the widget, not on the rectangle given.
void GrowingLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QWidget *widget = parentWidget();
    if (!widget)
        return;
    const int wider = std::max(0, widget->width() - m_designedSize.width());
    const int taller = std::max(0, widget->height() - m_designedSize.height());
    for (const Placed &placed : std::as_const(m_placed)) {
        QRect shown = placed.designed;
        if (placed.growth & KeepsRight)
            shown.translate(wider, 0);
        if (placed.growth & KeepsBottom)
            shown.translate(0, taller);
        if (placed.growth & Widens)
            shown.setWidth(placed.designed.width() + wider);
        if (placed.growth & Heightens)
            shown.setHeight(placed.designed.height() + taller);
        // Not through the item, which would hold a button to the height its style prefers:
        // the designed geometry is the one wanted.
        if (QWidget *child = placed.item->widget())
            child->setGeometry(shown);
    }
}

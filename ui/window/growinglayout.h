#pragma once

#include <QLayout>
#include <QList>
#include <QRect>

// Lays a widget's children out at their designed geometries, in a widget of a designed size
// it may not be made smaller than. Made larger, each child keeps to the edges it is tied to:
// it moves right or down by what the widget gained, or widens or grows taller by it. So the
// designed layout is exactly what shows at the designed size, and nothing can come to overlap
// at a larger one.
class GrowingLayout : public QLayout
{
    Q_OBJECT

public:
    enum Growth {
        Stays = 0,
        KeepsRight = 1, // moves with the right edge
        Widens = 2,
        KeepsBottom = 4, // moves with the bottom edge
        Heightens = 8,
    };
    Q_DECLARE_FLAGS(Growths, Growth)

    GrowingLayout(QWidget *parent, QSize designedSize);
    ~GrowingLayout() override;

    // The widget, a child of the layout's widget, where it is now: its designed geometry.
    void addWidget(QWidget *widget, Growths growth);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Placed
    {
        QLayoutItem *item;
        QRect designed;
        Growths growth;
    };
    QList<Placed> m_placed;
    QSize m_designedSize;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(GrowingLayout::Growths)

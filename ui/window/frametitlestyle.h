#pragma once

#include <QProxyStyle>

class QGroupBox;

// Group boxes drawn as desktops draw them: the title set into the frame's top line, which
// stops on either side of it, and the contents below the title. Fusion puts the title above
// a frame that starts a text line lower, so that the top line crosses controls placed just
// under the title, where the box's designed size puts them. Boxes with a check box or a flat
// frame are left to the base style.
class FrameTitleStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // On the application's style, whichever it is.
    FrameTitleStyle();

    // Gives the box a style of its own, which the box owns.
    static void applyTo(QGroupBox *box);

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl subControl,
                         const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
};

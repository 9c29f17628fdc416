#include "ui/appearance.h"

#include <QFont>
#include <QPalette>
#include <QWidget>

void Appearance::apply(QWidget *window)
{
    // Liberation Sans keeps Tahoma's widths closer than the usual fallback does.
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans")});
    font.setPointSize(8);
    window->setFont(font);

    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Midlight));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

#include "ui/appearance.h"

#include <QFont>
#include <QPalette>
#include <QWidget>

void Appearance::apply(QWidget *window)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    window->setFont(font);

    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Midlight));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

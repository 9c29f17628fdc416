#include "ui/window/appearance.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace {

// Debian's fonts-wine has a Tahoma of the same widths as the designed one, in a folder
// fontconfig does not search.
void addWineTahoma()
{
    static const bool added = [] {
        for (const char *file : {"tahoma.ttf", "tahomabd.ttf"}) {
            const QString path = QStringLiteral("/usr/share/wine/fonts/") + QLatin1String(file);
            if (QFile::exists(path))
                QFontDatabase::addApplicationFont(path);
        }
        return true;
    }();
    Q_UNUSED(added);
}

} // namespace

void Appearance::apply(QWidget *window)
{
    addWineTahoma();
    // Without Tahoma, Liberation Sans keeps its widths closer than the usual fallback does.
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans")});
    font.setPointSize(8);
    window->setFont(font);

    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Midlight));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

#include "ui/mainwindow.h"
#include "ui/version.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lintrel"));
    QApplication::setApplicationVersion(QLatin1String(Version::Full));

    MainWindow window;
    window.show();
    return application.exec();
}

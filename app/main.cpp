#include "app/commandline.h"
#include "core/text/memorybudget.h"
#include "ui/version.h"
#include "ui/window/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    MemoryBudget::shareFewArenas();
    QApplication::setApplicationName(QStringLiteral("Lintrel"));
    QApplication::setApplicationVersion(QLatin1String(Version::Full));
    CommandLine commandLine;
    commandLine.answerHelpOrVersion(argc, argv);

    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QLatin1String(Version::DesktopId));
    const QStringList files = commandLine.files(QApplication::arguments());

    MainWindow window;
    window.show();
    window.openFiles(files);
    return application.exec();
}

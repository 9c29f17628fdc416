/*
 * Runs one of two programs from the same arguments: the split on a core application, or the window
 * on a GUI one. No path has two application objects alive at once.
 */
#include "app/commandline.h"
#include "app/splitcommand.h"
#include "core/text/memorybudget.h"
#include "ui/version.h"
#include "ui/window/mainwindow.h"

#include <QApplication>

namespace {

// Chosen before any GUI application exists: a core application looks for no display.
int splitWithoutWindow(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    SplitCommand command;
    if (const auto status = command.begin(QCoreApplication::arguments()))
        return *status;
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    MemoryBudget::shareFewArenas();
    // Set before either branch, as static values that need no application object: --version prints
    // both, and it is answered before the QApplication below is made.
    QApplication::setApplicationName(QStringLiteral("Lintrel"));
    QApplication::setApplicationVersion(QLatin1String(Version::Full));
    if (SplitCommand::isAsked(argc, argv))
        return splitWithoutWindow(argc, argv);
    CommandLine commandLine;
    // The core application made in here is gone again when the call returns, which leaves room for
    // the QApplication.
    commandLine.answerHelpOrVersion(argc, argv);

    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QLatin1String(Version::DesktopId));
    const QStringList files = commandLine.files(QApplication::arguments());

    MainWindow window;
    window.show();
    window.openFiles(files);
    return application.exec();
}

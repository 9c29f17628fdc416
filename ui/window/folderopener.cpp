/*
 * Runs one xdg-open process per request and turns how it ended into a signal. open() starts the
 * process and returns without waiting; later finish() or failToStart() reports the result and
 * disposes of the process. The helpers at the top build the message that failed() carries.
 */
#include "ui/window/folderopener.h"

namespace {

QString failure(const QString &folder, const QString &reason)
{
    // Both values go in with one call, so a "%2" in the folder's own name is not taken for the
    // reason's place.
    return QStringLiteral("No program could open the folder \"%1\".\n%2").arg(folder, reason);
}

// What xdg-open's exit codes stand for, as its manual gives them.
QString exitReason(int exitCode)
{
    QString reason;
    switch (exitCode) {
    case 1:
        reason = QStringLiteral("xdg-open did not understand its arguments");
        break;
    case 2:
        reason = QStringLiteral("xdg-open did not find the folder");
        break;
    case 3:
        reason = QStringLiteral("xdg-open found no program for folders");
        break;
    case 4:
        reason = QStringLiteral("The program that xdg-open chose failed");
        break;
    default:
        reason = QStringLiteral("xdg-open failed");
        break;
    }
    return reason + QStringLiteral(" (exit code %1).").arg(exitCode);
}

} // namespace

FolderOpener::FolderOpener(QObject *parent)
    : QObject(parent)
{
}

void FolderOpener::open(const QString &folder)
{
    auto *process = new QProcess(this);
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({folder});
    // A file manager that xdg-open starts inherits its output: ours, as QDesktopServices
    // would leave it, not pipes that close when xdg-open ends and kill it at its next message.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this,
            [this, process, folder](int exitCode, QProcess::ExitStatus status) {
                finish(process, folder, exitCode, status);
            });
    // A process that did not start emits no finished(), so it is reported here. A crash emits both
    // signals and is left to finish(), or the user would be told twice.
    connect(process, &QProcess::errorOccurred, this, [this, process, folder](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            failToStart(process, folder);
    });
    process->start();
}

void FolderOpener::finish(QProcess *process, const QString &folder, int exitCode, QProcess::ExitStatus status)
{
    // Deferred, because this runs inside a signal of the process itself.
    process->deleteLater();
    // Tested first, as the exit code means nothing after a crash.
    if (status == QProcess::CrashExit)
        emit failed(failure(folder, QStringLiteral("xdg-open ended abnormally.")));
    else if (exitCode != 0)
        emit failed(failure(folder, exitReason(exitCode)));
    else
        emit opened(folder);
}

void FolderOpener::failToStart(QProcess *process, const QString &folder)
{
    process->deleteLater();
    emit failed(failure(folder, QStringLiteral("xdg-open could not be run: %1.").arg(process->errorString())));
}

#pragma once

#include <QObject>
#include <QProcess>

// Shows a folder in the desktop's file manager through xdg-open, run without a shell and
// not waited for. QDesktopServices tells nobody but the terminal when no program can open
// folders; this says so, and why, through failed().
class FolderOpener : public QObject
{
    Q_OBJECT

public:
    explicit FolderOpener(QObject *parent = nullptr);

    // The folder goes to xdg-open as it is given: an absolute path, which no option begins with.
    void open(const QString &folder);

signals:
    void opened(const QString &folder);
    // In the program's words, the folder and the reason.
    void failed(const QString &message);

private:
    void finish(QProcess *process, const QString &folder, int exitCode, QProcess::ExitStatus status);
    void failToStart(QProcess *process, const QString &folder);
};

#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM turned into a signal of Qt's on the thread that made this: a handler may
// call nothing but what is safe in it, so it only writes the signal's number into a pipe that
// the event loop reads. A second signal of the same kind ends the program as it would have
// without this. One at a time in a process.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

signals:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

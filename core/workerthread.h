#pragma once

#include <QObject>
#include <QThread>

#include <utility>

// A thread for work that must not hold up the thread that asks for it: jobs run there one
// at a time, in the order given, and each one's result comes back as a queued call to a
// receiver on the asking thread.
class WorkerThread
{
public:
    WorkerThread();
    // Waits for the job in hand; jobs not begun yet are dropped, and so are the answers
    // that did not reach their receivers.
    ~WorkerThread();

    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // job() runs on the worker thread; done(result) runs on the receiver's thread. The
    // receiver must outlive this object: it owns it.
    template <class Job, class Done>
    void run(Job job, QObject *receiver, Done done)
    {
        QMetaObject::invokeMethod(
            m_context,
            [job = std::move(job), receiver, done = std::move(done)]() mutable {
                auto result = job();
                QMetaObject::invokeMethod(
                    receiver,
                    [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    QObject *m_context; // lives on m_thread, where the jobs run
};

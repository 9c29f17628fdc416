#include "core/shared/workerthread.h"

#include <QThread>

#include <algorithm>
#include <system_error>

#include <sys/resource.h>
#include <unistd.h>

WorkerThread::WorkerThread()
    : m_thread(QThread::create([this] { work(); }))
{
    m_thread->start();
    // As std::thread does when the system has no thread to give: the work cannot be done.
    if (!m_thread->isRunning())
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "No thread could be started");
}

WorkerThread::~WorkerThread()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_one();
    m_thread->wait();
    // Taken after the thread let go of it for the last time: what its jobs did is seen here.
    const std::lock_guard lock(m_mutex);
    m_jobs.clear();
    m_answers.clear();
}

void WorkerThread::work()
{
    // Below the window's thread (the process's first), which answers the keys: with every core
    // busy reading, counting or writing a text, the window still gets one at once. Qt's own
    // priorities leave a thread as it is under Linux's ordinary scheduling; should this fail,
    // the thread keeps the window's.
    const int niceness = getpriority(PRIO_PROCESS, id_t(getpid()));
    setpriority(PRIO_PROCESS, id_t(gettid()), std::min(niceness + 5, 19));
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_ending || !m_jobs.empty(); });
        if (m_ending)
            return;
        std::unique_ptr<Task> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        (*job)();
        job.reset();
        lock.lock();
    }
}

void WorkerThread::deliverAnswers()
{
    std::deque<std::unique_ptr<Task>> answers;
    {
        const std::lock_guard lock(m_mutex);
        answers.swap(m_answers);
    }
    for (const std::unique_ptr<Task> &answer : answers)
        (*answer)();
}

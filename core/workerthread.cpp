#include "core/workerthread.h"

#include <cerrno>
#include <system_error>

WorkerThread::WorkerThread()
    : m_context(new QObject)
{
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
    // As std::thread does when the system has no thread to give: the work cannot be done.
    if (!m_thread.isRunning()) {
        delete m_context;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "No thread could be started");
    }
}

WorkerThread::~WorkerThread()
{
    m_thread.quit();
    m_thread.wait();
    takeOver(&m_finishedJobs);
}

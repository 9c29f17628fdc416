#pragma once

#include <QObject>
#include <QThread>

#include <exception>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define LINTREL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LINTREL_THREAD_SANITIZER 1
#endif
#endif
#ifdef LINTREL_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

// The one way Lintrel works off the thread that asks: a QThread that runs jobs one at a time,
// in the order given. A job's result comes back either as a queued call to a receiver on the
// asking thread (run), or as a future for a thread that waits for it, the next stage of a
// pipeline (submit).
class WorkerThread
{
public:
    // Throws std::system_error when the system gives no thread.
    WorkerThread();
    // Waits for the job in hand; jobs not begun yet are dropped (their futures say so), and
    // so are the answers that did not reach their receivers.
    ~WorkerThread();

    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // job() runs on the worker thread; done(result) runs on the receiver's thread. The
    // receiver must outlive this object: it owns it.
    template <class Job, class Done>
    void run(Job job, QObject *receiver, Done done)
    {
        post([job = std::move(job), receiver, done = std::move(done)]() mutable {
            auto result = job();
            handOff(receiver);
            QMetaObject::invokeMethod(
                receiver,
                [receiver, done = std::move(done), result = std::move(result)]() mutable {
                    takeOver(receiver);
                    done(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }

    // job() runs on the worker thread; the future holds its result or what it threw.
    template <class Job>
    auto submit(Job job) -> std::future<std::invoke_result_t<Job &>>
    {
        using Result = std::invoke_result_t<Job &>;
        auto promise = std::make_shared<std::promise<Result>>();
        std::future<Result> future = promise->get_future();
        post([job = std::move(job), promise]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    job();
                    promise->set_value();
                } else {
                    promise->set_value(job());
                }
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        return future;
    }

private:
    template <class Task>
    void post(Task task)
    {
        handOff(&m_jobs);
        QMetaObject::invokeMethod(
            m_context,
            [this, task = std::move(task)]() mutable {
                takeOver(&m_jobs);
                task();
                handOff(&m_finishedJobs);
            },
            Qt::QueuedConnection);
    }

    // What one thread wrote before handing work to another through Qt's queues is seen by
    // the other. ThreadSanitizer cannot see that for itself: Qt's own libraries are not
    // built for it, so each hand-over through them is told here.
    static void handOff([[maybe_unused]] const void *to)
    {
#ifdef LINTREL_THREAD_SANITIZER
        __tsan_release(const_cast<void *>(to));
#endif
    }
    static void takeOver([[maybe_unused]] const void *from)
    {
#ifdef LINTREL_THREAD_SANITIZER
        __tsan_acquire(const_cast<void *>(from));
#endif
    }

    QThread m_thread;
    QObject *m_context; // lives on m_thread, where the jobs run
    // Where jobs are handed over, and where the finished ones are taken back at the end.
    char m_jobs = 0;
    char m_finishedJobs = 0;
};

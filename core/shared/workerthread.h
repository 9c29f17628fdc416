#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <variant>

class QThread;

// The one way Lintrel works off the thread that asks: a QThread that runs jobs one at a time,
// in the order given. A job's result comes back either as a call on the thread that made the
// WorkerThread, from its event loop (run), or as a future for a thread that waits for it, the
// next stage of a pipeline (submit).
//
// Jobs and answers pass through queues of its own under a mutex, and the event loop is only
// told, by name, that answers wait: ThreadSanitizer sees every hand-over that way, which it
// cannot through Qt's own libraries, not built for it.
class WorkerThread : public QObject
{
    Q_OBJECT

public:
    // Throws std::system_error when the system gives no thread.
    WorkerThread();
    // Waits for the job in hand; jobs not begun yet are dropped (their futures say so), and
    // so are the answers not yet delivered.
    ~WorkerThread() override;

    // What a job gave: its result, or what it threw.
    template <class Result>
    class Answer
    {
    public:
        template <class Job>
        static Answer of(Job &job)
        {
            try {
                return Answer(job());
            } catch (...) {
                return Answer(std::current_exception());
            }
        }
        // The result, or what the job threw, thrown again.
        Result get()
        {
            if (auto *failure = std::get_if<std::exception_ptr>(&m_answer))
                std::rethrow_exception(*failure);
            return std::move(std::get<Result>(m_answer));
        }

    private:
        explicit Answer(Result result) : m_answer(std::move(result)) { }
        explicit Answer(std::exception_ptr failure) : m_answer(std::move(failure)) { }

        std::variant<Result, std::exception_ptr> m_answer;
    };

    // job() runs on the worker thread, then done(answer) on the thread that made this object,
    // with an Answer of what the job gave. done() must not destroy this object (deleteLater()
    // may).
    template <class Job, class Done>
    void run(Job job, Done done)
    {
        post([this, job = std::move(job), done = std::move(done)]() mutable {
            using Result = std::invoke_result_t<Job &>;
            answer([done = std::move(done), result = Answer<Result>::of(job)]() mutable { done(std::move(result)); });
        });
    }

    // job() runs on the worker thread; the future holds its result or what it threw.
    template <class Job>
    auto submit(Job job) -> std::future<std::invoke_result_t<Job &>>
    {
        using Result = std::invoke_result_t<Job &>;
        std::promise<Result> promise;
        std::future<Result> future = promise.get_future();
        post([job = std::move(job), promise = std::move(promise)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    job();
                    promise.set_value();
                } else {
                    promise.set_value(job());
                }
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
        });
        return future;
    }

private slots:
    void deliverAnswers();

private:
    // A job or an answer, whatever it holds (promises cannot be copied).
    class Task
    {
    public:
        virtual ~Task() = default;
        virtual void operator()() = 0;
    };
    template <class F>
    class TaskOf : public Task
    {
    public:
        explicit TaskOf(F f) : m_f(std::move(f)) { }
        void operator()() override { m_f(); }

    private:
        F m_f;
    };
    template <class F>
    static std::unique_ptr<Task> task(F f)
    {
        return std::make_unique<TaskOf<F>>(std::move(f));
    }

    template <class F>
    void post(F job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(task(std::move(job)));
        }
        m_changed.notify_one();
    }
    template <class F>
    void answer(F answer)
    {
        bool first;
        {
            const std::lock_guard lock(m_mutex);
            m_answers.push_back(task(std::move(answer)));
            first = m_answers.size() == 1;
        }
        if (first)
            QMetaObject::invokeMethod(this, "deliverAnswers", Qt::QueuedConnection);
    }
    void work();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Task>> m_jobs;
    std::deque<std::unique_ptr<Task>> m_answers;
    bool m_ending = false;
    std::unique_ptr<QThread> m_thread;
};

/*
 * Counts a file's lines on a worker thread started by the constructor, then stores the count and
 * signals it, or signals why it failed. Progress comes from an atomic shared with the worker, and
 * the text can be lent once the count is stored.
 */
#include "ui/streamedtext.h"

#include "core/filesplittext.h"
#include "core/workerthread.h"

#include <exception>
#include <new>
#include <variant>

namespace {

// The count, or why there is none; nothing at all when stopped.
using Counting = std::variant<std::monostate, FileText::Count, QString>;

} // namespace

StreamedText::StreamedText(std::shared_ptr<FileText> file, QObject *parent)
    : QObject(parent)
    , m_file(std::move(file))
    , m_read(std::make_shared<std::atomic<qint64>>(0))
    , m_thread(std::make_unique<WorkerThread>())
{
    // The job captures shared pointers and a stop token by value, never this, so what it reads
    // does not hang on this object's lifetime.
    m_thread->run(
        [file = m_file, stop = m_stop.get_token(), read = m_read]() -> Counting {
            try {
                if (const auto count = file->count(stop, [&read](qint64 bytes) { read->store(bytes); }))
                    return *count;
                return {};
            } catch (const std::exception &failure) {
                return QString::fromUtf8(failure.what());
            }
        },
        [this](WorkerThread::Answer<Counting> answer) {
            // It is telling this answer: it goes once it has.
            m_thread.release()->deleteLater();
            const Counting counting = answer.get();
            // A stopped count holds the empty alternative, matches neither branch and emits
            // nothing. The count is stored before the signal, so a slot can already call lend().
            if (const auto *count = std::get_if<FileText::Count>(&counting)) {
                m_count = *count;
                emit counted();
            } else if (const auto *failure = std::get_if<QString>(&counting)) {
                emit countFailed(*failure);
            }
        });
}

StreamedText::~StreamedText()
{
    m_stop.request_stop();
}

int StreamedText::countedPercent() const
{
    const qint64 size = m_file->size();
    // An empty file is 100 percent done, which also avoids dividing by zero; 50 of 200 bytes give
    // 25.
    return size > 0 ? int(m_read->load() * 100 / size) : 100;
}

std::unique_ptr<SplitText> StreamedText::lend() const
{
    if (!m_count)
        return nullptr;
    return std::make_unique<FileSplitText>(m_file, *m_count);
}

#pragma once

#include "core/filetext.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>

class SplitText;
class WorkerThread;

// The window's text when it is too large to hold: the view shows its start, and the text
// itself stays in its file. Its lines are counted on a thread of its own from the moment it
// is made; a run takes it from the file once they are.
class StreamedText : public QObject
{
    Q_OBJECT

public:
    explicit StreamedText(std::shared_ptr<FileText> file, QObject *parent = nullptr);
    // Stops the counting.
    ~StreamedText() override;

    bool isCounted() const { return m_count.has_value(); }
    // 0 until counted.
    qint64 lineCount() const { return m_count ? m_count->lines : 0; }
    // How far the counting has come, in percent of the file.
    int countedPercent() const;
    // The text lent to a run, once counted; none before.
    std::unique_ptr<SplitText> lend() const;

signals:
    void counted();
    // The file could not be read to the end, or changed meanwhile.
    void countFailed(const QString &message);

private:
    std::shared_ptr<FileText> m_file;
    std::optional<FileText::Count> m_count;
    std::stop_source m_stop;
    // Bytes read by the counting, told by its thread as it goes.
    std::shared_ptr<std::atomic<qint64>> m_read;
    std::unique_ptr<WorkerThread> m_thread;
};

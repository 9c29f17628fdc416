#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <stop_token>

class DocumentSink;
class FileText;
class TextView;
class WorkerThread;

// Loads a text file into a text view off the GUI thread: the file is decoded on one thread
// while the editor takes the text in on another, into a document no view shows yet; the
// view shows it only once it is whole. A text too large to hold (by what the system grants,
// or because the editor ran out of room half-way) is left in its file: the view shows its
// start, under a notice.
class TextLoader : public QObject
{
    Q_OBJECT

public:
    explicit TextLoader(TextView *view, QObject *parent = nullptr);
    // Cancels a load in hand.
    ~TextLoader() override;

    bool isLoading() const { return m_document != nullptr; }
    // Does nothing while a load is in hand.
    void start(const QString &path);
    // Ends a load in hand without a word; the view keeps what it showed.
    void cancel();

    // After a load that left the text in its file, the file: for the window to count its
    // lines and split it from. None after any other.
    std::shared_ptr<FileText> takeFile() { return std::move(m_file); }

    // What a load gives: the text whole in the view's new document, or its start and the file
    // it stays in, or why neither.
    struct Outcome
    {
        QString failure;
        std::shared_ptr<FileText> file;
        qint64 shownBytes = 0; // of the file, in the view
    };

signals:
    // The load is over: the view shows the file's text, or its start, or, when failure is
    // not empty, what it showed before.
    void finished(const QString &failure);

private:
    void complete(int load, const Outcome &outcome);

    TextView *m_view;
    std::unique_ptr<DocumentSink> m_document;
    std::unique_ptr<DocumentSink> m_start; // the start of a text left in its file
    std::shared_ptr<FileText> m_file;
    int m_loads = 0;
    std::stop_source m_stop;
    // One for each load: cancelling a load waits for its thread to end.
    std::unique_ptr<WorkerThread> m_thread;
};

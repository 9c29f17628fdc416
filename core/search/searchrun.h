#pragma once

#include "core/search/textsearch.h"
#include "core/shared/jobprogress.h"
#include "core/text/documenttext.h"

#include <QObject>

#include <memory>
#include <stop_token>

class WorkerThread;

// What Find does once asked: looks for a text from a place on (or back), in a copy of the text
// as it is then, on a thread of its own so that the window keeps answering whatever the text's
// size; at the text's end it goes on from its start (at its start, from its end), and says so.
// Reports through its signals; deleting it stops it.
class SearchRun : public QObject
{
    Q_OBJECT

public:
    // Forward: the first match that begins at or after `from`; backward: the last that begins
    // before it. Begins at once.
    SearchRun(const DocumentText &text, const QString &needle, bool caseSensitive, bool backward, qint64 from,
              QObject *parent = nullptr);
    ~SearchRun() override;

    // How much of the text has been looked at, in bytes.
    JobProgress::Reading progress() const { return m_looked->read(); }
    void stop();

signals:
    // [from, to) is the match; wrapped when it was found past the text's end (or start).
    void found(qint64 from, qint64 to, bool wrapped);
    void notFound();
    // The text could not be read (its file changed, say).
    void failed();

private:
    struct Outcome;

    std::shared_ptr<JobProgress> m_looked;
    std::stop_source m_stop;
    std::unique_ptr<WorkerThread> m_thread;
};

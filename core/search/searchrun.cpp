/*
 * Looks through the text in two passes at most: from the starting place to the end (backward, to
 * the start), then, if nothing matched, through the rest. The job hands back an Outcome, which the
 * callback turns into one signal, or none after a stop.
 */
#include "core/search/searchrun.h"

#include "core/shared/workerthread.h"

#include <exception>
#include <optional>

struct SearchRun::Outcome
{
    std::optional<TextSearch::Match> match;
    bool wrapped = false;
    bool stopped = false;
};

SearchRun::SearchRun(const DocumentText &text, const QString &needle, bool caseSensitive, bool backward, qint64 from,
                     QObject *parent)
    : QObject(parent)
    , m_looked(std::make_shared<JobProgress>())
    , m_thread(std::make_unique<WorkerThread>())
{
    m_looked->setTotal(text.size());
    // The job captures copies and shared handles, not this object.
    m_thread->run(
        [text, search = TextSearch(needle, caseSensitive), backward, from, stop = m_stop.get_token(), looked = m_looked] {
            // Before the wrap and after it, one look at every byte at most.
            qint64 before = 0;
            const auto progress = [&](qint64 bytes) { looked->setDone(before + bytes); };
            Outcome outcome;
            const qint64 end = text.size();
            outcome.match = backward ? search.find(text, 0, from, true, stop, progress)
                                     : search.find(text, from, end, false, stop, progress);
            if (!outcome.match && !stop.stop_requested()) {
                // Each pass counts from zero: forward from 30 in 100 bytes, the first adds 70, the
                // second at most 30.
                before = backward ? from : end - from;
                // Ranges bound where a match begins, so forward, one lying across `from` is still
                // found here.
                outcome.match = backward ? search.find(text, from, end, true, stop, progress)
                                         : search.find(text, 0, from, false, stop, progress);
                outcome.wrapped = outcome.match.has_value();
            }
            // A stopped search also returns no match; without this flag it would pass for
            // notFound().
            outcome.stopped = stop.stop_requested();
            return outcome;
        },
        [this](WorkerThread::Answer<Outcome> answer) {
            try {
                const Outcome outcome = answer.get();
                if (outcome.stopped)
                    return;
                if (outcome.match)
                    emit found(outcome.match->from, outcome.match->to, outcome.wrapped);
                else
                    emit notFound();
            } catch (const std::exception &) {
                emit failed();
            }
        });
}

SearchRun::~SearchRun()
{
    stop();
}

void SearchRun::stop()
{
    m_stop.request_stop();
}

/*
 * Values given within a frame overwrite one another in m_value, and a single-shot timer passes the
 * last to the bar.
 */
#include "ui/progresspacer.h"

#include <QProgressBar>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto Frame = 16ms;

} // namespace

ProgressPacer::ProgressPacer(QProgressBar *bar)
    : QObject(bar)
    , m_bar(bar)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ProgressPacer::move);
}

void ProgressPacer::setValue(int value)
{
    m_value = value;
    if (m_timer.isActive())
        return;
    // Before the first move a whole frame counts as past; 5 ms after one, the wait is 11 ms.
    const auto since = std::chrono::milliseconds(m_sinceMove.isValid() ? m_sinceMove.elapsed() : Frame.count());
    if (since >= Frame)
        move();
    else
        m_timer.start(Frame - since);
}

void ProgressPacer::flush()
{
    if (m_timer.isActive()) {
        m_timer.stop();
        move();
    }
}

void ProgressPacer::reset(int value)
{
    m_timer.stop();
    m_value = value;
    move();
}

void ProgressPacer::move()
{
    m_bar->setValue(m_value);
    // Restarted after the bar is set, so drawing time does not shorten the wait.
    m_sinceMove.restart();
}

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QProgressBar;

// Moves a progress bar on to the values it is given, at most once a frame: QProgressBar
// draws itself at once for each new value, and a run of small parts begins hundreds of them
// a second, which would spend more time drawing the bar than writing the parts.
class ProgressPacer : public QObject
{
    Q_OBJECT

public:
    explicit ProgressPacer(QProgressBar *bar);

    // Shown now, or within a frame when the bar moved less than a frame ago.
    void setValue(int value);
    // Shows the last value given now, as a run ends: the bar must not lag behind a box.
    void flush();
    // Shows this value now, whatever was waiting.
    void reset(int value);

private:
    void move();

    QProgressBar *m_bar;
    QTimer m_timer;
    QElapsedTimer m_sinceMove;
    int m_value = 0;
};

#pragma once

#include <QLabel>

// One panel of the status bar: at least its designed width, wider where its text needs it.
// A panel that may shorten its text instead is never wider than the bar leaves it: where its
// text does not fit, it shows the text's two ends around an ellipsis.
class StatusPanel : public QLabel
{
    Q_OBJECT

public:
    enum class Overflow { Widen, Elide };

    StatusPanel(int designedWidth, Overflow overflow, QWidget *parent = nullptr);

    // Room it is given beyond its designed width, which it takes before a panel after it.
    void setExtraWidth(int extra);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_designedWidth;
    int m_extraWidth = 0;
    Overflow m_overflow;
};

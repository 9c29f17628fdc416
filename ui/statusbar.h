#pragma once

#include <QStatusBar>

#include <array>

class QLabel;

// Five panels of fixed widths: file name, line count, size, percent, activity.
class StatusBar : public QStatusBar
{
    Q_OBJECT

public:
    enum Panel { FileName, Lines, Size, Percent, Activity };

    explicit StatusBar(QWidget *parent = nullptr);

    QString panelText(Panel panel) const;
    void setPanelText(Panel panel, const QString &text);

private:
    std::array<QLabel *, 5> m_panels{};
};

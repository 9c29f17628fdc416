#pragma once

#include <QStatusBar>

#include <array>

class StatusPanel;

// Five panels: file name, line count, size, percent, activity. Each is at least its designed
// width and wider when its text needs it; the activity panel takes the rest of the bar, as
// the last panel of a Windows status bar does. Where a long file name leaves no more room,
// its panel shows the name's two ends, and the whole name in its tool tip.
class StatusBar : public QStatusBar
{
    Q_OBJECT

public:
    enum Panel { FileName, Lines, Size, Percent, Activity };

    explicit StatusBar(QWidget *parent = nullptr);

    QString panelText(Panel panel) const;
    void setPanelText(Panel panel, const QString &text);

private:
    std::array<StatusPanel *, 5> m_panels{};
};

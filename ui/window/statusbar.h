#pragma once

#include <QStatusBar>

#include <array>

class StatusPanel;

// Five panels: file name, line count, size, percent, activity. Each is at least its designed
// width and wider when its text needs it; the activity panel takes the rest of the bar, as
// the last panel of a Windows status bar does. A bar wider than designed gives what it gained
// to the file name. Where a long file name leaves no more room,
// its panel shows the name's two ends, and the whole name in its tool tip.
class StatusBar : public QStatusBar
{
    Q_OBJECT

public:
    enum Panel { FileName, Lines, Size, Percent, Activity };

    explicit StatusBar(QWidget *parent = nullptr);

    // The bar's width for which the panels were designed.
    void setDesignedWidth(int width);

    QString panelText(Panel panel) const;
    void setPanelText(Panel panel, const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void widenFileName();

    int m_designedWidth = 0;
    std::array<StatusPanel *, 5> m_panels{};
};

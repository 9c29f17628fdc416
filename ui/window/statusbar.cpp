/*
 * Builds the panels from a table, then keeps their texts and the file name's width up to date.
 * Both a resize and a new designed width lead to widenFileName(), so the two may come in either
 * order.
 */
#include "ui/window/statusbar.h"

#include "ui/window/statuspanel.h"

#include <algorithm>

namespace {

struct PanelDesign
{
    int width;
    StatusPanel::Overflow overflow;
    const char *objectName;
    const char *accessibleName;
};

// Rows stand in the order of the Panel enum, since one index picks both the row here and the
// widget in m_panels.
constexpr std::array<PanelDesign, 5> Panels = {{
    {300, StatusPanel::Overflow::Elide, "fileNamePanel", "File name"},
    {100, StatusPanel::Overflow::Widen, "linesPanel", "Line count"},
    {100, StatusPanel::Overflow::Widen, "sizePanel", "File size"},
    {50, StatusPanel::Overflow::Widen, "percentPanel", "Share of the run done"},
    {50, StatusPanel::Overflow::Widen, "activityPanel", "Activity"},
}};

} // namespace

StatusBar::StatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    setAccessibleName(QStringLiteral("Status"));
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        auto *panel = new StatusPanel(Panels[i].width, Panels[i].overflow, this);
        panel->setObjectName(QLatin1String(Panels[i].objectName));
        panel->setAccessibleName(QLatin1String(Panels[i].accessibleName));
        m_panels[i] = panel;
        addWidget(panel, i == Activity ? 1 : 0);
    }
}

void StatusBar::setDesignedWidth(int width)
{
    m_designedWidth = width;
    widenFileName();
}

void StatusBar::resizeEvent(QResizeEvent *event)
{
    widenFileName();
    QStatusBar::resizeEvent(event);
}

void StatusBar::widenFileName()
{
    // With a designed width of 600, a bar of 750 gives 150 extra and one of 550 gives 0; until a
    // designed width is set, the extra stays 0.
    m_panels[FileName]->setExtraWidth(m_designedWidth > 0 ? std::max(0, width() - m_designedWidth) : 0);
}

QString StatusBar::panelText(Panel panel) const
{
    return m_panels[panel]->text();
}

// A screen reader takes a panel by its name; what it shows is told as its description.
void StatusBar::setPanelText(Panel panel, const QString &text)
{
    StatusPanel *shown = m_panels[panel];
    // Callers may repeat a text freely: an unchanged one touches neither the panel nor its
    // description.
    if (shown->text() == text)
        return;
    shown->setText(text);
    shown->setAccessibleDescription(text);
    if (Panels[panel].overflow == StatusPanel::Overflow::Elide)
        shown->setToolTip(text);
}

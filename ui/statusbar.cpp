#include "ui/statusbar.h"

#include <QLabel>

StatusBar::StatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    const std::array<int, 5> widths = {300, 100, 100, 50, 50};
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        auto *label = new QLabel(this);
        label->setFixedWidth(widths[i]);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        m_panels[i] = label;
        addWidget(label);
    }
}

QString StatusBar::panelText(Panel panel) const
{
    return m_panels[panel]->text();
}

void StatusBar::setPanelText(Panel panel, const QString &text)
{
    m_panels[panel]->setText(text);
}

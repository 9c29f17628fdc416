#include "ui/textview.h"

#include "ui/documentview.h"
#include "ui/findbar.h"

#include <QLabel>
#include <QVBoxLayout>

TextView::TextView(QWidget *parent)
    : QWidget(parent)
    , m_notice(new QLabel(this))
    , m_view(new DocumentView(this))
    , m_findBar(new FindBar(this))
{
    m_notice->setObjectName(QStringLiteral("textNotice"));
    m_notice->setAccessibleName(QStringLiteral("Notice"));
    m_notice->setWordWrap(true);
    m_notice->setMargin(4);
    // As a tool tip is drawn: a note about the text, not a part of it.
    m_notice->setAutoFillBackground(true);
    m_notice->setBackgroundRole(QPalette::ToolTipBase);
    m_notice->setForegroundRole(QPalette::ToolTipText);
    m_notice->hide();
    m_view->setObjectName(QStringLiteral("documentView"));
    // Both bars always, as the window was designed: the text's width and length show at once.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_notice);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_findBar);
    setFocusProxy(m_view);
}

TextView::~TextView() = default;

void TextView::setDocument(Document *document)
{
    m_view->setDocument(document);
}

void TextView::showNotice(const QString &notice)
{
    m_notice->setText(notice);
    m_notice->show();
}

void TextView::hideNotice()
{
    m_notice->hide();
}

QString TextView::notice() const
{
    return m_notice->isHidden() ? QString() : m_notice->text();
}

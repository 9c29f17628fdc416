#include "ui/textview.h"

#include "ui/texteditor.h"
#include "ui/textlease.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

TextView::TextView(QWidget *parent)
    : QWidget(parent)
    , m_notice(new QLabel(this))
    , m_editor(new TextEditor(this))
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
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_notice);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);
    m_editor->setFont(font());
    connect(m_editor, &TextEditor::textChanged, this, &TextView::textChanged);
}

TextView::~TextView() = default;

void TextView::changeEvent(QEvent *event)
{
    // The editor draws text in its own style's font, not in the widget's.
    if (event->type() == QEvent::FontChange)
        m_editor->setFont(font());
    QWidget::changeEvent(event);
}

int TextView::lineCount() const
{
    return m_editor->lineCount();
}

QByteArray TextView::textBytes() const
{
    return m_editor->textBytes();
}

std::unique_ptr<DocumentSink> TextView::newDocument() const
{
    return std::make_unique<DocumentSink>(*m_editor);
}

bool TextView::showDocument(LoadedDocument loaded)
{
    if (!m_editor->showDocument(std::move(loaded)))
        return false;
    m_notice->hide();
    return true;
}

bool TextView::showStart(LoadedDocument loaded, const QString &notice)
{
    if (!showDocument(std::move(loaded)))
        return false;
    m_editor->setEditable(false);
    m_notice->setText(notice);
    m_notice->show();
    return true;
}

bool TextView::replaceText(QByteArrayView utf8)
{
    if (!m_editor->replaceText(utf8))
        return false;
    m_notice->hide();
    return true;
}

bool TextView::clearText()
{
    return replaceText(QByteArrayView());
}

std::unique_ptr<TextLease> TextView::lease()
{
    if (m_editor->isHeldStill() || !m_editor->holdStill())
        return nullptr;
    return std::unique_ptr<TextLease>(new TextLease(*m_editor));
}

#include "ui/textview.h"

#include "ui/texteditor.h"
#include "ui/textlease.h"

#include <QEvent>
#include <QVBoxLayout>

TextView::TextView(QWidget *parent)
    : QWidget(parent)
    , m_editor(new TextEditor(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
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
    return m_editor->showDocument(std::move(loaded));
}

bool TextView::replaceText(QByteArrayView utf8)
{
    return m_editor->replaceText(utf8);
}

bool TextView::clearText()
{
    return m_editor->clearText();
}

std::unique_ptr<TextLease> TextView::lease()
{
    if (m_editor->isHeldStill() || !m_editor->holdStill())
        return nullptr;
    return std::unique_ptr<TextLease>(new TextLease(*m_editor));
}
